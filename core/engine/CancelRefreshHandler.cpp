#include "core/engine/CancelRefreshHandler.h"

#include "common/client/ClientConfig.h"

#include <easylogging++.h>

CancelRefreshHandler::CancelRefreshHandler(ClientConfig *config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

void CancelRefreshHandler::cancelRefresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_config)
        return;
    LOG(INFO) << "Cancel request received: setting sync process abort flag";
    m_config->setToAbort();
}
