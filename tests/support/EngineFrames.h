#pragma once

#include "common/event/ItemsLeftOutFile.h"
#include "support/SyncScenario.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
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

    // One refresh through the real engine process, served while it runs, with `extra` in its
    // environment; its exit status, -1 when it did not end in time.
    int refresh(SyncScenario &scenario, SyncScenario::Device &device, const QProcessEnvironment &extra)
    {
        return refresh(scenario, device, {}, {}, extra);
    }

    // The same, the engine running through `wrapper` when one is given (a program and its
    // arguments, the engine's command line after them), and `meanwhile` called once it has
    // started.
    int refresh(SyncScenario &scenario, SyncScenario::Device &device, const QStringList &wrapper = {},
                const std::function<void()> &meanwhile = {}, const QProcessEnvironment &extra = {})
    {
        m_received.clear();
        m_connections.clear();
        QProcess engine;
        QProcessEnvironment environment = scenario.environment(device);
        environment.insert(extra);
        engine.setProcessEnvironment(environment);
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

    // Everything the last run wrote, NUL-terminated frames.
    const QByteArray &received() const { return m_received; }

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

    // The last run's items told as left out, one by one or in the parts of the set, sorted, each
    // "REASON NAME ID ACTIVITY[ folder]".
    std::vector<std::string> excluded() const
    {
        std::vector<std::string> result;
        const auto tell = [&result](const QJsonObject &item) {
            result.push_back((item.value("excludedReason").toString() + " " + item.value("itemName").toString() + " "
                              + item.value("ID").toString() + " " + item.value("activityType").toString()
                              + (item.value("isFolder").toBool() ? " folder" : ""))
                                 .toStdString());
        };
        for (const QJsonObject &body : bodies("SOURCE_ITEM_EXCLUDED")) {
            if (body.contains("items")) {
                for (const QJsonValue &item : body.value("items").toArray())
                    tell(item.toObject());
            } else if (body.contains("ID")) {
                tell(body);
            }
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    // The messages of the last run that ended a set of items left out.
    std::vector<QJsonObject> setEnds() const
    {
        std::vector<QJsonObject> result;
        for (const QJsonObject &body : bodies("SOURCE_ITEM_EXCLUDED")) {
            if (body.contains("digest"))
                result.push_back(body);
        }
        return result;
    }

    // Keeps the set the last run told as the tray does once it showed it: the next runs send
    // only its digest while the set stays the same. False when there was no whole set.
    bool holdAsTray(const SyncScenario::Device &device) const
    {
        const std::vector<QJsonObject> ends = setEnds();
        if (ends.size() != 1)
            return false;
        std::vector<Corvane::ExcludedItemInfo> items;
        for (const QJsonObject &body : bodies("SOURCE_ITEM_EXCLUDED")) {
            for (const QJsonValue &value : body.value("items").toArray()) {
                Corvane::ExcludedItemInfo info;
                info.itemId = value.toObject().value("ID").toString().toStdString();
                info.itemName = value.toObject().value("itemName").toString().toStdString();
                items.push_back(info);
            }
        }
        const QDir cache(QString::fromStdString(device.configFolder() + "/cache"));
        for (const QString &user : cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFile::exists(cache.filePath(user + "/folder_items.db")))
                return Corvane::ItemsLeftOutFile::write(
                    Corvane::ItemsLeftOutFile::path(cache.filePath(user).toStdString()),
                    ends.front().value("digest").toString().toStdString(), items);
        }
        return false;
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
