// Stands in for the engine where a tray test needs messages the engine does not send on demand:
// each run writes the messages of the script "$FAKE_ENGINE_SCRIPT" (one JSON message a line, as
// the engine writes them) to the tray's progress socket "$FAKE_ENGINE_SOCKET", each followed by
// a NUL byte as the engine's are, and exits with the number of the line "exit N" (0 without one).
// Every run adds its arguments as a line to "<script>.runs". A cancel run ends at once.
#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString script = qEnvironmentVariable("FAKE_ENGINE_SCRIPT");
    QFile runs(script + ".runs");
    if (runs.open(QIODevice::Append))
        runs.write(app.arguments().mid(1).join(' ').toUtf8() + "\n");
    runs.close();
    if (app.arguments().contains("--cancel"))
        return 0;
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable("FAKE_ENGINE_SOCKET"), QIODevice::WriteOnly);
    if (!socket.waitForConnected(30000))
        return 2;
    int exitCode = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray message = line.trimmed();
        if (message.startsWith("exit ")) {
            exitCode = message.mid(5).toInt();
        } else if (!message.isEmpty()) {
            socket.write(message + '\0');
            socket.waitForBytesWritten(30000);
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(30000);
    return exitCode;
}
