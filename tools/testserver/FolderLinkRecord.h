#pragma once

#include <QtGlobal>

#include <string>

namespace testserver {

// A public link to a folder. Deleted links stay as tombstones so the change feed can report them.
struct FolderLinkRecord {
    qint64 id = 0;
    std::string account;
    qint64 folderId = 0;
    std::string url;
    qint64 expires = 0;
    std::string password;
    qint64 createdAt = 0;
    qint64 changedAt = 0;
    bool deleted = false;
    qint64 deletedAt = 0;
};

} // namespace testserver
