#pragma once

#include "common/event/HistoryEvent.h"

#include <QDateTime>
#include <QFrame>
#include <QFutureWatcher>
#include <QString>

#include <atomic>
#include <string>

class BrandingInterface;
class ClientConfig;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// One row of the tray panel: a recent item or an item in transfer. Shows a thumbnail (fetched
// once per item into the user's thumbnail folder) or the brand's file-type picture, the name,
// and a progress bar or the time and state line; a click reveals the item in the file manager.
class HistoryWidget : public QFrame
{
    Q_OBJECT

public:
    // name: the item's path for a recent row, its name for a transfer row.
    HistoryWidget(const std::string &name, const std::string &guid, const BrandingInterface *brand,
                  ClientConfig &config, QWidget *parent = nullptr);
    ~HistoryWidget() override;

    void setFilepath(const std::string &path);
    void setResult(Corvane::HistoryEvent::Result result, int64_t timestamp, bool linkAllowed, bool uploaded);
    void setValidatingItem();
    void setProgress(int percent);
    std::string getGuid() const { return m_guid; }
    void removeThumbnailOnDelete() { m_removeThumbnail = true; }
    void reloadThumbnail();
    void setFilenameLabel(const QString &name);

    // The thumbnail file of an item, or empty when the guid cannot name a file in the thumbnail
    // folder on its own (empty, ".", "..", or holding "/" or NUL): the guid comes from the server.
    static QString thumbnailPath(const QString &thumbFolder, const std::string &guid);

    QString filePath() const { return m_filePath; }
    QString thumbnailFile() const { return m_thumbPath; }
    bool isDownloadingThumbnail() const { return m_watcher.isRunning(); }

signals:
    void showGetLinkDialog(const QString &path);
    void setThumbnail();

public slots:
    void updateLastModLabel();
    void updateThumbnail();
    void loadThumb();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildForm();
    void downloadThumbFromServer();
    void setHovered(bool hovered);

    QLabel *m_fileIconLabel = nullptr;
    QWidget *m_fileInfoWidget = nullptr;
    QLabel *m_filenameLabel = nullptr;
    QProgressBar *m_transferProgressBar = nullptr;
    QLabel *m_lastModLabel = nullptr;
    QPushButton *m_getLinkButton = nullptr;

    QString m_name;
    QString m_filePath;
    std::string m_guid;
    QFutureWatcher<void> m_watcher;
    std::atomic<bool> m_closing{false};
    const BrandingInterface *m_brand;
    bool m_linkAllowed = false;
    QDateTime m_timestamp;
    ClientConfig &m_config;
    QString m_thumbPath;
    QString m_tmpThumbPath;
    bool m_removeThumbnail = false;
};
