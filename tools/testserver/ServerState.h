#pragma once

#include "tools/testserver/Account.h"
#include "tools/testserver/FolderLinkRecord.h"
#include "tools/testserver/Session.h"
#include "tools/testserver/StoredItem.h"
#include "tools/testserver/UpdateOffer.h"

#include <QJsonObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace testserver {

class StateStorage;

// Everything the server knows: accounts, sessions, items, links. Every operation is atomic under
// one mutex, so handlers on many threads see a consistent state. The operations in the first
// block are the test controls; the rest serve the REST endpoints.
class ServerState {
public:
    // A server error in the form of the error envelope: empty code means no error.
    struct ApiError {
        std::string code;
        std::string message;
        bool ok() const { return code.empty(); }
    };

    // Outcome of a test-control operation: an error text for the test, or the id concerned.
    struct ControlResult {
        std::string error;
        qint64 id = 0;
        bool ok() const { return error.empty(); }
    };

    struct AccountSpec {
        std::string user;
        std::string password;
        std::string oauthToken;
        std::string email; // default: user + "@example.com"
        std::string firstName;
        std::string lastName;
    };

    // One line of the stored-tree dump.
    struct TreeEntry {
        qint64 id = 0;
        qint64 parentId = 0;
        std::string path; // "/" for the root; built from the parents, trashed ones included
        bool folder = false;
        qint64 size = 0;
        std::string md5; // hex MD5 of the committed content
        std::string etag;
        qint64 date = 0;
        bool trashed = false;
        std::string source;
        std::string uploadStatus;
        qint64 pendingBytes = -1; // -1: no upload in progress
    };

    struct SourceChanges {
        std::vector<qint64> added;   // "N"
        std::vector<qint64> updated; // "U"
        std::vector<qint64> deleted; // "D"
        std::vector<qint64> trashed; // "S"
        bool empty() const { return added.empty() && updated.empty() && deleted.empty() && trashed.empty(); }
    };

    struct ChangeSet {
        std::map<std::string, SourceChanges> sources;
        bool profileChanged = false;
        bool featuresChanged = false;
    };

    struct LoginResult {
        bool ok = false;
        std::string sessionId;
        std::string validationKey;
    };

    enum class SessionStatus { Valid, Unknown, WrongKey };

    struct FolderSaveRequest {
        std::optional<qint64> id;
        std::string name;
        std::optional<qint64> parentId;
        bool magic = false;
        std::string deviceName;
    };

    struct SaveResult {
        ApiError error;
        qint64 id = 0;
        qint64 lastUpdate = 0;
    };

    struct UploadMetadataRequest {
        std::optional<qint64> id;
        std::string name;
        std::string contentType;
        std::optional<qint64> size;
        std::optional<qint64> creationDate;
        std::optional<qint64> modificationDate;
        std::optional<qint64> folderId;
    };

    struct UploadResult {
        ApiError error;
        StoredItem item;
        qint64 lastUpdate = 0;
        bool complete = false;
    };

    struct ResumeState {
        enum class Kind { Complete, Partial, NotResumable };
        Kind kind = Kind::NotResumable;
        qint64 heldBytes = 0;
        std::string code; // for NotResumable
    };

    struct DownloadLookup {
        enum class Status { Ok, NotFound, Expired };
        Status status = Status::NotFound;
        std::shared_ptr<const std::string> content;
        std::string contentType;
    };

    struct QuotaInfo {
        qint64 used = 0;
        qint64 quota = 0;
        bool noLimit = false;
    };

    struct LinkView {
        FolderLinkRecord link;
        std::string folderName;
    };

    struct LinkSaveResult {
        ApiError error;
        qint64 id = 0;
        std::string url;
    };

    struct ClientLogRecord {
        std::string userId;
        std::shared_ptr<const std::string> data;
        qint64 receivedAt = 0;
    };

    ServerState();
    ~ServerState();
    ServerState(const ServerState &) = delete;
    ServerState &operator=(const ServerState &) = delete;

