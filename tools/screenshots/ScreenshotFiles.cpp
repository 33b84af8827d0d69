/*
 * Helpers shared by the screenshot sources: one waits with the event loop running, the other
 * writes a picture and reports it.
 */
#include "tools/screenshots/ScreenshotFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool savePicture(const QImage &picture, const QString &folder, const QString &name)
{
    const QString path = folder + "/" + name + ".png";
    const bool saved = picture.save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}
