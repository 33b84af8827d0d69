/*
 * Fills a centred column of labels from the brand and links to the website and the licensing
 * document. The constructor first creates the labels with placeholder texts and then replaces each
 * of them. The build line and the licence path come from static functions that depend only on
 * their argument, so they can be checked without a dialog.
 */
#include "widgets/dialogs/AboutDialog.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/LocalizableStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString licenseFileName = QStringLiteral("Licenses.html");

QLabel *centred(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

} // namespace

// The brand must not be null; it is read only during construction and not kept.
AboutDialog::AboutDialog(const BrandingInterface *brand, QWidget *parent)
    : RaiseDialog(parent)
{
    setObjectName("AboutDialog");
    resize(400, 300);
    auto *layout = new QVBoxLayout(this);
    m_logoIcon = centred("m_logoIcon", "logo", this);
    m_nameVersionLabel = centred("m_nameVersionLabel", "Application Name and Version", this);
    m_buildNum = centred("m_buildNum", "build num", this);
    m_buildNum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_noticeLabel = centred("m_noticeLabel", "notice", this);
    m_noticeLabel->setWordWrap(true);
    m_licenses = centred("m_licenses", "Licensing Information", this);
    m_linkWebSite = centred("m_linkWebSite", "website link", this);
    for (QLabel *link : {m_licenses, m_linkWebSite}) {
        link->setTextFormat(Qt::RichText);
        // Lets the label open the address through the desktop itself; otherwise a click would only
        // emit linkActivated.
        link->setOpenExternalLinks(true);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    for (QLabel *label : {m_logoIcon, m_nameVersionLabel, m_buildNum, m_noticeLabel, m_licenses, m_linkWebSite})
        layout->addWidget(label);

    setWindowIcon(QIcon(brand->getAppIconPicture()));
    setWindowTitle(QObject::tr(LocalizableStrings::ABOUT_DIALOG_TITLE));
    const QPixmap logo(brand->getLogoPicture());
    // Fits the logo into a 128 by 128 box with its proportions kept: 256 by 64 becomes 128 by 32.
    // A null logo is not scaled and leaves the label empty, without the placeholder text.
    m_logoIcon->setPixmap(logo.isNull() ? QPixmap()
                                        : logo.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_nameVersionLabel->setText("<b>" + brand->getAppName() + " " + brand->getVersion() + "</b>");
    m_buildNum->setText(buildLine(brand->getBuildLabel()));
    m_noticeLabel->setText(brand->getNoticeText());
    const QString url = brand->getWebSiteUrl();
    m_linkWebSite->setText("<a href=\"" + url + "\">" + url + "</a>");
    m_licenses->setText("<a href=\"file://" + getLicensePath() + "\">"
                        + QObject::tr(LocalizableStrings::ABOUT_DIALOG_LICENSE_INFORMATION) + "</a>");
    hide();
}

AboutDialog::~AboutDialog() = default;

QString AboutDialog::buildLine(const QString &buildLabel)
{
    // Splitting an empty label still yields one empty part, so at(0) is valid. Parts after the
    // second are dropped: "1234.5.6" shows 1234 (5).
    const QStringList parts = buildLabel.split('.');
    QString line = QObject::tr(LocalizableStrings::ABOUT_DIALOG_BUILDNR) + " " + parts.at(0);
    if (parts.size() > 1)
        line += " (" + parts.at(1) + ")";
    return line;
}

QString AboutDialog::licensePathFor(const QString &applicationDirPath)
{
    // The last match picks the innermost bundle when one is nested in another.
    // "/A.app/Contents/MacOS" gives "/A.app/Contents/Resources/Licenses.html".
    const int contents = applicationDirPath.lastIndexOf("/Contents/");
    if (contents >= 0)
        return applicationDirPath.left(contents) + "/Contents/Resources/" + licenseFileName;
    // No bundle on this platform: the install tree keeps its resources beside "bin".
    const QString folder = QDir::cleanPath(applicationDirPath);
    // cleanPath has removed a trailing slash, so "/opt/app/bin/" leads to "/opt/app/Resources/".
    // Without a slash lastIndexOf gives -1, and left(-1) would return the whole string, hence the
    // lower limit of 0.
    return folder.left(std::max(0, int(folder.lastIndexOf('/')))) + "/Resources/" + licenseFileName;
}

QString AboutDialog::getLicensePath() const
{
    return licensePathFor(QCoreApplication::applicationDirPath());
}
