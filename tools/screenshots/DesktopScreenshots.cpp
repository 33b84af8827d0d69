/*
 * Starts a loopback test server, logs a made-up account in to it, and takes pictures of real
 * windows from the screen. A window's request is stalled at the server, so that its busy box stays
 * up; a BusyShot, running from a timer while the window waits, takes the screen and then releases
 * the server. The list of items not synced needs no stall: the notify controller is fed a refresh
 * with excluded items, and the list is opened from the tray panel. A picture that fails clears the
 * result, but the ones after it are still tried.
 */
#include "tools/screenshots/DesktopScreenshots.h"
#include "tools/screenshots/ScreenshotFiles.h"

#include "app/common/BrandingInterface.h"
#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "components/notifycontroller/NotifyController.h"
#include "core/coreUtils/CoreUtils.h"
#include "tools/testserver/TestServer.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"
#include "widgets/sharingtools/SecureLinkDialog.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/trayicon/NotSyncedItemsDialog.h"
#include "widgets/trayicon/TrayWidget.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The part of the screen the windows take, with their frames and a margin.
bool saveScreen(const QList<QWidget *> &windows, const QString &folder, const QString &name)
{
    // The window manager frames and places a new window a moment after it is shown.
    for (QWidget *window : windows)
        waitUntil([window] { return window->frameGeometry() != window->geometry(); }, 3000);
    // The condition is the timer's own end, so this runs the event loop for about 300 ms, in which
    // the windows can finish painting. The 1000 ms limit is only a cap above it.
    const QDeadlineTimer settle(300);
    waitUntil([&] { return settle.hasExpired(); }, 1000);
    QRect area;
    for (QWidget *window : windows)
        area |= window->frameGeometry();
    // The margin can reach past the edge of the screen, so the area is cut to it: a frame that
    // starts at x = 5 would give -15, and the cut makes it 0.
    area = area.adjusted(-20, -20, 20, 20) & QGuiApplication::primaryScreen()->geometry();
    // Window id 0 means the whole screen, so the picture holds the frames and whatever stands
    // beside the windows, which QWidget::grab() would leave out.
    return savePicture(
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
        folder, name);
}

// While the window waits for the server, the screen is taken once its busy box shows; then the
// server answers.
class BusyShot
{
public:
    // The server and the window are held by reference and must outlive this object; the folder and
    // the name are copied into the handler. Create it before the call that makes the window wait,
    // since that call returns only when the wait is over.
    BusyShot(testserver::TestServer &server, QWidget &window, const QString &folder, const QString &name)
    {
        // The handler uses this object's members. The timer is one of them, so the connection ends
        // with the object and can't fire on a dead one.
        QObject::connect(&m_timer, &QTimer::timeout, [&server, &window, folder, name, this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<ProgressDialog *>(widget);
                // A progress dialog can exist before it is shown, or after it is closed; the next
                // tick looks again.
                if (!box || !box->isVisible())
                    continue;
                // Stopped first, because saveScreen() runs the event loop: a tick in there would
                // enter this handler again and take the picture twice.
                m_timer.stop();
                m_saved = saveScreen({&window, box}, folder, name);
                // Only once the picture is taken, as the box may close as soon as the request
                // ends.
                server.faults().interrupt();
                return;
            }
        });
        // The ticks come from the event loop that runs while the window waits for its request.
        m_timer.start(20);
    }
    // Stays false when no visible box was found, so a request that ended too early counts as a
    // failure too.
    bool saved() const { return m_saved; }

private:
    QTimer m_timer;
    bool m_saved = false;
};

} // namespace

