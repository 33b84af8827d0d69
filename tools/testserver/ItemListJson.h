#pragma once

#include "tools/testserver/ServerState.h"
#include "tools/testserver/StoredItem.h"

#include <map>
#include <string>
#include <vector>

namespace testserver {

// The answers of the item look-ups by id, written straight into text: a page of a thousand
// records built as Qt JSON objects cost more than the client's whole work on it. Members come in
// the order Qt's writer gives them (sorted by key), so the text is what Qt would write.
std::string fileListJson(const std::vector<StoredItem> &files, const std::string &baseUrl, int urlGeneration);
std::string folderListJson(const std::vector<StoredItem> &folders);

// The same, one record at a time (as the server state hands out its items without copying them).
class ItemListJsonWriter
{
public:
    // "media" for files, "folders" for folders.
    explicit ItemListJsonWriter(const char *arrayKey, size_t expected = 0);
    void addFile(const StoredItem &file, const std::string &baseUrl, int urlGeneration);
    void addFolder(const StoredItem &folder);
    std::string finish();

private:
    std::string m_out;
    bool m_first = true;
};

// The changes feed's answer: the lists of each source asked for (in `types`) that has changes,
// the "changes" announcements when asked for, and the two times. A feed of a large account lists
// hundreds of thousands of ids.
std::string changesJson(const ServerState::ChangeSet &changes, const std::vector<std::string> &types,
                        bool announceProfile, bool announceFeatures, qint64 requestTime, qint64 responseTime);

// The download link of a file, as the file records give it.
std::string downloadUrl(const std::string &baseUrl, qint64 id, int urlGeneration);

} // namespace testserver
