#pragma once

#include "common/orvium/codec/ESMPStatus.h"
#include "common/orvium/codec/GetChangesResponse.h"
#include "common/orvium/store/ItemsList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct cJSON;

namespace Corvane {

class OVSyncableItem;
class OVSyncItemInfo;

// What a file record fetched by id would hold of the values that tell whether it differs from a
// record already here, read straight from the answer: the texts are those the record would get.
struct FetchedFileKey
{
    std::string_view guid;
    std::string_view name;
    std::string_view parentGuid;
    std::string_view etag;
    int64_t lastUpdate = 0; // seconds
};

// True for a fetched file whose record is not wanted.
using FetchedFileFilter = std::function<bool(const FetchedFileKey &)>;

// Reads the server's JSON about file items: item lists fetched by id, the change feed, the
// answers to a folder save, to the root-folder request and to an upload. The parse functions
// report failure as false plus a status (which status at which step is fixed per function);
// after an error envelope getErrorCode and getErrorMessage hold the server's code and message.
class OVItemJsonParser
{
public:
    static const char *const newItemsKey;          // "N"
    static const char *const updatedItemsKey;      // "U"
    static const char *const deletedItemsKey;      // "D"
    static const char *const softDeletedItemsKey;  // "S": moved to the trash
    static const char *const profileSource;        // "profile"
    static const char *const linkSource;           // "link"
    static const char *const featureSource;        // "feature"

    OVItemJsonParser() = default;
    virtual ~OVItemJsonParser() = default;

    // Which of the asked sources have changes (plus "profile" and "feature" when asked and
    // announced), without reading any id.
    virtual bool parseItemsChangesObjectForPendingChanges(const std::string &response,
                                                          const std::vector<std::string> &sources,
                                                          std::vector<std::string> &sourcesWithChanges,
                                                          int64_t &requestTime, ESMPStatus &status);
    // The whole feed: link, folder, contact and the four file sources.
    virtual bool parseGetChanges(const std::string &response, GetChangesResponse &changes, int64_t &requestTime,
                                 ESMPStatus &status);
    virtual bool parseGetFolderListObject(const std::string &response, CacheItemsList &items, ESMPStatus &status);
    virtual bool parseGetMediaListObject(const std::string &response, CacheItemsList &items, ESMPStatus &status);
    // The same, without making a record of any file the filter leaves out; leftOut counts them.
    bool parseGetMediaListObject(const std::string &response, CacheItemsList &items, ESMPStatus &status,
                                 const FetchedFileFilter &leaveOut, std::size_t &leftOut);
    // A new, empty record of the parser's kind.
    virtual std::unique_ptr<OVSyncableItem> createSyncItemInfo() const;
    // Fills the record from one item object; false (record untouched) without a usable "id".
    virtual bool parseSourceItem(const cJSON *item, OVSyncableItem *record);
    virtual ESMPStatus checkErrorMessage(const cJSON *node, bool &isError);

    bool parseItemsListObject(const std::string &response, CacheItemsList &items, ESMPStatus &status, bool folders);
    // Whether parseGetMediaListObject is sure to read the answer without failing (no error
    // answer, no malformed text); false when in doubt. Reads the text without building anything.
    static bool isSureMediaList(const std::string &answer);
    // The key of a file item object as parseSourceItem would fill a record; false without a usable "id".
    static bool readFileKey(const cJSON *item, FetchedFileKey &key, std::string &guid, std::string &name,
                            std::string &parentGuid);
    void parseMediaSourceChanges(const cJSON *data, const std::vector<std::string> &sources,
                                 std::vector<std::string> &sourcesWithChanges);
    bool hasChangesType(const cJSON *data, const std::string &type);
    // Appends the ids of one source; requestTime is in seconds.
    bool parseItemsChangesObject(const std::string &response, const std::string &source,
                                 std::vector<std::string> &newIds, std::vector<std::string> &updatedIds,
                                 std::vector<std::string> &deletedIds, int64_t &requestTime, ESMPStatus &status);
    // lastUpdate (milliseconds) may be null.
    bool parseSaveFolder(const std::string &response, std::string &folderGuid, uint64_t *lastUpdate,
                         ESMPStatus &status);
    bool parseGetMagicFolderGuid(const std::string &response, std::string &guid, ESMPStatus &status);
    // The answer to a metadata or data upload; lastUpdate is in seconds, the status is never
    // written. The record must be the uploaded file's record.
    bool parseMediaAddItem(const std::string &response, const std::string &arrayKey, std::string &guid,
                           int64_t &lastUpdate, ESMPStatus &status, OVSyncItemInfo *record);

    std::string getErrorCode() const { return m_lastErrorCode; }
    std::string getErrorMessage() const { return m_lastErrorMessage; }

private:
    bool parseItemsList(const std::string &response, CacheItemsList &items, ESMPStatus &status, bool folders,
                        const FetchedFileFilter &leaveOut, std::size_t &leftOut);
    bool readSourceChanges(const cJSON *root, const char *operation, const std::string &source,
                           std::vector<std::string> &newIds, std::vector<std::string> &updatedIds,
                           std::vector<std::string> &deletedIds, int64_t &requestTime, ESMPStatus &status);

    std::string m_lastErrorCode;
    std::string m_lastErrorMessage;
};

} // namespace Corvane
