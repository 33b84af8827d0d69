#pragma once

#include "support/SyncScenario.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Stands in for the tray on a device's progress socket: runs refreshes through the real engine
// process while it listens, and keeps the frames of the last run.
class EngineFrames
{
public:
    explicit EngineFrames(const SyncScenario::Device &device)
    {
        const QString folder = QString::fromStdString(device.home()) + "/run/Corvane Labs-TestApp";
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                m_connections.emplace_back(socket);
                QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] { m_received += socket->readAll(); });
            }
        });
        m_listening = m_server.listen(folder + "/TestAppSync");
    }

    bool listening() const { return m_listening; }

    // One refresh through the real engine process, served while it runs; its exit status, -1
    // when it did not end in time. The engine runs through `wrapper` when one is given (a
    // program and its arguments, the engine's command line after them), and `meanwhile` is
    // called once it has started.
    int refresh(SyncScenario &scenario, SyncScenario::Device &device, const QStringList &wrapper = {},
                const std::function<void()> &meanwhile = {})
    {
        m_received.clear();
        m_connections.clear();
        QProcess engine;
        engine.setProcessEnvironment(scenario.environment(device));
        engine.setProcessChannelMode(QProcess::MergedChannels);
        if (wrapper.isEmpty())
            engine.start(SyncScenario::enginePath(), {"--refresh"});
        else
            engine.start(wrapper.front(), wrapper.mid(1) + QStringList{SyncScenario::enginePath(), "--refresh"});
        if (meanwhile && engine.waitForStarted())
            meanwhile();
        if (!waitFor([&] { return engine.state() == QProcess::NotRunning; }, 180000)) {
            engine.kill();
            engine.waitForFinished();
            return -1;
        }
        // Everything the engine wrote is read once its end of the connection has closed.
        waitFor([&] {
            return std::all_of(m_connections.begin(), m_connections.end(), [](const auto &socket) {
                return socket->state() == QLocalSocket::UnconnectedState;
            });
        });
        for (const auto &socket : m_connections)
            m_received += socket->readAll();
        return engine.exitStatus() == QProcess::NormalExit ? engine.exitCode() : -1;
    }

    // The last run's frames of a category, bodies only.
    std::vector<QJsonObject> bodies(const QString &category) const
    {
        std::vector<QJsonObject> result;
        for (const QByteArray &frame : m_received.split('\0')) {
            const QJsonObject message = QJsonDocument::fromJson(frame).object();
            if (message.value("x-category").toString() == category)
                result.push_back(message.value("x-body").toObject());
        }
        return result;
    }

    // The last run's items told as left out, sorted, each "REASON NAME ID ACTIVITY[ folder]".
    std::vector<std::string> excluded() const
    {
        std::vector<std::string> result;
        for (const QJsonObject &body : bodies("SOURCE_ITEM_EXCLUDED"))
            result.push_back((body.value("excludedReason").toString() + " " + body.value("itemName").toString() + " "
                              + body.value("ID").toString() + " " + body.value("activityType").toString()
                              + (body.value("isFolder").toBool() ? " folder" : ""))
                                 .toStdString());
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    QLocalServer m_server;
    bool m_listening = false;
    std::vector<std::unique_ptr<QLocalSocket>> m_connections;
    QByteArray m_received;
};

// A scenario with one device "A" whose refreshes are heard as the tray hears them, and a folder
// outside every root for what links there lead to.
struct HeardDevice
{
    SyncScenario scenario;
    SyncScenario::Device *device = nullptr;
    std::optional<EngineFrames> frames;
    QTemporaryDir elsewhere;

    ::testing::AssertionResult start()
    {
        device = scenario.addDevice("A");
        if (!device)
            return ::testing::AssertionFailure() << "no device";
        frames.emplace(*device);
        if (!frames->listening())
            return ::testing::AssertionFailure() << "nothing listens for the engine's progress";
        if (!elsewhere.isValid())
            return ::testing::AssertionFailure() << "no folder outside the root";
        return ::testing::AssertionSuccess();
    }
};
