// fmclient [--socket-folder DIR] COMMAND [ARGUMENTS]
//
//   root                  the root folder (the reply's id, size and path)
//   badge PATH            the badge number of an item
//   options PATH          the tools options of an item
//   getlink PATH          asks the tray for a link to the item
//   makeprivate PATH      asks the tray to remove the folder's link
//   move PATH...          asks the tray to move the items into the root folder
//   listen [COUNT]        prints the path of each badge refresh, one a line (COUNT of them)
//
// The endpoints are those of the brand beside this program, in its private socket folder.
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "core/fileManagerServices/FileManagerServiceClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStringList>

#include <iostream>
#include <string>

namespace {

const char *const kUsage =
    "usage: fmclient [--socket-folder DIR] root | badge PATH | options PATH | getlink PATH | makeprivate PATH"
    " | move PATH... | listen [COUNT]";

enum ToolsCommand : uint32_t { MoveTo = 0, GetLink = 1, Options = 2, MakePrivate = 3 };

int fail(const std::string &message)
{
    std::cerr << "fmclient: " << message << std::endl;
    return 1;
}

int listen(const QString &path, int count)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000))
        return fail("cannot connect to " + path.toStdString());
    std::cout << "listening" << std::endl;
    QByteArray buffer;
    int seen = 0;
    while (count <= 0 || seen < count) {
        if (!socket.waitForReadyRead(-1) && socket.state() != QLocalSocket::ConnectedState)
            return count <= 0 ? 0 : fail("the tray went away");
        buffer.append(socket.readAll());
        int end;
        while ((end = buffer.indexOf('\0')) >= 0) {
            const QJsonObject message = QJsonDocument::fromJson(buffer.left(end)).object();
            buffer.remove(0, end + 1);
            std::cout << message.value("ItemPath").toString().toStdString() << std::endl;
            ++seen;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString folder;
    if (args.size() >= 2 && args.first() == "--socket-folder") {
        folder = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty())
        return fail(kUsage);

    BrandingInterface *brand = retrieveBrand(QStringLiteral("brand"));
    if (!brand)
        return fail("no brand plug-in in PlugIns/brand beside " + QCoreApplication::applicationDirPath().toStdString());
    if (folder.isEmpty())
        folder = QString::fromStdString(AppConfig::getLocalSocketFolder(*brand));
    if (!folder.endsWith('/'))
        folder += '/';
    const QString syncTag = folder + QString::fromStdString(AppConfig::getSyncTagServiceName(*brand));
    const QString tools = folder + QString::fromStdString(AppConfig::getToolsActionServiceName(*brand));

    const QString command = args.takeFirst();
    if (command == "listen")
        return listen(folder + QString::fromStdString(AppConfig::getSyncTagNotificationServiceName(*brand)),
                      args.isEmpty() ? 0 : args.first().toInt());

    const bool toolsCommand = command == "options" || command == "getlink" || command == "makeprivate"
        || command == "move";
    if (!toolsCommand && command != "root" && command != "badge")
        return fail(kUsage);
    if ((command != "root" && args.isEmpty()) || (command == "root" && !args.isEmpty()))
        return fail(kUsage);

    FileManagerServiceClient client(toolsCommand ? tools : syncTag);
    if (!client.connectToService(2000))
        return fail("cannot connect to the tray's service");

    if (command == "root") {
        const auto reply = client.request(FileManagerServiceClient::header(0, 1, 100));
        if (!reply)
            return fail("no answer");
        std::cout << "id " << FileManagerServiceClient::replyId(*reply) << " size " << reply->size() << " root "
                  << FileManagerServiceClient::rootPath(*reply) << std::endl;
        return 0;
    }
    if (command == "badge") {
        const auto reply = client.request(FileManagerServiceClient::syncTagRequest(1, args.first().toStdString()));
        if (!reply)
            return fail("no answer");
        std::cout << FileManagerServiceClient::status(*reply) << std::endl;
        return 0;
    }
    if (command == "options") {
        const auto reply = client.request(FileManagerServiceClient::toolsRequest(Options, args));
        if (!reply || reply->size() != 28)
            return fail("no answer");
        std::cout << "shareAllowed " << int((*reply)[24]) << " linkAllowed " << int((*reply)[25]) << " shared "
                  << int((*reply)[26]) << " hasLink " << int((*reply)[27]) << std::endl;
        return 0;
    }
    const uint32_t code = command == "getlink" ? GetLink : command == "makeprivate" ? MakePrivate : MoveTo;
    // These commands get no answer.
    if (!client.send(FileManagerServiceClient::toolsRequest(code, args, 0)))
        return fail("not sent");
    return 0;
}
