#pragma once

#include <QObject>
#include <QPixmap>

class QMovie;

// On a label that shows a running animation: the still picture while the pointer is over it, the
// animation otherwise. Makes the animation loop for ever.
class LabelHoverWatcher : public QObject
{
public:
    LabelHoverWatcher(QMovie *movie, const QPixmap &still, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMovie *m_movie;
    QPixmap m_still;
};
