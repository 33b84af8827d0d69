#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/codec/GetChangesResponse.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/codec/OVMediaJsonParser.h"
#include "common/orvium/codec/ServerInfo.h"
#include "common/orvium/store/ItemsList.h"
#include "qt/http/HttpHeaders.h"
#include "qt/http/HttpMethod.h"
#include "qt/http/HttpRequestStatus.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class EventSender;

namespace Corvane {

class AbstractHttpConnection;
class AbstractSyncConfig;
class FileInputStream;
class LoginHandler;
class OutputStream;
class OVFolderItemInfo;
class OVItemJsonParser;
struct UserCredentials;

// URL formats; the first "%s" is the sync URL.
extern const std::string getRootFolders;         // "%s/sapi/media/folder/root?action=get"
extern const std::string getMediaIdFmt;          // "%s/sapi/media?action=get"
extern const std::string createSet;              // "%s/sapi/media/set?action=save"
extern const std::string getValidationStatusFmt; // "%s/sapi/media?action=get-validation-status"
extern const std::string getThumbnailFmt;        // second "%s": the item guid
extern const std::string validateEmailUrl;
extern const std::string saveEmailUrl;
extern const std::string acceptTermsUrl;
extern const std::string deleteLinkUrl;
extern const std::string getLinkUrl;
extern const std::string saveFolderLinkUrl;
extern const std::string USER_ROLE_FMT;
extern const std::string SUBSCRIPTION_FMT;
extern const std::string SUBSCRIPTION_PLAN_FMT;

// Server error codes without a home in the manager.
extern const std::string OVConversionFailed;                       // "MED-1051"
extern const std::string PROFILE_INVALID_TERMS_AND_CONDITIONS_CODE; // "PRO-1137"
extern const std::string SubscriptionNotFound;                     // "SUB-1002"

// Used by the transfers.
class DownloadOVSyncItem;
class FileOutputStream;
class HttpConnectionUploadObserver;
class OVSyncItemInfo;
class UploadOVSyncItem;

// The client of the server's REST API. A manager is made per use and used by one thread at a
// time; every manager of the process shares one session (session id and validation key), whose
// lasting copy is the configuration, reloaded at the start of every request.
//
// Two locks guard the session. The login lock serialises the relogin decision and every login,
// so two requests that meet a 401 together cause one login. The state lock guards the two texts
// themselves and is only ever held for a moment; it is what makes a reset of the validation key
// from one thread safe while another thread logs in.
class OVMediaRequestManager
{
public:
    static const char *const OVSecurityException;         // "SEC-1000"
    static const char *const OVUserIdMissing;             // "SEC-1001"
    static const char *const OVSessionAlreadyOpen;        // "SEC-1002"
    static const char *const OVInvalidValidationKey;      // "SEC-1003"
    static const char *const OVInvalidAuthSchema;         // "SEC-1004"
    static const char *const OVFolderUnknownException;    // "FOL-1000"
    static const char *const OVFolderUnknownParentId;     // "FOL-1002"
    static const char *const OVFolderUnknownMediaType;    // "FOL-1003"
    static const char *const OVFolderInvalidFolderId;     // "FOL-1004"
    static const char *const OVFolderDuplicateMagic;      // "FOL-1009"
    static const char *const OVFolderCyclicRedundancy;    // "FOL-1010"
    static const char *const OVFolderMaxDepth;            // "FOL-1015"
    static const char *const OVFolderGuestCannotMove;     // "FOL-1023"
    static const char *const OVFolderCannotMovedToShared; // "FOL-1024"
    static const char *const OVFolderCannotMovedFromShared; // "FOL-1025"
    static const char *const OVFolderMaxCountReached;     // "FOL-1035"
    static const char *const OVMediaOwnerNotFound;        // "MED-1033"
    static const char *const OVMediaAccessDenied;         // "MED-1034"

    using IdsBySource = std::map<std::string, std::vector<std::string>>;

    // A manager for requests that name no source. The configuration is not owned.
    explicit OVMediaRequestManager(AbstractSyncConfig *config);
    // A manager for one source ("picture" / "pictures", "folder" / "folders", ...).
    OVMediaRequestManager(const std::string &sapiUri, const std::string &sapiArrayKey,
                          std::unique_ptr<OVItemJsonParser> itemParser, AbstractSyncConfig *config);
    virtual ~OVMediaRequestManager();
    OVMediaRequestManager(const OVMediaRequestManager &) = delete;
    OVMediaRequestManager &operator=(const OVMediaRequestManager &) = delete;

