/*
 * Hands the folder to the desktop as a file URL and returns true if that works; otherwise logs a
 * warning, shows an error box and returns false without waiting for the user.
 */
#include "widgets/dialogs/DesktopOpen.h"

#include "common/utils/Obfuscator.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "widgets/dialogs/ErrorMessageBox.h"

#include <easylogging++.h>

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

bool openFolderOnDesktop(const QString &folder, const BrandingInterface *brand)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return true;
    LOG(WARNING) << "No file manager could be started for " << Obfuscator::filePath(folder.toStdString());
    QString text = uiText(LocalizableStrings::NO_FILE_MANAGER, brand);
    // cleanPath tidies the path first: on Linux /home//a/../b is shown as /home/b.
    text.replace(QLatin1String("{path}"), QDir::toNativeSeparators(QDir::cleanPath(folder)));
    // Not modal: the tray goes on while the message is read.
    auto *box = new ErrorMessageBox(brand, text, uiText(LocalizableStrings::OK_, brand));
    // The box has no parent, so it must delete itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
    return false;
}
