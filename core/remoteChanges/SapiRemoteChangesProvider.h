#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "core/remoteChanges/RemoteChangesProviderInterface.h"

#include <memory>
#include <string>
#include <vector>

class ClientConfig;

namespace Corvane {
class OVMediaRequestManager;
}

// Asks the server's change feed which sources changed since the last sync, re-checks the
// subscription, and brings changed folder links into the item cache.
class SapiRemoteChangesProvider : public RemoteChangesProviderInterface
{
public:
    SapiRemoteChangesProvider(ClientConfig &config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                              std::vector<std::string> fileSystemSources, std::string contactSource);
    ~SapiRemoteChangesProvider() override;

    RemoteChangesRequestStatusInfo getChanges() override;
    // The account part of the check; false when the check must end here.
    virtual bool updateSubscriptionInfo(RemoteChangesRequestStatusInfo &info);
    void processSourcesWithChanges(const std::vector<std::string> &sources, int64_t responseTime,
                                   RemoteChangesRequestStatusInfo &info);
    // Appends the local paths of the folders whose link it updated.
    void processFolderLinksUpdates(std::vector<std::string> &paths);

    static int32_t convertToRemoteChangesRequest(Corvane::OVRequestStatus status);

private:
    ClientConfig &m_config;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    std::vector<std::string> m_fileSystemSources;
    std::string m_contactSource;
};
