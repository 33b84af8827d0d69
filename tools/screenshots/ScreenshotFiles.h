#pragma once

#include <QImage>
#include <QString>

#include <functional>

// Runs the event loop until the condition holds or the time is up; true when it holds.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// Saves the picture as NAME.png in the folder and says on the standard output whether it did.
bool savePicture(const QImage &picture, const QString &folder, const QString &name);
