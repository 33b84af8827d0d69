/*
 * Makes the Linux implementation the one start-up actions manager and passes its ownership to the
 * caller.
 */
#include "components/startupActionsManager/StartupActionsManagerFactory.h"

#include "components/startupActionsManager/LinuxStartupActionsManager.h"

std::unique_ptr<StartupActionsManager> StartupActionsManagerFactory::getStartupActionsManager(BrandingInterface *brand)
{
    return std::make_unique<LinuxStartupActionsManager>(brand);
}
