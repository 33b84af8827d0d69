#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "sapi/feature/Feature.h"

#include <memory>
#include <vector>

namespace Corvane {
class OVMediaRequestManager;
}

namespace Sapi {

// Asks the server for the account's feature switches.
class FeatureRequestManager
{
public:
    explicit FeatureRequestManager(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    virtual ~FeatureRequestManager();

    // Blocks until the server answered.
    Corvane::OVRequestStatus getFeatures(std::vector<Feature> &features);

private:
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};

} // namespace Sapi
