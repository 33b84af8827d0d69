/*
 * Splits a message into its top-level JSON objects in one pass, tracking brace depth and whether
 * the scan is inside a string. Objects are cut out as text and are not checked as JSON beyond
 * that.
 */
#include "core/notifications/JsonMessageTokenizer.h"

#include <cstring>

bool JsonMessageTokenizer::parse(const QByteArray &data)
{
    if (data.isEmpty()) {
        emit invalidDataStream();
        return false;
    }
    m_messages.clear();
    // Reading stops at the first NUL or at the end of the data, whichever comes first.
    const QString text = QString::fromUtf8(data.constData(), int(qstrnlen(data.constData(), uint(data.size()))));

    int depth = 0;
    int start = 0;
    bool inString = false;
    bool escaped = false;
    for (int position = 0; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (character == QLatin1Char('\\'))
                escaped = true;
            else if (character == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (character == QLatin1Char('"')) {
            // Text outside objects is skipped, quotes included.
            inString = depth > 0;
        } else if (character == QLatin1Char('{')) {
            if (depth == 0)
                start = position;
            ++depth;
        } else if (character == QLatin1Char('}')) {
            --depth;
            if (depth == 0) {
                // For x{"a":{}} the start is 1 and depth returns to 0 at position 8, giving the 8
                // characters from the outer brace on.
                const QString object = text.mid(start, position - start + 1);
                m_messages.append(object);
                emit jsonMessageFound(object);
            }
        }
    }

    if (depth != 0 || inString) {
        emit invalidDataStream();
        emit jsonMessageDataStreamCompleted();
        return false;
    }
    emit jsonMessageDataStreamCompleted();
    return true;
}

QStringList JsonMessageTokenizer::getMessages() const
{
    return m_messages;
}
