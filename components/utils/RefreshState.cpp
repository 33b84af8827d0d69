/*
 * Stores the flag before it emits, so a directly connected slot already reads the new value.
 */
#include "components/utils/RefreshState.h"

RefreshState::RefreshState(bool running, QObject *parent)
    : QObject(parent)
    , m_running(running)
{
}

void RefreshState::setRefreshRunning(bool running)
{
    m_running = running;
    if (running)
        emit refreshStarted();
    else
        emit refreshCompleted();
}
