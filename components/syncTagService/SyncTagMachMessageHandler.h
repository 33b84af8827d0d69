#pragma once

#include "common/event/HistoryEvent.h"
#include "components/syncTagService/SyncTagUpdateNotificationHandler.h"
#include "core/notifications/MessageHandler.h"

#include <QObject>

#include <memory>
#include <set>
#include <string>
#include <vector>

class SyncNotificationProxy;
class SyncTagStatusProviderInterface;

// The sync-tag requests of the file-manager extension (command 0: the root folder, 1048-byte
// reply; command 1: the badge of the NUL-terminated path at 28, 28-byte reply), and the badge
// refreshes it is told of while a refresh runs.
class SyncTagMachMessageHandler : public QObject, public MessageHandler
{
    Q_OBJECT

public:
    static constexpr uint32_t kRootReplySize = 1048;
    static constexpr uint32_t kStatusReplySize = 28;
    static constexpr std::size_t kRootFieldSize = 1024;
    static constexpr std::size_t kMaxPathSize = 4096;

    // The root path becomes the folder's absolute path when it exists. Fills the provider's cache.
    SyncTagMachMessageHandler(std::unique_ptr<SyncTagStatusProviderInterface> provider,
                              std::unique_ptr<SyncNotificationProxy> proxy, const std::string &rootPath);
    ~SyncTagMachMessageHandler() override;

    // The reply bytes; empty when the request is refused.
    std::string processData(const char *data) override;

    // Every folder from each path's own folder up to and including the root folder.
    std::set<std::string> getFoldersToUpdate(const std::vector<std::string> &changes) const;
    const std::string &rootPath() const { return m_rootPath; }

public slots:
    void syncStarted(const std::vector<std::string> &changes);
    void itemBegunTransfer(const QString &itemId);
    void itemEndTransfer(const Corvane::HistoryEvent &event);
    void syncEnded();
    void updateItemAtPath(const QString &path);
    void updateSharedItemAtPath(const QString &path);

private:
    std::string handleMachMessage(const char *data);
    std::string sendRootFolderResponse(const char *request);
    std::string sendSyncTagStatusResponse(const char *request);
    void notify(const std::string &path);

    std::unique_ptr<SyncTagStatusProviderInterface> m_provider;
    std::unique_ptr<SyncNotificationProxy> m_proxy;
    SyncTagUpdateNotificationHandler m_notifier;
    std::set<std::string> m_foldersToUpdate;
    std::string m_rootPath;
};
