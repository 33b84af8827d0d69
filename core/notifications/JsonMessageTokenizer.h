#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Finds the top-level JSON objects in one message by matching braces. Each message is scanned
// on its own: a message that does not balance is refused and leaves nothing behind, so it
// cannot hold up the messages after it. Braces inside JSON strings do not count, so a file
// name with a lone brace is still one object.
class JsonMessageTokenizer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True when the message balances; the objects found are then in getMessages, in order.
    bool parse(const QByteArray &data);
    QStringList getMessages() const;

signals:
    void invalidDataStream();
    void jsonMessageFound(const QString &message);
    void jsonMessageDataStreamCompleted();

private:
    QStringList m_messages;
};
