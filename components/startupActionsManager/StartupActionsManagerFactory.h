/*
 * Creates the start-up actions manager; destroying the result also needs the full
 * StartupActionsManager type.
 */
#pragma once

#include <memory>

class BrandingInterface;
class StartupActionsManager;

class StartupActionsManagerFactory
{
public:
    static std::unique_ptr<StartupActionsManager> getStartupActionsManager(BrandingInterface *brand);
};
