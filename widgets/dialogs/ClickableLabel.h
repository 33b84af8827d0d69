#pragma once

#include <QLabel>
#include <QMouseEvent>

// A label that reports a mouse press as clicked().
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        QLabel::mousePressEvent(event);
        emit clicked();
    }
};