bool saveDesktopScreenshots(const BrandingInterface *brand, ClientConfig &config, const QString &folder)
{
    testserver::TestServer server;
    if (!server.start()) {
        std::printf("FAILED the test server did not start\n");
        return false;
    }
    const qint64 root = server.addAccount("alice", "secret");
    const qint64 folderId = server.state().createFolder("alice", root, "Holidays").id;
    config.setSyncURL(server.baseUrl());
    Corvane::UserCredentials credentials;
    credentials.username = "alice";
    credentials.password = "secret";
    long serverTime = 0;
    if (Corvane::OVMediaRequestManager(&config).login(credentials, &serverTime) != Corvane::Success) {
        std::printf("FAILED no login at the test server\n");
        return false;
    }
    // Declared before the store, so the folder is removed only after the store that keeps its
    // databases there is destroyed.
    QTemporaryDir stores;
    const std::string storeFolder = stores.path().toStdString();
    Corvane::FileSystemStore store(
        std::make_unique<Corvane::OVFolderItemsStore>("folder_items", storeFolder + "/folder_items.db"),
        std::make_unique<Corvane::OVItemsStore>("media_items", storeFolder + "/media_items.db"));
    const QString holidays = QDir::homePath() + "/Test App/Holidays";
    QDir().mkpath(holidays);
    // Ties the local folder to the one made on the server: the guid is the server's id for it, as
    // text. The sharing windows below are given only the local path.
    Corvane::OVFolderItemInfo record;
    record.setLocalItemPath(holidays.toStdString());
    record.setGuid(std::to_string(folderId));
    record.setLinkId(-1);
    store.addFolder(&record);
    const auto utils = std::make_shared<KVX::CoreUtils>(&store);

    bool ok = true;
    const auto stall = [&](const char *path, const char *action) {
        // The BusyShot before may have left the server interrupted, so that is lifted before the
        // next stall is set. Call this before the action whose request is to hang.
        server.faults().resume();
        server.faults().stallNext({{path, action}, 1, 30});
    };
    {
        SecureLinkDialog dialog(holidays, utils, brand, &config, std::make_unique<Corvane::OVMediaRequestManager>(&config));
        dialog.show();
        stall("/sapi/link", "get");
        {
            // The inner block ends this shot, and its timer, before the one for saving is made;
            // two live shots would both react to the same box.
            BusyShot shot(server, dialog, folder, "desktop-secure-link-loading");
            dialog.loadLinkPermissions();
            ok = shot.saved() && ok;
        }
        stall("/sapi/link/folder", "save");
        BusyShot shot(server, dialog, folder, "desktop-secure-link-saving");
        // The button is found by its object name, which has to match the dialog's. click() returns
        // when the handler is done, so the shot's result can be read right after it.
        dialog.findChild<QPushButton *>("m_defaultButton")->click();
        ok = shot.saved() && ok;
    }
    {
        MakePrivateConfirmationDialog dialog(holidays, utils, brand, config,
                                             std::make_unique<Corvane::OVMediaRequestManager>(&config));
        dialog.show();
        stall("/sapi/link", "delete");
        BusyShot shot(server, dialog, folder, "desktop-make-private");
        dialog.findChild<QPushButton *>("m_defaultButton")->click();
        ok = shot.saved() && ok;
    }
    {
        ClientTrayIcon icon(brand, config);
        std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&icon, brand, &config);
        // The exclusions below are reported between this Start and the Success, as parts of one
        // refresh.
        notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
        int id = 9100;
        for (const auto &[name, reason] :
             {std::pair{"Shared", "InvalidPermissions"}, std::pair{"notes/draft:1.txt", "InvalidChar"},
              std::pair{"Photos/link to outside", "LinkOutsideRoot"}, std::pair{"Music", "LinkInPlace"},
              std::pair{"Downloads", "Link"}, std::pair{"Archive", "Unreadable"},
              std::pair{"Projects/2019/deep/export", "PathTooLong"}, std::pair{"Videos/capture.mkv", "StillBeingWritten"},
              std::pair{"code/.gitignore", "HiddenName"},
              std::pair{"a rather long name that this computer cannot hold, written by a camera that names every "
                        "picture after the whole of its settings, the place and the weather of the day.jpg",
                        "NameTooLong"}}) {
            // The id is raised before use, so the ten items get 9101 to 9110 and no two share one.
            notify->sourceItemExcluded({{"itemName", name}, {"ID", QString::number(++id)}, {"excludedReason", reason},
                                        {"activityType", "ADD"}, {"isFolder", false}});
        }
        notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
        TrayWidget *panel = icon.panel();
        panel->show();
        panel->findChild<QPushButton *>("m_notSyncedButton")->click();
        if (NotSyncedItemsDialog *list = panel->notSyncedDialog()) {
            // The save stands before "&& ok", so that it runs even when an earlier picture has
            // failed.
            ok = saveScreen({list}, folder, "desktop-not-synced") && ok;
            list->close();
        } else {
            std::printf("FAILED no list of items not synced\n");
            ok = false;
        }
    }
    server.stop();
    return ok;
}
