#pragma once

#include "support/WaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

// Signals as lines, "<name> <arguments>", in the order they arrive on the recorder's thread
// (queued from other threads, as the tray's receivers get them). A test names each signal it
// records; arguments are numbers, texts or JSON objects (written compact).
class SignalRecorder
{
public:
    template<class Sender, class Owner, class... Args>
    void record(const Sender *sender, void (Owner::*signal)(Args...), const QString &name)
    {
        QObject::connect(sender, signal, &m_context, [this, name](Args... args) {
            QStringList line{name};
            (line << ... << text(args));
            events << line.join(' ');
        });
    }

    // Runs the event loop until the last line starts with one of the prefixes; false when the
    // deadline passed first.
    bool waitForLast(const QStringList &prefixes, int timeoutMs)
    {
        return waitFor([&] {
            if (events.isEmpty())
                return false;
            for (const QString &prefix : prefixes)
                if (events.last().startsWith(prefix))
                    return true;
            return false;
        }, timeoutMs);
    }

    QStringList events;

private:
    static QString text(int value) { return QString::number(value); }
    static QString text(const QString &value) { return value; }
    static QString text(const QJsonObject &value)
    {
        return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
    }

    // Declared last, gone first: no signal arrives once the lines are gone.
    QObject m_context;
};
