/*
 * Fetches the profile fields with one GET request and maps each outcome to a status. A transport
 * failure is returned unchanged, an unreadable body becomes InvalidResponse, and an error answer
 * is logged and becomes GenericError. The caller's list is filled only on the last step, so it
 * stays empty on those failures.
 */
#include "sapi/profile/ProfileRequestManager.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "sapi/base/ResponseWrapper.h"
#include "sapi/profile/GetProfileFieldsResponse.h"

#include <easylogging++.h>

#include <string>

namespace Sapi {

const char *const sapiProfileFieldsUrl = "/sapi/profile/fields?action=list";

ProfileRequestManager::ProfileRequestManager(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_requestManager(std::move(requestManager))
{
}

// Defined here because deleting the request manager needs its complete type, which the header only
// forward-declares.
ProfileRequestManager::~ProfileRequestManager() = default;

Corvane::OVRequestStatus ProfileRequestManager::getProfileFields(std::vector<ProfileField> &fields) const
{
    fields.clear();
    std::string body;
    const Corvane::OVRequestStatus status = m_requestManager->performGetRequest(sapiProfileFieldsUrl, body);
    if (status != Corvane::Success)
        return status;

    // The wrapper holds either the fields or a server error, so isError must be asked before
    // getResponse is used.
    ResponseWrapper<GetProfileFieldsResponse> response;
    if (!response.fromJson(body))
        return Corvane::InvalidResponse;
    if (response.isError()) {
        const ErrorResponse &error = response.getErrorResponse();
        LOG(ERROR) << "Error while getting profile fields: " << error.getErrorCode() << " - "
                   << error.getErrorMessage();
        return Corvane::GenericError;
    }
    LOG(INFO) << "Profile fields check completed";
    fields = response.getResponse().getProfileFields();
    return Corvane::Success;
}

} // namespace Sapi
