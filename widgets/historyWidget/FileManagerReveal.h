#pragma once

#include <QString>

class BrandingInterface;

// Shows the item in the desktop's file manager, selected: the freedesktop FileManager1 D-Bus
// service when there is one, else the item's parent folder opened with the default handler.
// Returns without waiting for the file manager. Without any file manager the user is told where
// the item is.
void showInFileManager(const QString &path, const BrandingInterface *brand = nullptr);
