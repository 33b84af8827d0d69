#pragma once

#include <QString>

class BrandingInterface;
class ClientConfig;

// Windows as the desktop shows them, with the window manager's frames and what stands beside
// them: the sharing windows with their busy boxes while the server is slow, and the list of items
// not synced. Needs a real display with a window manager (scripts/screenshots gives one).
bool saveDesktopScreenshots(const BrandingInterface *brand, ClientConfig &config, const QString &folder);
