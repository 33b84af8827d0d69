#pragma once

#include "components/startupActionsManager/StartupActionsManager.h"

// Start-up actions on Linux: start at login through the XDG autostart file. There is no
// file-manager extension to install yet.
class LinuxStartupActionsManager : public StartupActionsManager
{
public:
    using StartupActionsManager::StartupActionsManager;

    bool performStartupActions(int argc, char **argv) override;
    bool completeStartupAction(ClientConfig &config) override;
};
