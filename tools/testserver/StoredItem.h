#pragma once

#include <QtGlobal>

#include <memory>
#include <string>

namespace testserver {

// One folder or file of an account, as the server keeps it.
struct StoredItem {
    enum class Kind { Folder, File };

    qint64 id = 0;
    Kind kind = Kind::Folder;
    std::string account;
    std::string name;
    qint64 parentId = 0; // 0 only for the root folder
    bool magic = false;
    std::string deviceName;

    // "date" as reported to clients: the time of the last change, in ms.
    qint64 date = 0;
    // Server clock of the item's appearance and last change; the change feed selects on these, so a
    // test that back-dates "date" cannot hide a change from the feed.
    qint64 createdAt = 0;
    qint64 changedAt = 0;
    bool trashed = false;
    qint64 trashedAt = 0;

    // Files.
    std::string source = "file"; // picture, video, audio or file
    std::string contentType;
    std::shared_ptr<const std::string> content; // committed bytes; null until the first upload completes
    std::string etag;
    qint64 creationDate = 0;
    qint64 modificationDate = 0;
    std::string uploadStatus = "U";

    // An upload in progress: the size announced and the bytes received so far.
    bool uploadPending = false;
    qint64 pendingTotal = 0;
    std::string pendingBytes;

    // Folders.
    qint64 linkId = 0;

    bool isFolder() const { return kind == Kind::Folder; }
    bool isFile() const { return kind == Kind::File; }
    // A file becomes visible to clients once its first upload is complete.
    bool isVisible() const { return isFolder() || content != nullptr; }
    qint64 size() const { return content ? qint64(content->size()) : 0; }
};

} // namespace testserver
