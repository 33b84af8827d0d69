// devlogin --server URL --user NAME --password PW --root DIR
//
// Does what the tray application's login leaves behind for the engine: the user set up and
// logged in with a session, the root folder set, the server's extension lists stored, all saved
// in the brand's configuration under the current HOME.
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/CorLogging.h"
#include "common/utils/FileSystem.h"
#include "core/coreUtils/CoreUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <iostream>
#include <map>
#include <vector>
#include <memory>
#include <string>

namespace {

// Prints to standard error and returns the exit code 1, so that main can report and leave in one
// statement.
int fail(const std::string &message)
{
    std::cerr << "devlogin: " << message << std::endl;
    return 1;
}

const char *const kUsage = "usage: devlogin --server URL --user NAME --password PASSWORD --root DIR";

// Puts a comma between items but none before the first: "jpg" and "png" give "jpg,png". An empty
// list gives an empty string.
std::string join(const std::vector<std::string> &items)
{
    std::string result;
    for (const std::string &item : items)
        result += (result.empty() ? "" : ",") + item;
    return result;
}

} // namespace

// The steps build on one another: the arguments, the brand, the configuration that the brand
// determines, the login, the root folder, and the server's information. Every failure returns at
// once with code 1, so save() at the end is reached only when all of them have succeeded.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    std::map<std::string, std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name != "--server" && name != "--user" && name != "--password" && name != "--root")
            return fail("unknown argument \"" + name + "\"\n" + kUsage);
        if (i + 1 >= argc)
            return fail("missing value for " + name + "\n" + kUsage);
        // Moves on to the value, so the loop continues with the next option. Whatever follows an
        // option is taken as its value, even if it begins with dashes, and a repeated option keeps
        // the last one.
        args[name] = argv[++i];
    }
    for (const char *required : {"--server", "--user", "--password", "--root"}) {
        // Looking up an absent option adds it with an empty value, so a missing option and an
        // empty one are refused alike.
        if (args[required].empty())
            return fail(std::string("missing ") + required + "\n" + kUsage);
    }

    BrandingInterface *brand = retrieveBrand(QStringLiteral("brand"));
    if (!brand)
        return fail("no brand plug-in in PlugIns/brand beside " + QCoreApplication::applicationDirPath().toStdString());
    CorLogging::init(AppConfig::getLogsFolder(brand) + "devlogin.txt");

    const std::string context = AppConfig::getAppContext(brand);
    // getInstance() returns a plain pointer, and the unique_ptr takes over deleting it on every
    // way out of main.
    std::unique_ptr<ClientConfig> config(ClientConfig::getInstance(context, AppConfig::getAuthType(brand)));
    if (!config)
        return fail("cannot open the client configuration for " + context);
    std::cout << "Configuration: " << AppConfig::getConfigFolder(brand) << " (" << context << ")" << std::endl;

    config->setSyncURL(args["--server"]);
    if (!config->setUpUser(args["--user"]))
        return fail("cannot set up user \"" + args["--user"] + "\"");

    Corvane::UserCredentials credentials;
    credentials.username = args["--user"];
    credentials.password = args["--password"];
    long serverTime = 0;
    Corvane::OVRequestStatus loginStatus;
    {
        // The block ends the request manager's life right after the login, well before the
        // configuration it points to. Only the status is carried out of it.
        Corvane::OVMediaRequestManager manager(config.get());
        loginStatus = manager.login(credentials, &serverTime);
    }
    // A successful status is not enough: without a session id in the configuration the login
    // counts as failed.
    if (loginStatus != Corvane::Success || config->getSessionId().empty())
        return fail("login of \"" + args["--user"] + "\" at " + args["--server"] + " failed (request status " +
                    std::to_string(int(loginStatus)) + ")");
    config->setLoggedInFlag(true);
    config->setKeepLoggedIn(true);
    // So that a later login of the same account in the tray counts as the same account.
    config->setLastLoggedInUser(config->getUserId());
    std::cout << "Logged in as " << config->getUserId() << " at " << config->getSyncURL() << std::endl;

    // A relative folder is resolved against the current directory, so "data" given in /tmp is
    // stored as "/tmp/data" and does not depend on where a later program starts.
    const std::string root = QDir(QString::fromStdString(args["--root"])).absolutePath().toStdString();
    // The second check makes sure that the path really is a directory after the call.
    if (!Corvane::FileSystem::createFolder(root) || !QFileInfo(QString::fromStdString(root)).isDir())
        return fail("cannot create root folder " + root);
    if (!config->setRootFolderPath(root))
        return fail("cannot set root folder " + root);
    std::cout << "Root folder: " << config->getRootFolderPath() << std::endl;

    // Runs after the login because it works from the same configuration, and it fills in the
    // extension lists that are read below.
    const Corvane::OVRequestStatus pollStatus = KVX::CoreUtils::pollServer(*config);
    if (pollStatus != Corvane::Success)
        return fail("server information request failed (request status " + std::to_string(int(pollStatus)) + ")");
    // One empty list of the three is enough to stop, before anything is saved here.
    if (config->getPictureExtensions().empty() || config->getVideoExtensions().empty() ||
        config->getAudioExtensions().empty())
        return fail("the server sent no extension lists");
    std::cout << "Extensions: pictures " << join(config->getPictureExtensions()) << "; videos "
              << join(config->getVideoExtensions()) << "; audio " << join(config->getAudioExtensions()) << std::endl;

    if (!config->save())
        return fail("cannot save the configuration");
    std::cout << "Saved." << std::endl;
    return 0;
}
