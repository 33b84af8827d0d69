/*
 * Fills a tray panel with sample history, a quota and a transfer, and saves it along with the
 * panel's other states, the state icons and the about box. A test server provides the picture
 * behind one thumbnail; without it the panel is still taken, with a plain file picture in that
 * row. The first panel is filled directly, while a second one, owned by a tray icon, is driven
 * through the notify controller, so its status lines come from the application's own code. Widgets
 * are rendered by themselves, so no window frames appear.
 */
#include "tools/screenshots/TrayScreenshots.h"
#include "tools/screenshots/ScreenshotFiles.h"

#include "app/common/BrandingInterface.h"
#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/utils/DateTimeFormatter.h"
#include "components/utils/TransferingItems.h"
#include "tools/testserver/TestServer.h"
#include "widgets/dialogs/AboutDialog.h"
#include "widgets/historyWidget/HistoryWidget.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/trayicon/NotSyncedItemsDialog.h"
#include "widgets/trayicon/TrayWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QThread>

#include <cstdio>

namespace {

// Renders the widget itself and not the screen, so it works on the offscreen platform as well.
bool grab(QWidget &window, const QString &folder, const QString &name)
{
    return savePicture(window.grab().toImage(), folder, name);
}

// A small holiday picture, for a thumbnail that looks like one.
std::string holidayPicture()
{
    // A new QImage holds undefined pixels. The two fills below cover all of it: 70 rows of sky and
    // 50 of sea make the 120.
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, QColor("#5aa9f0"));
    sky.setColorAt(1, QColor("#cfe8fb"));
    painter.fillRect(0, 0, 160, 70, sky);
    painter.fillRect(0, 70, 160, 50, QColor("#1c6fb8"));
    painter.setBrush(QColor("#ffd23f"));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(118, 32), 16, 16);
    painter.setBrush(QColor("#f2d49b"));
    painter.drawRect(0, 100, 160, 20);
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The encoder writes into the byte array through this buffer, which has to be open for
    // writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Makes one history row. The time is five minutes back, to agree with the panel's last update
// text, which is set to the same distance.
Corvane::HistoryEvent event(const std::string &guid, const std::string &path, Corvane::HistoryEvent::Operation operation,
                            Corvane::HistoryEvent::Result result)
{
    Corvane::HistoryEvent e(guid, path, operation);
    e.setResult(result);
    e.setTimestamp(QDateTime::currentSecsSinceEpoch() - 300);
    return e;
}

} // namespace

