#pragma once

#include "app/common/BrandingInterface.h"

#include <string>

// Every folder and inter-process name both programs derive from the brand. Nothing is cached:
// each call reads the brand again. Results are UTF-8.
class AppConfig
{
public:
    // Home + "/.config/<organisation>/<application>/", created when missing; empty without brand.
    static std::string getConfigFolder(const BrandingInterface *brand);
    // The configuration folder + "logs/", created when missing; empty without brand.
    static std::string getLogsFolder(const BrandingInterface *brand);
    // "<organisation>/<application>": where the configuration tree keeps its nodes.
    static std::string getAppContext(const BrandingInterface *brand);
    static std::string getDefaultRootFolderPath(const BrandingInterface &brand);
    // The brand's authentication type when it is a known one, else the default type.
    static std::string getAuthType(const BrandingInterface *brand);

    // The tray application's single-instance service; the engine appends "-sync".
    static std::string getSingleApplicationServiceName(const BrandingInterface &brand);
    // The engine-to-tray progress socket.
    static std::string getSyncNotificationServiceName(const BrandingInterface &brand);
    static std::string getSyncTagServiceName(const BrandingInterface &brand);
    static std::string getToolsActionServiceName(const BrandingInterface &brand);
    static std::string getContactNotificationServiceName(const BrandingInterface &brand);
    // Where the file-manager extension hears that a badge may have changed.
    static std::string getSyncTagNotificationServiceName(const BrandingInterface &brand);

    // The private folder of the brand's local sockets ("<organisation>-<ascii name>" in the
    // runtime folder, else in the configuration folder), created; empty when none can be made.
    static std::string getLocalSocketFolder(const BrandingInterface &brand);
};
