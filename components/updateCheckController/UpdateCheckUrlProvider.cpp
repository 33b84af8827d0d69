#include "components/updateCheckController/UpdateCheckUrlProvider.h"

#include "common/client/ClientConfig.h"

UpdateCheckUrlProvider::UpdateCheckUrlProvider(const ClientConfig *config)
{
    if (!config)
        return;
    m_serverUrl = config->getSyncURL();
    m_clientType = config->getClientType();
    // Composed as the server expects it: nothing escaped, no separator added.
    m_checkUrl = m_serverUrl + "/sapi/profile/client?action=get-update-info&component=" + m_clientType;
}
