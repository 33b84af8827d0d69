#pragma once

class BrandingInterface;
class ClientConfig;

// The platform's actions at start-up (self-install and upgrade runs) and after the first login
// (start at login, the file-manager extension).
class StartupActionsManager
{
public:
    explicit StartupActionsManager(BrandingInterface *brand)
        : m_brand(brand)
    {
    }
    virtual ~StartupActionsManager() = default;

    // May end the process itself (an install or upgrade run); false when nothing could be done.
    virtual bool performStartupActions(int argc, char **argv) = 0;
    // True when the file-manager extension was loaded.
    virtual bool completeStartupAction(ClientConfig &config) = 0;

protected:
    BrandingInterface *m_brand;
};