bool saveTrayScreenshots(const BrandingInterface *brand, ClientConfig &config, const QString &folder)
{
    bool ok = true;
    testserver::TestServer server;
    // Also the key by which the row is looked up later, so it needs a value even when the server
    // doesn't start.
    std::string thumbnailGuid = "no-server";
    if (server.start()) {
        const qint64 root = server.addAccount("alice", "secret");
        // The server's id for the picture becomes the guid of the history row, which is how the
        // row's thumbnail request finds the file.
        thumbnailGuid = std::to_string(
            server.state().createFile("alice", root, "Holidays.png", holidayPicture(), 0, "picture").id);
        config.setSyncURL(server.baseUrl());
        Corvane::UserCredentials credentials;
        credentials.username = "alice";
        credentials.password = "secret";
        long serverTime = 0;
        Corvane::OVMediaRequestManager manager(&config);
        if (manager.login(credentials, &serverTime) != Corvane::Success)
            std::fprintf(stderr, "screenshots: no login at the test server: the thumbnail stays a file picture\n");
    }

    const std::string root = QDir::homePath().toStdString() + "/Test App";
    TrayWidget panel(brand, config);
    panel.setLastUpdateText(
        DateTimeFormatter().getLastUpdateTime(QDateTime::currentDateTime().addSecs(-300)));
    // The two sizes are bytes: 3435973837 is 3.2 GiB and 10737418240 is 10 GiB.
    panel.setQuota(NotifyControllerUtils::formatQuotaString(3435973837, 10737418240, false), true, 64, 50, false);
    panel.addHistoryEntries({
        event(thumbnailGuid, root + "/Photos/Holidays.png", Corvane::HistoryEvent::LocalAdd,
              Corvane::HistoryEvent::Succeeded),
        event("9002", root + "/Presentation.odp", Corvane::HistoryEvent::RemoteAdd, Corvane::HistoryEvent::Scanning),
        event("9001", root + "/Downloads/invoice.pdf", Corvane::HistoryEvent::RemoteAdd,
              Corvane::HistoryEvent::Infected),
    });
    TransferingItems transfers;
    transfers.addItem("9003", "Summer video.mp4");
    // The total and the part done give the row its progress: 400 of 1000 is 40 %.
    transfers.setItemTotalSize("9003", 1000);
    transfers.setItemTransferedSize("9003", 400);
    panel.addTransferingItems(transfers);
    panel.show();

    // The thumbnail arrives from a pool thread.
    if (HistoryWidget *row = panel.historyRow(thumbnailGuid)) {
        // Waits until the download is over and its file has content; a file that doesn't exist yet
        // counts as size 0. After ten seconds the panel is taken as it is, so a missing thumbnail
        // doesn't fail the run.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && (row->isDownloadingThumbnail() || QFileInfo(row->thumbnailFile()).size() == 0)) {
            QApplication::processEvents();
            // A short sleep keeps the loop from using a whole processor while the pool thread
            // works.
            QThread::msleep(10);
        }
    }
    // Handling one event can post others, such as a new layout and then a repaint, so several
    // rounds are run before the picture.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    ok = grab(panel, folder, "tray-panel") && ok;
    panel.hide();

    // The status line as the notify controller sets it: offline, and after a failed refresh.
    {
        // The icon has a panel of its own, apart from the one above. It is declared before the
        // controller that points to it, so it is destroyed after it.
        ClientTrayIcon icon(brand, config);
        std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&icon, brand, &config);
        TrayWidget *states = icon.panel();
        // Shows the panel in its present state, takes it and hides it again. Set the state through
        // the controller before the call.
        const auto shoot = [&](const QString &name) {
            states->show();
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            ok = grab(*states, folder, name) && ok;
            states->hide();
        };
        notify->setOnline();
        notify->updateQuota();
        notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
        // Ends the refresh just started with an error, which the status line then shows.
        notify->processSyncStatus(Corvane::SyncStatusEvent::ServerQuotaExceeded);
        shoot("tray-panel-error");

        // A refresh that left items out: the link to their list, and the list.
        notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
        // Comes after a new Start, so the items belong to this refresh and not to the failed one
        // before it.
        notify->sourceItemExcluded({{"itemName", "Shared"}, {"ID", "9101"}, {"excludedReason", "InvalidPermissions"},
                                    {"activityType", "MOD"}, {"isFolder", true}});
        notify->sourceItemExcluded({{"itemName", "notes/draft.txt"}, {"ID", "9102"}, {"excludedReason", "InvalidChar"},
                                    {"activityType", "ADD"}, {"isFolder", false}});
        notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
        shoot("tray-panel-not-synced");
        if (auto *link = states->findChild<QPushButton *>("m_notSyncedButton")) {
            // The panel is hidden by now, but click() works on a hidden button as long as it is
            // enabled.
            link->click();
            if (NotSyncedItemsDialog *list = states->notSyncedDialog()) {
                for (int i = 0; i < 10; ++i)
                    QApplication::processEvents();
                ok = grab(*list, folder, "not-synced-dialog") && ok;
                list->close();
            }
        }
        notify->setOffline();
        notify->updateQuota();
        shoot("tray-panel-offline");
        notify->setOnlineSyncDisabled();
        notify->updateQuota();
        shoot("tray-panel-sync-disabled");

        // The icon of each state, in the order of their numbers, on a light and a dark bar.
        QImage strip(8 * 40, 80, QImage::Format_ARGB32);
        // The strip has eight cells, each 40 wide, in two rows 40 high: this fill is the light
        // bar, and the rectangle below makes the lower half dark.
        strip.fill(QColor("#f0f0f0"));
        QPainter painter(&strip);
        painter.fillRect(0, 40, strip.width(), 40, QColor("#2b2b2b"));
        // The drawing takes the first state as number 1 and the numbers as running without gaps.
        // State 1 lands at x = 4 and state 8 at 284, where its 32 pixels end at 316, inside the
        // 320 of the strip. A further state needs a wider strip.
        for (int state = TrayNotifyableInterface::Online; state <= TrayNotifyableInterface::GracePeriod; ++state) {
            icon.setState(static_cast<TrayNotifyableInterface::TrayState>(state));
            // Read back from the icon after setState(), so the strip shows what the tray itself
            // would show.
            const QPixmap picture = icon.icon().pixmap(32, 32);
            painter.drawPixmap((state - 1) * 40 + 4, 4, picture);
            painter.drawPixmap((state - 1) * 40 + 4, 44, picture);
        }
        // The painter has to let go of the strip before it is saved.
        painter.end();
        ok = savePicture(strip, folder, "tray-icons") && ok;
    }

    AboutDialog about(brand);
    about.show();
    QApplication::processEvents();
    ok = grab(about, folder, "about-dialog") && ok;
    about.close();
    server.stop();
    return ok;
}