    // Accounts. The result id is the account's root folder.
    ControlResult createAccount(const AccountSpec &spec);
    bool hasAccount(const std::string &user) const;
    qint64 rootFolderId(const std::string &user) const;
    std::vector<std::string> accountNames() const;

    // Changes made by "another device". A time of 0 means now; it sets the reported "date" (and
    // the creation and modification dates of new content), never the feed's view of the change.
    ControlResult createFolder(const std::string &user, qint64 parentId, const std::string &name, qint64 timeMs = 0);
    ControlResult createFile(const std::string &user, qint64 parentId, const std::string &name,
                             const std::string &content, qint64 timeMs = 0, const std::string &source = {});
    ControlResult modifyFile(const std::string &user, qint64 id, const std::string &content, qint64 timeMs = 0);
    ControlResult renameItem(const std::string &user, qint64 id, const std::string &name, qint64 timeMs = 0);
    ControlResult moveItem(const std::string &user, qint64 id, qint64 newParentId, qint64 timeMs = 0);
    ControlResult trashItem(const std::string &user, qint64 id, qint64 timeMs = 0);
    // The live item at a path such as "/docs/a.txt" ("/" is the root); 0 when there is none.
    qint64 findItem(const std::string &user, const std::string &path) const;

    int expireSessions(const std::string &user);
    bool expireSession(const std::string &sessionId);
    int invalidateValidationKeys(const std::string &user);
    std::vector<std::string> sessionIds(const std::string &user) const;

    bool setQuota(const std::string &user, std::optional<qint64> quota, std::optional<bool> noLimit,
                  std::optional<qint64> extraUsed);
    bool setItemUploadStatus(const std::string &user, qint64 id, const std::string &letter);
    bool setDefaultUploadStatus(const std::string &user, const std::string &letter);
    bool setTermsAccepted(const std::string &user, bool accepted);
    bool setGracePeriod(const std::string &user, bool gracePeriod);
    bool gracePeriod(const std::string &user) const;
    bool expireDownloadUrls(const std::string &user);
    void setRequestTimeOffset(qint64 offsetMs);

    std::vector<TreeEntry> tree(const std::string &user) const;
    std::vector<ClientLogRecord> clientLogs() const;

    // Clock: "requesttime" of the change feed carries the offset set by the tests.
    qint64 now() const;
    qint64 requestTime() const;

    // Sessions.
    LoginResult loginWithPassword(const std::string &user, const std::string &password, const std::string &deviceName);
    LoginResult loginWithToken(const std::string &token, const std::string &deviceName);
    void logout(const std::string &sessionId);
    // Looks the session up; with a validation key given, the key must match too.
    SessionStatus checkSession(const std::string &sessionId, const std::string *validationKey, Session *session) const;
    bool termsAccepted(const std::string &user) const;
    void acceptTerms(const std::string &user);

    // Items.
    std::optional<StoredItem> rootFolder(const std::string &user) const;
    std::vector<StoredItem> foldersById(const std::string &user, const std::vector<qint64> &ids) const;
    std::vector<StoredItem> filesById(const std::string &user, const std::vector<qint64> &ids) const;
    // The files filesById would give, each shown to the visitor under the state's lock, uncopied.
    void visitFilesById(const std::string &user, const std::vector<qint64> &ids,
                        const std::function<void(const StoredItem &)> &visit) const;
    ChangeSet changes(const std::string &user, qint64 fromMs, const std::set<std::string> &sources) const;
    SaveResult saveFolder(const std::string &user, const FolderSaveRequest &request);
    ApiError trashFile(const std::string &user, qint64 id);
    ApiError trashFolder(const std::string &user, qint64 id);

    // Uploads: metadata first, then data (possibly in several requests, resumed at the bytes held).
    UploadResult saveUploadMetadata(const std::string &user, const std::string &source, const UploadMetadataRequest &request);
    ApiError checkUploadData(const std::string &user, qint64 id, qint64 total, qint64 start) const;
    UploadResult storeUploadData(const std::string &user, const std::string &source, qint64 id, qint64 total,
                                 qint64 start, const std::string &bytes);
    ResumeState resumeState(const std::string &user, qint64 id, qint64 total) const;

