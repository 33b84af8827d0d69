#include "core/engine/CancelRefreshHandler.h"

#include "common/client/ClientConfig.h"
#include "qt/http/RequestHandler.h"

#include <easylogging++.h>

CancelRefreshHandler::CancelRefreshHandler(ClientConfig *config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

void CancelRefreshHandler::cancelRefresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A request reaches a waiting or starting engine by two ways at once.
    if (!m_config || m_config->isToAbort())
        return;
    LOG(INFO) << "Cancel request received: setting sync process abort flag";
    m_config->setToAbort();
    // The request the refresh waits for ends now, and none goes out after it: the refresh ends as
    // cancelled whatever the server does.
    Corvane::RequestHandler::shutDown();
    emit cancelled();
}
