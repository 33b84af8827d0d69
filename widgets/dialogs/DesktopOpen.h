#pragma once

#include <QString>

class BrandingInterface;

// Opens a local folder with the desktop's handler (the file manager). When no handler can be
// started, the user is told where the folder is instead of nothing happening. Main thread only.
bool openFolderOnDesktop(const QString &folder, const BrandingInterface *brand);