    // Records by id, all in one request; ids the server does not return are absent.
    virtual OVRequestStatus getFolderItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids);
    virtual OVRequestStatus getMediaItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids);
    // The same, without making a record of any file the filter leaves out; leftOut counts them.
    OVRequestStatus getMediaItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids,
                                        const FetchedFileFilter &leaveOut, std::size_t &leftOut);
    // The steps of the call above, for a caller that reads one answer while it asks for the next:
    // the answer's text; its records (false with a status on a failed parse; it uses nothing of the
    // manager but its parser, so it may run on another thread while nothing else runs on this
    // manager); the status of a failed parse (on the manager's own thread).
    OVRequestStatus fetchMediaItemsAnswer(const std::vector<std::string> &ids, std::string &answer);
    bool parseMediaItemsAnswer(const std::string &answer, CacheItemsList &items, ESMPStatus &status,
                               const FetchedFileFilter &leaveOut, std::size_t &leftOut);
    OVRequestStatus itemsAnswerFailure(const std::string &answer, ESMPStatus status);
    // The change feed since "from" (compact UTC, "19700101T000000Z" when empty); the request
    // time is the server's "requesttime" in seconds.
    virtual OVRequestStatus getSourcesWithPendingChanges(const std::vector<std::string> &sources,
                                                         const std::string &from, int64_t &requestTime,
                                                         std::vector<std::string> &sourcesWithChanges);
    // Deleted ids hold the "D" ids, then the "S" (trashed) ones; a source without ids of a kind
    // has no entry in that map.
    virtual OVRequestStatus getPendingChanges(const std::vector<std::string> &sources, const std::string &from,
                                              int64_t &requestTime, IdsBySource &newIds, IdsBySource &updatedIds,
                                              IdsBySource &deletedIds);
    virtual OVRequestStatus getChanges(const std::vector<std::string> &sources, const std::string &from,
                                       long *serverTime, GetChangesResponse &changes);
    // lastUpdate is the server's "lastupdate" in milliseconds.
    virtual OVRequestStatus saveFolder(OVFolderItemInfo *folder, std::string &folderId, uint64_t &lastUpdate);
    virtual OVRequestStatus deleteItemToTrash(const std::string &itemId);
    virtual OVRequestStatus deleteFolderItemToTrash(const std::string &folderId);
    // Logs in with the credentials in the configuration; the caller must hold the login lock
    // (the relogin of the frame, performRelogin and the credentials overload do).
    virtual OVRequestStatus login(long *serverTime);
    // A new login: requests made before it are not retried under it.
    virtual OVRequestStatus login(const UserCredentials &credentials, long *serverTime);
    // Closes the server session and forgets the credentials, whatever the server answers. The
    // login ends first (endLogin): its requests end canceled, and none is retried afterwards.
    virtual OVRequestStatus logout();
    // The user leaves: every request of the login now ends at once as canceled, and until the next
    // login with credentials no request of the session is made (but the logout's own) and no
    // relogin. Returns at once, on any thread.
    static void endLogin();
    // False from a logout on until the next login with credentials.
    static bool isLoginInForce() { return !loginEnded; }
    // Straight on the connection: no cookie, no validation key, no relogin.
    virtual OVRequestStatus getServerInfo(ServerInfo &info);
    virtual OVRequestStatus getMediaLink(std::string &url, const std::vector<std::string> &ids);
    // Item id -> folder id out, item id -> status letter back.
    virtual OVRequestStatus getValidationStatus(const std::map<std::string, std::string> &ids,
                                                std::map<std::string, std::string> &statuses);

    // The request frame: session cookie, "Accept", and with authenticate the connection's
    // authentication and the validation key; after a 401 (unless noRetry) one relogin and one
    // retry, only while the login the request was made in lasts (else HttpCanceled). An input
    // stream, when given, is the body instead of the text.
    virtual HttpRequestStatus performRequest(const std::string &url, const HttpMethod &method, const char *body,
                                             OutputStream &output, bool authenticate, bool noRetry);
    virtual HttpRequestStatus performRequest(const std::string &url, const HttpMethod &method,
                                             FileInputStream &input, OutputStream &output, bool authenticate,
                                             bool noRetry);
    virtual HttpRequestStatus performRequest(const std::string &url, const HttpMethod &method, const char *body,
                                             FileInputStream *input, OutputStream &output, bool authenticate,
                                             bool noRetry);
    virtual OVRequestStatus _deleteItemToTrash(const std::string &id, const std::string &urlFormat);

    OVRequestStatus getRootFolderGuid(std::string &guid);

    OVRequestStatus getItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids, bool folders,
                                   const FetchedFileFilter &leaveOut, std::size_t &leftOut);
    OVRequestStatus fetchItemsAnswer(const std::vector<std::string> &ids, bool folders, std::string &answer);
    // The raw change feed into body; requestTime is set to 0.
    OVRequestStatus performGetChanges(const std::vector<std::string> &sources, const std::string &from,
                                      int64_t &requestTime, std::string &body);

    OVRequestStatus handleHttpError(HttpRequestStatus status, const std::string &body);
    // A request aborted by a logout, the quit or a cancel is no failure: told as what it is, at
    // INFO level, and true. False for any other status, which the caller tells as its error.
    static bool toldAsAborted(const char *operation, HttpRequestStatus status);
    // Forgets the validation key in memory and in the configuration (not saved here).
    void resetValidationKey();
    // Logs in again unless another thread has already replaced the session that failed.
    OVRequestStatus performRelogin(const std::string &failedSessionId);
    // Puts the session cookie on the connection for a request to url; only the account's own
    // server gets it.
    void setRequestSessionId(const std::string &url);
    // The sync URL's scheme, host and port, or the upload endpoint's that the server named; a
    // link the server hands out (a download URL) may point anywhere else. Never a plain-http URL
    // while the sync URL is https.
    bool mayCarrySession(const std::string &url) const;
    // Whether the URL is plain http while the sync URL is https: such a request is never made.
    bool isDowngrade(const std::string &url) const;
    // Appends the validation key as the last parameter; false when there is no key.
    static bool addValidationKey(std::string &url);
    static void resetSessionID();
    // The number of the login now; another once the user logged out or logged in.
    static uint64_t currentLogin() { return loginNumber; }

    OVRequestStatus parseSaveFolderResponse(const std::string &response, std::string &folderId, uint64_t &lastUpdate);
    OVRequestStatus parseGetMagicFolderGuidResponse(const std::string &response, std::string &guid);
    OVRequestStatus parseGetMediaLinkResponse(const std::string &response, std::string &url);
    OVRequestStatus parseGetValidationStatusResponse(const std::string &response,
                                                     std::map<std::string, std::string> &statuses);

    std::string getSapiUri() const { return m_sapiUri; }
    std::string getSapiArrayKey() const { return m_sapiArrayKey; }
    // The headers of this manager's last response.
    http_headers_t getResponseHeaders() const { return m_responseHeaders; }

