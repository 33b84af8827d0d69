#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

// Answers each visible top-level window of that type once, as it appears: from a timer, so also
// while a modal window runs its own event loop.
template <typename Window>
class WindowAnswerer
{
public:
    explicit WindowAnswerer(std::function<void(Window &)> action)
        : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(10);
    }
    int answered() const { return m_answered.size(); }

private:
    void look()
    {
        if (m_busy)
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<Window *>(widget);
            const auto seen = [&](const QPointer<QWidget> &answered) { return answered == widget; };
            if (!window || !window->isVisible() || std::any_of(m_answered.begin(), m_answered.end(), seen))
                continue;
            m_answered << QPointer<QWidget>(window);
            m_busy = true;
            m_action(*window);
            m_busy = false;
            return;
        }
    }

    std::function<void(Window &)> m_action;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_answered;
    bool m_busy = false;
};
