#include "widgets/dialogs/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace {

// Between the box and the window it serves.
const int gap = 8;
// What a window manager's buttons and margins take of a title bar, about.
const int titleBarButtonsWidth = 120;
// How often, and how far apart, a box shown over a window not yet framed looks for that frame.
const int framingChecks = 40;
const int framingCheckMs = 50;

} // namespace

ProgressDialog::ProgressDialog(QWidget *parent)
    : QProgressDialog(parent)
{
    setRange(0, 0);
    setCancelButton(nullptr);
    setWindowModality(Qt::WindowModal);
    // A title bar tells whose wait it is; nothing on it ends the wait, which only its owner does.
    setWindowFlags((windowFlags() & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                                      | Qt::WindowMinMaxButtonsHint | Qt::FramelessWindowHint))
                   | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The base shows itself after a delay once it has a range; this dialog is shown by its owner.
    reset();
    m_framingTimer.setInterval(framingCheckMs);
    connect(&m_framingTimer, &QTimer::timeout, this, &ProgressDialog::checkFraming);
}

void ProgressDialog::setLabelText(const QString &text)
{
    QProgressDialog::setLabelText(text);
    resize(QFontMetrics(font()).horizontalAdvance(text) + 50, height());
}

void ProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}

void ProgressDialog::showEvent(QShowEvent *event)
{
    QProgressDialog::showEvent(event);
    if (windowTitle().isEmpty()) {
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        setWindowTitle(owner && !owner->windowTitle().isEmpty() ? owner->windowTitle()
                                                                 : QCoreApplication::applicationName());
    }
    placeBesideWindow();
    // A window shown a moment ago may not have its frame yet, and no event tells when it has: the
    // box looks again for a short while and goes where it belongs once the frame is there.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    m_framingChecks = owner && owner->frameGeometry() == owner->geometry() ? framingChecks : 0;
    if (m_framingChecks > 0)
        m_framingTimer.start();
}

void ProgressDialog::hideEvent(QHideEvent *event)
{
    m_framingTimer.stop();
    QProgressDialog::hideEvent(event);
}

void ProgressDialog::checkFraming()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !isVisible() || --m_framingChecks <= 0) {
        m_framingTimer.stop();
        return;
    }
    if (owner->frameGeometry() != owner->geometry()) {
        m_framingTimer.stop();
        placeBesideWindow();
    }
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    // Closed from the window manager (Alt+F4), the box would leave its window open to input while
    // the wait goes on.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

// Centred over its window, the box would hide the window's text: it goes below the window, else
// above it, else at the screen's foot, where a window that fills the screen has its buttons.
void ProgressDialog::placeBesideWindow()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    const QScreen *screen = owner->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect outer = owner->frameGeometry();
    const QRect inner = owner->geometry();
    // Not shown yet, the box has no frame to measure; the window manager gives it the window's.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // Wide enough for its title, which is its window's, where that window is.
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(windowTitle()) + titleBarButtonsWidth;
    if (width() < titleWidth)
        resize(std::min(titleWidth, std::max(width(), owner->width())), height());
    const QSize size = this->size().grownBy(frame);

    int x = outer.center().x() - size.width() / 2;
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    int y;
    if (outer.bottom() + gap + size.height() <= available.bottom())
        y = outer.bottom() + 1 + gap;
    else if (outer.top() - gap - size.height() >= available.top())
        y = outer.top() - gap - size.height();
    else
        y = available.bottom() + 1 - size.height();
    y = std::max(available.top(), y);
    // Before the box has been framed once, a move places its inside: the frame goes around it.
    if (frameGeometry() == geometry())
        move(x + frame.left(), y + frame.top());
    else
        move(x, y);
}