protected:
    // The session texts as the process holds them right now.
    static std::string currentSessionId();
    static std::string currentValidationKey();

    AbstractSyncConfig *m_config;
    OVMediaJsonParser m_mediaParser;
    std::unique_ptr<OVItemJsonParser> m_itemParser;
    std::unique_ptr<AbstractHttpConnection> m_connection;
    http_headers_t m_responseHeaders;
    std::string m_sapiUri;
    std::string m_sapiArrayKey;
    std::unique_ptr<LoginHandler> m_loginHandler;

    static std::string sessionID;
    static std::string validationKey;
    // Serialises logins and the relogin decision; held across a login's network exchange.
    static std::mutex sessionIDAccessMutex;
    // Guards sessionID and validationKey (and their copies in the configuration); never held
    // across a request, and never held while taking sessionIDAccessMutex.
    static std::mutex sessionStateMutex;
    // The number of the login now: a logout and a login with credentials begin another, under
    // sessionIDAccessMutex. A request is retried after a 401 only while the login it was made in
    // lasts, and in force.
    static std::atomic<uint64_t> loginNumber;
    // Set by a logout, cleared by the next login with credentials.
    static std::atomic<bool> loginEnded;

private:
    // After a request: keep its response headers, let the authentication read them, close.
    void finishExchange();
    // Under sessionIDAccessMutex: whether a request made in login `made` may go out now (and be
    // retried, or log in again); if so, the connection's next requests count as decided on now.
    bool mayGoOnIn(uint64_t made);
    // The error envelope of this answer, read afresh: a reader that fails before it looks for one
    // (or never looks) keeps the code of an earlier answer. False when the answer holds none.
    bool readServerError(const std::string &response, std::string &code, std::string &message);
    std::string syncUrl() const;

    // ---- uploads and downloads ----
