/*
 * Ties one shared movie to the labels that display it. Label events arrive in eventFilter, which
 * swaps the hover label's picture and calls follow at once, or queues that call for show and hide.
 * Movie and labels are held by QPointer, so one deleted elsewhere becomes null and is skipped.
 */
#include "widgets/historyWidget/LabelHoverWatcher.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>

LabelHoverWatcher::LabelHoverWatcher(QMovie *movie, const QPixmap &still, QObject *parent)
    : QObject(parent)
    , m_movie(movie)
    , m_still(still)
{
    // A loop count of -1 repeats for ever. Any other movie ends by itself, and follow then
    // restarts it if it is still shown.
    if (m_movie && m_movie->loopCount() != -1)
        connect(m_movie, &QMovie::finished, this, &LabelHoverWatcher::follow);
}

void LabelHoverWatcher::watchHover(QLabel *label)
{
    m_hoverLabel = label;
    watchShown(label);
}

void LabelHoverWatcher::watchShown(QLabel *label)
{
    if (!label)
        return;
    m_labels << QPointer<QLabel>(label);
    label->installEventFilter(this);
    followLater();
}

bool LabelHoverWatcher::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label || !m_movie)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        // Whether the label is still visible is known once the event has been handled.
        followLater();
        break;
    case QEvent::Enter:
        if (label != m_hoverLabel)
            break;
        // Setting a pixmap takes the movie off the label, so follow stops it unless another
        // visible label has it.
        label->setPixmap(m_still);
        follow();
        return true;
    case QEvent::Leave:
        if (label != m_hoverLabel)
            break;
        label->setMovie(m_movie);
        follow();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LabelHoverWatcher::followLater()
{
    // Several events in a row lead to a single queued check.
    if (m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_followPending = false;
        follow();
    }, Qt::QueuedConnection);
}

void LabelHoverWatcher::follow()
{
    if (!m_movie)
        return;
    bool shown = false;
    for (const QPointer<QLabel> &label : m_labels)
        shown = shown || (label && label->isVisible() && label->movie() == m_movie);
    if (shown && m_movie->state() != QMovie::Running)
        m_movie->start();
    else if (!shown && m_movie->state() != QMovie::NotRunning)
        m_movie->stop();
}
