// The test server as a program: serves the REST API on 127.0.0.1 until SIGINT or SIGTERM.

#include "tools/testserver/TestServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The stream is a parameter because requested help goes to stdout, while help after an unknown
// option goes to stderr.
void printUsage(FILE *out)
{
    fprintf(out,
            "Usage: testserver [--port N] [--data DIR] [--user NAME --password PASSWORD] [--upload-port]\n"
            "  --port N            listen on 127.0.0.1:N (default: a free port)\n"
            "  --data DIR          keep accounts, files and sessions in DIR across restarts\n"
            "  --user, --password  create this account unless it exists\n"
            "  --upload-port       also listen on a second port, announced as the upload URL\n");
}

} // namespace

// Exit codes: 0 after help or a stop signal, 1 when the server or the account cannot be set up, 2
// for wrong arguments.
int main(int argc, char **argv)
{
    testserver::TestServerOptions options;
    std::string user;
    std::string password;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Takes the next argument and moves i onto it, so the loop does not read it as an option:
        // for "--port 8080" at i = 1 it returns argv[2] and leaves i at 2. A missing value ends
        // the program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "testserver: %s needs a value\n", argument.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (argument == "--port") {
            char *end = nullptr;
            const std::string text = value();
            const long port = strtol(text.c_str(), &end, 10);
            // A character left at end refuses "80x"; empty text parses as 0 and is refused too.
            // The free port is therefore had only by omitting the option.
            if (*end || port <= 0 || port > 65535) {
                fprintf(stderr, "testserver: invalid port %s\n", text.c_str());
                return 2;
            }
            options.port = int(port);
        } else if (argument == "--data") {
            options.dataFolder = value();
        } else if (argument == "--user") {
            user = value();
        } else if (argument == "--password") {
            password = value();
        } else if (argument == "--upload-port") {
            options.separateUploadPort = true;
        } else if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        } else {
            fprintf(stderr, "testserver: unknown option %s\n", argument.c_str());
            printUsage(stderr);
            return 2;
        }
    }
    if (user.empty() != password.empty()) {
        fprintf(stderr, "testserver: --user and --password go together\n");
        return 2;
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit this mask from their creator. A signal that arrives during startup stays
    // pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    testserver::TestServer server(options);
    std::string error;
    if (!server.start(&error)) {
        fprintf(stderr, "testserver: %s\n", error.c_str());
        return 1;
    }
    // An existing account is left as it is, so the password given on the command line has no
    // effect on it.
    if (!user.empty() && !server.state().hasAccount(user)) {
        testserver::ServerState::AccountSpec spec;
        spec.user = user;
        spec.password = password;
        const testserver::ServerState::ControlResult result = server.state().createAccount(spec);
        if (!result.ok()) {
            fprintf(stderr, "testserver: cannot create the account: %s\n", result.error.c_str());
            return 1;
        }
    }

    printf("Listening on %s\n", server.baseUrl().c_str());
    if (options.separateUploadPort)
        printf("Uploads on %s\n", server.uploadUrl().c_str());
    // Output to a pipe is buffered in full; without the flush a parent process would not see the
    // address while this one sits in sigwait.
    fflush(stdout);

    int received = 0;
    // Waiting here instead of using a handler lets stop() run as ordinary code, free of the limits
    // on signal handlers.
    sigwait(&stopSignals, &received);
    fprintf(stderr, "testserver: stopping on signal %d\n", received);
    server.stop();
    return 0;
}
