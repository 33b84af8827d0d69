/*
 * Fetches the features with one GET and turns the outcome into a status: a failed request passes
 * on its own, an unreadable body gives InvalidResponse, a server error document GenericError.
 */
#include "sapi/feature/FeatureRequestManager.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "sapi/base/ResponseWrapper.h"
#include "sapi/feature/GetFeatureResponse.h"

#include <easylogging++.h>

namespace Sapi {

FeatureRequestManager::FeatureRequestManager(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_requestManager(std::move(requestManager))
{
}

FeatureRequestManager::~FeatureRequestManager() = default;

Corvane::OVRequestStatus FeatureRequestManager::getFeatures(std::vector<Feature> &features)
{
    // Cleared first, so a failing return leaves an empty list, not the features of an earlier
    // call.
    features.clear();
    std::string body;
    const Corvane::OVRequestStatus status = m_requestManager->performGetRequest("/sapi/features", body);
    if (status != Corvane::Success)
        return status;
    ResponseWrapper<GetFeatureResponse> response;
    if (!response.fromJson(body))
        return Corvane::InvalidResponse;
    // An error document also makes fromJson return true, so this must be checked before the
    // features are taken.
    if (response.isError()) {
        const ErrorResponse &error = response.getErrorResponse();
        LOG(ERROR) << "Error while getting features: " << error.getErrorCode() << " - " << error.getErrorMessage();
        return Corvane::GenericError;
    }
    LOG(INFO) << "Feature check completed : " << body;
    features = response.getResponse().getFeatues();
    return Corvane::Success;
}

} // namespace Sapi