public:
    // Sends the description of the file; a new file gets the server's guid in its record. With
    // metadataOnly the size and creation date stay out, so the content is not touched.
    virtual OVRequestStatus uploadItemMetaData(UploadOVSyncItem *item, long *serverTime, bool metadataOnly);
    // Sends the file from the stream's position on (with a content range when that is not 0);
    // the answer fills the result record.
    virtual OVRequestStatus uploadItemData(UploadOVSyncItem *item, long *serverTime, EventSender &sender,
                                           HttpConnectionUploadObserver *observer, OVSyncItemInfo *result);
    // The index of the last byte the server holds of an interrupted upload, the total size when
    // it holds all of it, -1 when the upload must start again (UnknownMediaException).
    virtual OVRequestStatus getItemResumeInfo(UploadOVSyncItem *item, int64_t *offset);
    OVRequestStatus getUploadItemOffset(UploadOVSyncItem *item, int64_t *offset);
    // Fetches the file into the item's spool stream, continuing what the stream already holds.
    virtual OVRequestStatus downloadItem(DownloadOVSyncItem *item, EventSender &sender);
    OVRequestStatus downloadThumbail(const std::string &guid, FileOutputStream *stream);

    // ---- account, subscription, quota and folder links ----
public:
    // Uploads a zipped log to "/client-log" straight on the connection: no session, no validation
    // key, the user id as Basic credentials with an empty password.
    OVRequestStatus sendLog(const std::string &zipPath);
    OVRequestStatus validateEmail();
    // EmailAlreadyExisting when the server refuses the address as taken.
    OVRequestStatus saveEmail(const std::string &address);
    // An empty answer is an acceptance too.
    OVRequestStatus acceptTerms();
    // Adds the role names to the set.
    OVRequestStatus getUserRoles(std::set<std::string> &roles);
    // PaymentRequired when the account has no subscription.
    OVRequestStatus getCurrentSubsciption(Subscription &subscription);
    // Appends the plans to the list.
    OVRequestStatus getSubcriptionPlans(std::vector<SubscriptionPlan> &plans);
    // Bytes; the quota stays 0 when the account is unlimited.
    virtual OVRequestStatus getQuotaInfo(uint64_t &userUsedSpace, uint64_t &groupUsedSpace, int64_t &quota,
                                         bool &unlimited);
    // Sent without a relogin: a 401 is AccessDenied.
    virtual OVRequestStatus getUserProfile(OVUserProfile &profile);
    // GET of the sync URL followed by the path (API part and query included). The body is handed
    // back for every answer that arrived, an error document too; only "COM-1005" (the server does
    // not know the request) makes it fail, with NotSupported.
    OVRequestStatus performGetRequest(const std::string &path, std::string &body);
    // The format with the sync URL in place of its first "%s".
    std::string getRequestUrl(const std::string &format) const;

    OVRequestStatus parseUserRolesResponse(const std::string &response, std::set<std::string> &roles);
    OVRequestStatus parseCurrentSubscriptionResponse(const std::string &response, Subscription &subscription);
    OVRequestStatus parseCurrentSubscriptionPlansResponse(const std::string &response,
                                                          std::vector<SubscriptionPlan> &plans);

    // Folder and link ids are decimal texts, sent as JSON numbers.
    OVRequestStatus deleteFolderLink(const std::string &folderId);
    // The read operations append to the list, and leave there what they read before a failure.
    OVRequestStatus getFolderLinksByLinkIds(const std::vector<std::string> &linkIds, std::vector<FolderLink> &links);
    OVRequestStatus getFolderLinksByFolderIds(const std::vector<std::string> &folderIds,
                                              std::vector<FolderLink> &links);
    // key: the member of the request that holds the ids ("ids" or "folderids").
    OVRequestStatus getFolderLinks(const std::vector<std::string> &ids, const std::string &key,
                                   std::vector<FolderLink> &links);
    // Without withPermissions only the folder goes out; with it the expiry, and the password when
    // the permissions require one.
    OVRequestStatus saveFolderLink(LinkInfo &linkInfo, const std::string &folderId, bool withPermissions,
                                   const LinkPermissions &permissions);

private:
    // A profile POST (e-mail, terms) whose answer is only checked for an error envelope; the
    // envelope's code comes back for the caller's own mapping.
    OVRequestStatus postProfileRequest(const char *operation, const std::string &urlFormat, const char *body,
                                       bool emptyAnswerIsSuccess, std::string &errorCode);
    // An answer that did not parse: its error envelope, logged, through the operation's list of
    // codes (a refused validation key is forgotten), else the parse status (with the parse error
    // line, when there is one).
    OVRequestStatus answerFailure(const char *operation, const std::string &response, int parseStatus,
                                  const char *parseErrorLine, OVRequestStatus (*mapCode)(const std::string &code));
};

} // namespace Corvane
