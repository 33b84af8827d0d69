#pragma once

#include <QtGlobal>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace testserver {

// A user account with its profile, quota and settings.
struct Account {
    std::string user;
    std::string password;
    std::string oauthToken; // non-empty: the account also logs in with this OAuth2 token
    qint64 rootId = 0;

    qint64 quota = 10LL * 1024 * 1024 * 1024;
    bool noLimit = false;
    qint64 extraUsed = 0; // added to the bytes of stored files in the quota answer
    qint64 usedBytes = 0; // bytes of committed files, trashed ones included

    bool termsAccepted = true;
    // A cancelled subscription without quota: the server's grace period before the account goes.
    bool gracePeriod = false;
    std::string firstName;
    std::string lastName;
    std::string email;
    std::string emailStatus = "valid";
    qint64 profileChangedAt = 0;
    // The account's feature switches in server order: (name, status), "active" turns one on.
    std::vector<std::pair<std::string, std::string>> features;
    qint64 featuresChangedAt = 0;

    int urlGeneration = 1; // bumped to expire every download URL handed out before
    std::string defaultUploadStatus = "U";

    std::unordered_set<qint64> itemIds;
};

} // namespace testserver
