/*
 * Shows one item as a row and keeps its thumbnail file up to date. The constructor derives the
 * file paths from the guid, builds the widgets and shows the stored thumbnail or a file-type
 * picture. A missing thumbnail is fetched on a pool thread into a temporary file, renamed into
 * place and announced by setThumbnail, which brings loadThumb back to the row's own thread.
 * setProgress and setResult switch the lower line between bar and text. The destructor raises
 * m_closing and waits for the download, because the worker uses the row's members.
 */
#include "widgets/historyWidget/HistoryWidget.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/OVRequestStatus.h"
#include "common/utils/FileSystem.h"
#include "components/utils/DateTimeFormatter.h"
#include "components/utils/LocalizableStrings.h"
#include "widgets/historyWidget/FileManagerReveal.h"

#include <easylogging++.h>

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cstdio>
#include <mutex>
#include <sstream>

namespace {

const int iconSide = 46;
const int maxInfoWidth = 270;

// The shorter side becomes 46 and the longer one may exceed it: a 100x200 picture turns into
// 46x92, and the fixed 46x46 label shows only a part of it.
QPixmap scaled(const QPixmap &pixmap)
{
    return pixmap.scaled(iconSide, iconSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

} // namespace

// An empty result is what the rest of the class tests before it downloads, loads or deletes
// anything. With the folder "/t", the guid "abc" gives "/t/abc", while "a/b" gives an empty
// string.
QString HistoryWidget::thumbnailPath(const QString &thumbFolder, const std::string &guid)
{
    if (guid.empty() || guid == "." || guid == ".." || guid.find('/') != std::string::npos
        || guid.find('\0') != std::string::npos)
        return QString();
    return thumbFolder + "/" + QString::fromStdString(guid);
}

HistoryWidget::HistoryWidget(const std::string &name, const std::string &guid, const BrandingInterface *brand,
                             ClientConfig &config, QWidget *parent)
    : QFrame(parent)
    , m_name(QString::fromStdString(name))
    , m_guid(guid)
    , m_brand(brand)
    , m_config(config)
{
    // Both paths are set only in this constructor. The download thread reads them without a lock,
    // so they must not change later.
    m_thumbPath = thumbnailPath(QString::fromStdString(m_config.getThumbFolder()), m_guid);
    if (m_thumbPath.isEmpty())
        LOG(WARNING) << "No thumbnail for an item whose guid cannot name a file";
    else
        m_tmpThumbPath = m_thumbPath + "_tmp";
    buildForm();
    // Applies the style before the name is measured and the height is fixed below, as both depend
    // on the font.
    ensurePolished();

    m_fileIconLabel->setFixedSize(iconSide, iconSide);
    m_getLinkButton->setIcon(QIcon(m_brand ? m_brand->getGetLinkButtonPicture() : QString()));
    m_getLinkButton->setIconSize(QSize(24, 24));
    m_getLinkButton->setFixedSize(24, 24);
    m_getLinkButton->setToolTip(QObject::tr(LocalizableStrings::TRAY_GETLINK_ACTION));
    connect(m_getLinkButton, &QPushButton::clicked, this, [this] { emit showGetLinkDialog(m_filePath); });
    m_getLinkButton->hide();
    setFilenameLabel(m_name);
    setMouseTracking(true);
    // The icon column alone asks for 10 + 46 + 10 = 66 pixels with the margins from buildForm.
    setFixedHeight(sizeHint().height());
    loadThumb();
    // The signal is emitted on the download thread, while pixmaps and labels belong to the GUI
    // thread; the queued connection makes the change of thread.
    connect(this, &HistoryWidget::setThumbnail, this, &HistoryWidget::loadThumb, Qt::QueuedConnection);
}

HistoryWidget::~HistoryWidget()
{
    // A download not begun yet is run by the wait on this thread: it must then do nothing, as a
    // request would spin an event loop inside this destructor.
    m_closing = true;
    // Blocks until a running download has returned. After that nothing writes the files handled
    // below, and the members can be destroyed.
    m_watcher.waitForFinished();
    if (m_thumbPath.isEmpty())
        return;
    // The thumbnail stays on disk for later rows unless removeThumbnailOnDelete was called; the
    // temporary file goes in either case.
    if (m_removeThumbnail && QFileInfo::exists(m_thumbPath) && !QFile::remove(m_thumbPath))
        LOG(ERROR) << "Unable to delete thumbnail " << m_thumbPath.toStdString();
    if (QFileInfo::exists(m_tmpThumbPath) && !QFile::remove(m_tmpThumbPath))
        LOG(WARNING) << "Unable to delete tmp thumbnail " << m_tmpThumbPath.toStdString();
}

// Must run before anything that touches the labels, whose pointers are null until then. Each
// widget gets a parent, so Qt deletes them along with the row.
void HistoryWidget::buildForm()
{
    setObjectName("HistoryWidget");
    setWindowTitle("Frame");
    resize(352, 66);
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *iconWidget = new QWidget(this);
    iconWidget->setObjectName("m_fileIconWidget");
    auto *iconLayout = new QHBoxLayout(iconWidget);
    iconLayout->setContentsMargins(10, 10, 10, 10);
    m_fileIconLabel = new QLabel(iconWidget);
    m_fileIconLabel->setObjectName("m_fileIconLabel");
    m_fileIconLabel->setAlignment(Qt::AlignCenter);
    iconLayout->addWidget(m_fileIconLabel);
    outer->addWidget(iconWidget);

    m_fileInfoWidget = new QWidget(this);
    m_fileInfoWidget->setObjectName("m_fileInfoWidget");
    // The same limit that setFilenameLabel shortens names to.
    m_fileInfoWidget->setMaximumWidth(maxInfoWidth);
    auto *infoLayout = new QVBoxLayout(m_fileInfoWidget);
    infoLayout->setSpacing(0);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    m_filenameLabel = new QLabel("filename", m_fileInfoWidget);
    m_filenameLabel->setObjectName("m_filenameLabel");
    m_transferProgressBar = new QProgressBar(m_fileInfoWidget);
    m_transferProgressBar->setObjectName("m_transferProgressBar");
    m_transferProgressBar->setTextVisible(false);
    m_lastModLabel = new QLabel("last modified", m_fileInfoWidget);
    m_lastModLabel->setObjectName("m_lastModLabel");
    infoLayout->addWidget(m_filenameLabel);
    infoLayout->addWidget(m_transferProgressBar);
    infoLayout->addWidget(m_lastModLabel);
    outer->addWidget(m_fileInfoWidget, 0, Qt::AlignVCenter);
    outer->addStretch(1);

    auto *buttonsWidget = new QWidget(this);
    buttonsWidget->setObjectName("m_buttonsWidget");
    auto *buttonsLayout = new QHBoxLayout(buttonsWidget);
    buttonsLayout->setContentsMargins(10, 10, 10, 10);
    m_getLinkButton = new QPushButton(buttonsWidget);
    m_getLinkButton->setObjectName("m_getLinkButton");
    m_getLinkButton->setStyleSheet("border: none");
    buttonsLayout->addWidget(m_getLinkButton);
    outer->addWidget(buttonsWidget);
}

// A row reacts to clicks only once it has a path here. m_name is left alone, so the file-type
// picture still follows the name given to the constructor.
void HistoryWidget::setFilepath(const std::string &path)
{
    m_filePath = QString::fromStdString(path);
    setFilenameLabel(QFileInfo(m_filePath).fileName());
    m_filenameLabel->setToolTip(m_filePath);
}

// Cuts a name wider than 270 pixels at its end. If "..." takes 12 pixels, 258 remain: a name of
// 100 characters, 10 pixels each, is halved once to 50, as 25 would already fit, then loses single
// characters until 25 are left.
void HistoryWidget::setFilenameLabel(const QString &name)
{
    const QFontMetrics metrics(m_filenameLabel->font());
    if (metrics.horizontalAdvance(name) <= maxInfoWidth) {
        m_filenameLabel->setText(name);
        return;
    }
    const int room = maxInfoWidth - metrics.horizontalAdvance("...");
    QString text = name;
    // Halving first keeps long names from costing one measurement per character.
    while (text.size() > 1 && metrics.horizontalAdvance(text.left(text.size() / 2)) > room)
        text.truncate(text.size() / 2);
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > room)
        text.chop(1);
    m_filenameLabel->setText(text + "...");
}

// Scanning, NotValidated and Infected return early and leave the link permission and the time as
// they were; the other results store both.
void HistoryWidget::setResult(Corvane::HistoryEvent::Result result, int64_t timestamp, bool linkAllowed,
                              bool uploaded)
{
    // setProgress hides this label, so a result has to bring it back.
    m_lastModLabel->show();
    if (result == Corvane::HistoryEvent::Scanning || result == Corvane::HistoryEvent::NotValidated) {
        setValidatingItem();
        return;
    }
    if (result == Corvane::HistoryEvent::Infected) {
        m_lastModLabel->setText(QObject::tr(LocalizableStrings::ANTIVIRUS_VIRUS_DETECTED));
        m_lastModLabel->setStyleSheet("QLabel { color : red; }");
        m_transferProgressBar->hide();
        return;
    }
    m_linkAllowed = linkAllowed;
    // The time arrives in seconds and Qt expects milliseconds: 60 becomes 60000, one minute after
    // the epoch.
    m_timestamp = QDateTime::fromMSecsSinceEpoch(timestamp * 1000);
    if (uploaded) {
        setValidatingItem();
        // A fresh upload shows the validating state for half a second first. With the row as
        // context object, the call is dropped if the row is deleted before then.
        QTimer::singleShot(500, this, &HistoryWidget::updateLastModLabel);
    } else {
        updateLastModLabel();
    }
}

void HistoryWidget::setValidatingItem()
{
    m_lastModLabel->setText(QObject::tr(LocalizableStrings::VALIDATING_ITEM));
    // An empty range turns the bar into a busy indicator; setProgress restores 0 to 100.
    m_transferProgressBar->setRange(0, 0);
}

// Until setResult has stored a time, m_timestamp is invalid and the label keeps its text; the bar
// is hidden either way.
void HistoryWidget::updateLastModLabel()
{
    m_transferProgressBar->hide();
    if (m_timestamp.isValid())
        m_lastModLabel->setText(DateTimeFormatter().getUpdatedTime(m_timestamp));
}

void HistoryWidget::setProgress(int percent)
{
    m_lastModLabel->hide();
    m_transferProgressBar->setRange(0, 100);
    m_transferProgressBar->show();
    m_transferProgressBar->setValue(percent);
}

// Shows at once what is on disk. If a download was started, its signal calls loadThumb again when
// the picture has arrived.
void HistoryWidget::updateThumbnail()
{
    if (!m_thumbPath.isEmpty() && !QFileInfo::exists(m_thumbPath))
        reloadThumbnail();
    loadThumb();
}

// Allows one download per row at a time, so two never write the same temporary file. Unlike
// updateThumbnail, it fetches even when a thumbnail exists.
void HistoryWidget::reloadThumbnail()
{
    if (m_thumbPath.isEmpty() || m_watcher.isRunning())
        return;
    m_watcher.setFuture(QtConcurrent::run([this] { downloadThumbFromServer(); }));
}

namespace {

// Every row's download runs on the one configuration, which a request may write (the session
// keys): one download at a time.
std::mutex &thumbnailDownloads()
{
    static std::mutex downloads;
    return downloads;
}

} // namespace

// Runs on a pool thread, so it must not touch widgets; its one message to the row is the queued
// signal.
void HistoryWidget::downloadThumbFromServer()
{
    if (m_closing)
        return;
    const std::lock_guard<std::mutex> lock(thumbnailDownloads());
    // The row may have closed while this waited for another row's download.
    if (m_closing)
        return;
    const std::string tmpPath = m_tmpThumbPath.toStdString();
    Corvane::FileSystem::unlinkFile(tmpPath);
    Corvane::OVRequestStatus status;
    {
        Corvane::FileOutputStream stream(tmpPath);
        Corvane::OVMediaRequestManager requestManager(&m_config);
        status = requestManager.downloadThumbail(m_guid, &stream);
        // A failed close may mean lost data, so a success becomes an error and the file is not
        // renamed into place. An earlier error is kept as it is.
        if (stream.close() < 0 && status == Corvane::Success)
            status = Corvane::InternalError;
    }
    if (status == Corvane::Success || status == Corvane::NotFound) {
        // Renamed over the old one: a reader never sees half a file, and a failure keeps the old.
        if (std::rename(tmpPath.c_str(), m_thumbPath.toStdString().c_str()) != 0) {
            LOG(ERROR) << "Unable to store thumb for item " << m_guid;
            return;
        }
        // A file without a picture says that the server has none: it is not asked again.
        if (status == Corvane::Success)
            emit setThumbnail();
        return;
    }
    std::ostringstream name;
    name << status;
    LOG(ERROR) << "Unable to download thumb for item " << m_guid << ": error " << name.str();
}

// A stored file that holds no picture fails to load and falls through to the file-type picture.
// The suffix is lowered first, so "Photo.JPG" asks the brand for "jpg".
void HistoryWidget::loadThumb()
{
    QPixmap pixmap;
    if (!m_thumbPath.isEmpty() && pixmap.load(m_thumbPath)) {
        m_fileIconLabel->setPixmap(scaled(pixmap));
        m_fileIconLabel->setFrameShape(QFrame::NoFrame);
        return;
    }
    const QString suffix = QFileInfo(m_name).suffix().toLower();
    pixmap.load(m_brand ? m_brand->getFileTypePicture(suffix) : QString());
    m_fileIconLabel->setPixmap(pixmap.isNull() ? QPixmap() : scaled(pixmap));
    m_fileIconLabel->setFrameShape(QFrame::StyledPanel);
}

// The D-Bus lookup can block, so it runs on a pool thread. The lambda copies the path and the
// brand pointer instead of using the row, which may be deleted meanwhile; the brand object has to
// outlive the call.
void HistoryWidget::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    if (m_filePath.isEmpty())
        return;
    const QString path = m_filePath;
    const BrandingInterface *brand = m_brand;
    QtConcurrent::run([path, brand] { showInFileManager(path, brand); });
}

// Qt does not re-evaluate style sheet rules when a dynamic property changes; polishing again makes
// rules on "hovered" take effect.
void HistoryWidget::setHovered(bool hovered)
{
    setProperty("hovered", hovered);
    style()->unpolish(this);
    style()->polish(this);
}

void HistoryWidget::enterEvent(QEvent *event)
{
    // False until setResult has stored a permission, so rows still in transfer offer no link
    // button.
    if (m_linkAllowed)
        m_getLinkButton->show();
    setHovered(true);
    QFrame::enterEvent(event);
}

void HistoryWidget::leaveEvent(QEvent *event)
{
    m_getLinkButton->hide();
    setHovered(false);
    QFrame::leaveEvent(event);
}
