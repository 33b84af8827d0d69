#include "widgets/trayicon/ClientTrayIcon.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"

#include <easylogging++.h>

#include <QColor>
#include <QDesktopServices>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace {

const char *stateWords[] = {"logged out", "online", "offline", "warning", "syncing", "drive unavailable",
                            "online with sync disabled", "offline with sync disabled", "grace period"};

QIcon plainIcon(const BrandingInterface &brand)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(brand.getMainColor()));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    return QIcon(pixmap);
}

} // namespace

ClientTrayIcon::ClientTrayIcon(const BrandingInterface *brand, ClientConfig &config, QObject *parent)
    : QSystemTrayIcon(parent)
    , m_brand(brand)
{
    setIcon(plainIcon(*brand));
    setToolTip(brand->getAppName());
    auto *menu = new QMenu();
    menu->addAction(tr("Refresh"), this, &ClientTrayIcon::startRefreshAction);
    menu->addAction(tr("Cancel refresh"), this, &ClientTrayIcon::cancelRefreshAction);
    menu->addAction(tr("Disable sync"), this, &ClientTrayIcon::disableSyncAction);
    menu->addAction(tr("Enable sync"), this, &ClientTrayIcon::enableSyncAction);
    menu->addAction(tr("Quit"), this, &ClientTrayIcon::quitAction);
    setContextMenu(menu);
    // Shown from the start, also while logged out: until the login dialog exists the icon is the
    // only sign that the program runs.
    show();
    connect(this, &ClientTrayIcon::openVirtualDrive, this, [&config] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(config.getRootFolderPath())));
    });
}

ClientTrayIcon::~ClientTrayIcon()
{
    delete contextMenu();
}

void ClientTrayIcon::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    LOG(INFO) << "Tray icon state changed to " << (state >= 0 && state <= GracePeriod ? stateWords[state] : "?");
    setToolTip(m_brand->getAppName() + "\n" + QString::fromUtf8(stateWords[m_state]));
}
