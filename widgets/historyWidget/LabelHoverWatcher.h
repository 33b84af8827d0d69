#pragma once

#include <QList>
#include <QMovie>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QLabel;

// On a label that shows a running animation: the still picture while the pointer is over it, the
// animation otherwise. The animation runs, looping for ever, only while a label it watches shows
// it: hidden labels (or a hidden panel) cost no frame decoding.
class LabelHoverWatcher : public QObject
{
public:
    LabelHoverWatcher(QMovie *movie, const QPixmap &still, QObject *parent = nullptr);

    // The label that swaps to the still picture under the pointer.
    void watchHover(QLabel *label);
    // Another label that shows the animation, without the still picture.
    void watchShown(QLabel *label);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Runs the animation exactly while a watched label is visible with it.
    void follow();
    void followLater();

    QPointer<QMovie> m_movie;
    QPixmap m_still;
    QList<QPointer<QLabel>> m_labels;
    QPointer<QLabel> m_hoverLabel;
    bool m_followPending = false;
};
