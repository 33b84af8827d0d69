#pragma once

#include "common/orvium/codec/ESMPStatus.h"
#include "common/orvium/codec/FolderLink.h"
#include "common/orvium/codec/LinkInfo.h"
#include "common/orvium/codec/LinkPermissions.h"
#include "common/orvium/codec/OVUserProfile.h"
#include "common/orvium/codec/ServerInfo.h"
#include "common/orvium/codec/Subscription.h"
#include "common/orvium/codec/SubscriptionPlan.h"
#include "common/orvium/codec/UserEmailInfo.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct cJSON;

namespace Corvane {

class OVSyncItemInfo;

// Reads and writes the JSON bodies of the account, service, sharing, validation and
// subscription messages. The parsers report failure as false plus a status; which status each
// writes at each step is fixed per operation (the request manager maps them). After an error
// envelope, getErrorCode and getErrorMessage hold the server's code and message.
//
// The formatters that return a text throw std::invalid_argument, std::out_of_range or
// std::bad_alloc; everything else reports failure by its result.
class OVMediaJsonParser
{
public:
    OVMediaJsonParser() = default;
    virtual ~OVMediaJsonParser() = default;

    // 3 without a node, 4 for an "error" without "code" or "message", else 0 (with isError set
    // when the root holds an error envelope).
    ESMPStatus checkErrorMessage(const cJSON *node, bool &isError);
    std::string getErrorCode() const { return m_lastErrorCode; }
    std::string getErrorMessage() const { return m_lastErrorMessage; }

    // True when the text is JSON without an error envelope.
    bool checkErrorMessages(const std::string &response);

    // Account and service messages.
    bool parseLogin(const std::string &response, std::string &sessionId, std::string &validationKey,
                    int64_t &responseTime, ESMPStatus &status, int32_t &authStatusCode);
    bool parseLogout(const std::string &response, ESMPStatus &status);
    bool parseServerInfoJson(const std::string &response, ServerInfo &serverInfo, ESMPStatus &status);
    bool parseJsonUserProfileObject(const std::string &response, OVUserProfile &profile, ESMPStatus &status);
    std::vector<UserEmailInfo> parseUserEmails(const cJSON *emails);
    UserEmailInfo createUserEmailInfoFromJsonItem(const cJSON *item);
    std::string formatUserEmail(const std::string &address);
    bool parseQuotaInfoObject(const std::string &response, uint64_t &userUsedSpace, uint64_t &groupUsedSpace,
                              int64_t &quota, bool &unlimited, ESMPStatus &status);

    // Item fetch and upload metadata.
    bool formatItemsListForGetIds(const std::vector<std::string> &ids, std::string &body);
    bool formatMediaItemMetaData(const OVSyncItemInfo *item, std::string &body, bool metadataOnly);

    // Media links.
    bool formatGetMediaLink(std::string &body, const std::vector<std::string> &ids);
    bool parseGetMediaLinkResponse(const std::string &response, std::string &url, ESMPStatus &status);

    // Upload validation: item id -> folder id out, item id -> status letter back.
    bool formatGetValidationStatus(std::string &body, const std::map<std::string, std::string> &items);
    bool parseGetValidationResponse(const std::string &response, std::map<std::string, std::string> &statuses,
                                    ESMPStatus &status);

    // Folder links.
    std::string formatDeleteFolderLinkRequest(const std::string &folderId);
    bool parseDeleteFolderLinkResponse(const std::string &response, ESMPStatus &status);
    std::string formatGetLinkRequest(const std::vector<std::string> &ids, const std::string &memberName);
    bool parseGetFolderLinksResponse(const std::string &response, std::vector<FolderLink> &links,
                                     ESMPStatus &status);
    std::string formatSaveFolderLinkRequest(const std::string &folderId, bool withPermissions,
                                            const LinkPermissions &permissions);
    bool parseSaveFolderLinkResponse(const std::string &response, LinkInfo &linkInfo, ESMPStatus &status);

    // Roles and subscription.
    bool parseGetUserRoles(const std::string &response, std::set<std::string> &roles, ESMPStatus &status);
    bool parseCurrentSubscription(const std::string &response, Subscription &subscription, ESMPStatus &status);
    bool parseSubscriptionPlans(const std::string &response, std::vector<SubscriptionPlan> &plans,
                                ESMPStatus &status);

private:
    std::string m_lastErrorCode;
    std::string m_lastErrorMessage;
};

} // namespace Corvane