    int urlGeneration(const std::string &user) const;
    DownloadLookup download(const std::string &user, qint64 id, int generation) const;
    bool hasThumbnail(const std::string &user, qint64 id) const;
    // The picture's own bytes when they are a PNG or JPEG image; null otherwise.
    std::shared_ptr<const std::string> pictureImage(const std::string &user, qint64 id) const;

    QuotaInfo quota(const std::string &user) const;
    std::optional<Account> account(const std::string &user) const;
    void markEmailValidating(const std::string &user);
    ApiError saveEmail(const std::string &user, const std::string &address);
    // Profile and features as changed on the web; each change shows in the next change feed.
    bool setProfile(const std::string &user, const std::optional<std::string> &email,
                    const std::optional<std::string> &emailStatus, const std::optional<std::string> &firstName,
                    const std::optional<std::string> &lastName);
    bool setFeatures(const std::string &user, std::vector<std::pair<std::string, std::string>> features);
    std::vector<std::pair<std::string, std::string>> features(const std::string &user) const;

    ApiError checkItemsExist(const std::string &user, const std::vector<qint64> &ids) const;
    std::vector<LinkView> linksById(const std::string &user, const std::vector<qint64> &ids) const;
    std::vector<LinkView> linksByFolder(const std::string &user, const std::vector<qint64> &folderIds) const;
    LinkSaveResult saveFolderLink(const std::string &user, qint64 folderId, std::optional<qint64> expires,
                                  std::optional<std::string> password, const std::string &baseUrl);
    int deleteFolderLinks(const std::string &user, const std::vector<qint64> &folderIds);

    void storeClientLog(const std::string &userId, std::string data);

    // Persistence: the whole state but file contents as JSON; contents go through the storage.
    void setStorage(StateStorage *storage);
    QJsonObject snapshot() const;
    bool restore(const QJsonObject &snapshot, const std::function<std::shared_ptr<const std::string>(qint64)> &readContent,
                 const std::function<std::string(qint64)> &readPending);

    // The client version offered to the updater; it keeps its own lock.
    UpdateOffer &updateOffer() { return m_updateOffer; }

    static bool isValidName(const std::string &name);
    static std::string md5Hex(const std::string &bytes);

private:
    Account *findAccount(const std::string &user);
    const Account *findAccount(const std::string &user) const;
    StoredItem *findItem(const std::string &user, qint64 id);
    const StoredItem *findItem(const std::string &user, qint64 id) const;
    StoredItem *liveFolder(const std::string &user, qint64 id);
    qint64 newItemId();
    StoredItem &insertItem(StoredItem item);
    void reparent(StoredItem &item, qint64 newParentId);
    bool isInSubtree(qint64 candidate, qint64 folderId) const;
    void trashSubtree(StoredItem &item, qint64 at, qint64 date);
    void commitContent(StoredItem &item, Account &account, std::shared_ptr<const std::string> content, qint64 at);
    std::string pathOf(const StoredItem &item) const;
    LoginResult openSession(const std::string &user, const std::string &deviceName);
    void markDirty();

    mutable std::mutex m_mutex;
    std::map<std::string, Account> m_accounts;
    std::unordered_map<qint64, StoredItem> m_items;
    std::unordered_map<qint64, std::set<qint64>> m_children;
    std::unordered_map<std::string, Session> m_sessions;
    std::map<qint64, FolderLinkRecord> m_links;
    std::vector<ClientLogRecord> m_clientLogs;
    qint64 m_nextItemId = 1000;
    qint64 m_nextLinkId = 1;
    qint64 m_requestTimeOffset = 0;
    StateStorage *m_storage = nullptr;
    UpdateOffer m_updateOffer;
};

} // namespace testserver
