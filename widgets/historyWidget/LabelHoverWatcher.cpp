#include "widgets/historyWidget/LabelHoverWatcher.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>

LabelHoverWatcher::LabelHoverWatcher(QMovie *movie, const QPixmap &still, QObject *parent)
    : QObject(parent)
    , m_movie(movie)
    , m_still(still)
{
    if (!m_movie)
        return;
    if (m_movie->loopCount() != -1)
        connect(m_movie, &QMovie::finished, m_movie, &QMovie::start);
    m_movie->start();
}

bool LabelHoverWatcher::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label || !m_movie)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Enter) {
        label->setPixmap(m_still);
        m_movie->stop();
        return true;
    }
    if (event->type() == QEvent::Leave) {
        label->setMovie(m_movie);
        m_movie->start();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
