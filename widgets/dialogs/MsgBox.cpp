/*
 * Builds a branded QMessageBox whose buttons are made here with roles and object names, and routes
 * exec() and show() through one step that resets the window flags and brings the box to the front.
 * The button pointers kept by the two setters let defaultButtonClicked() tell the answer
 * afterwards. A null brand is accepted and leaves the title empty and the window icon unset.
 */
#include "widgets/dialogs/MsgBox.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/UiText.h"

#include <QPushButton>

namespace {

const Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
// A title bar without close, minimise or maximise buttons.
const Qt::WindowFlags kShownFlags =
    kBoxFlags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint;

} // namespace

MsgBox::MsgBox(QMessageBox::Icon icon, const BrandingInterface *brand, const QString &text,
               const QString &defaultButtonText, QWidget *parent)
    : QMessageBox(icon, brand ? brand->getAppName() : QString(), text, QMessageBox::NoButton, parent, kBoxFlags)
{
    if (brand) {
        setWindowIcon(brandPicture(brand->getAppIconPicture()));
        // The logo stands in only where no standard icon was asked for, scaled to fit 64 by 64:
        // 200x100 becomes 64x32.
        if (icon == QMessageBox::NoIcon) {
            const QPixmap logo = brandPicture(brand->getLogoPicture());
            if (!logo.isNull())
                setIconPixmap(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    setDefaultButton(defaultButtonText);
}

MsgBox::MsgBox(QMessageBox::Icon icon, const BrandingInterface *brand, const QString &text,
               const QString &defaultButtonText, const QString &noDefaultButtonText, QWidget *parent)
    : MsgBox(icon, brand, text, defaultButtonText, parent)
{
    setNoDefaultButton(noDefaultButtonText);
}

void MsgBox::setDefaultButton(const QString &text)
{
    auto *button = new QPushButton(this);
    button->setObjectName("m_defaultButton");
    button->setText(text);
    addButton(button, QMessageBox::AcceptRole);
    m_defaultButton = button;
}

void MsgBox::setNoDefaultButton(const QString &text)
{
    auto *button = new QPushButton(this);
    button->setObjectName("m_noDefaultButton");
    button->setText(text);
    addButton(button, QMessageBox::RejectRole);
    m_noDefaultButton = button;
}

bool MsgBox::defaultButtonClicked() const
{
    return m_defaultButton && clickedButton() == m_defaultButton;
}

void MsgBox::raiseWithoutCloseButtons()
{
    // setWindowFlags() hides a visible widget, so the show has to come after it.
    setWindowFlags(kShownFlags);
    // The base's show() is named because this class's own show() calls this method and would
    // recurse without end.
    QMessageBox::show();
    raise();
    activateWindow();
}

int MsgBox::exec()
{
    raiseWithoutCloseButtons();
    return QDialog::exec();
}

void MsgBox::show()
{
    raiseWithoutCloseButtons();
}
