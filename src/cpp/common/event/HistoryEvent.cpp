/*
 * Turns a history event into its JSON message and back. The validity flag ties the two directions
 * together: only a valid event is written, and reading sets the flag according to the outcome.
 * Reading checks the category first, then the syntax, then that the required body keys are
 * present, and assigns fields only after all of these pass. A failed read therefore leaves the
 * earlier field values in place, and callers have to look at isValid or the returned value.
 */
#include "common/event/HistoryEvent.h"

#include <easylogging++.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

const char *const historyCategory = "HISTORY";

// An integral JSON number that fits a signed integer of the given width; anything else reads 0.
int64_t integralValue(const QJsonValue &value, int bits)
{
    // A number sent as text, such as "7", counts as no number and reads 0.
    if (!value.isDouble())
        return 0;
    // For 32 bits this gives 2147483647, and the minimum below -2147483648. 64 bits take the
    // library constant because shifting a signed 1 by 63 and subtracting would overflow.
    const int64_t maximum = bits >= 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
    const int64_t minimum = -maximum - 1;
    const QVariant variant = value.toVariant();
    // Integers held as such are compared without going through a double, which is exact only up to
    // 2^53.
    if (variant.userType() == QMetaType::LongLong) {
        const qlonglong number = variant.toLongLong();
        return number >= minimum && number <= maximum ? number : 0;
    }
    // Checked as a double before converting: 2^(bits-1) is the first value out of range, and
    // converting it would be undefined.
    const double number = value.toDouble();
    const double limit = std::ldexp(1.0, bits - 1);
    // The lower bound is itself in range, the upper one is not, hence "<" and ">=". For 32 bits
    // -2147483648.0 is kept, while 2147483648.0 and 1.5 both read 0.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
        return 0;
    return static_cast<int64_t>(number);
}

} // namespace

// The result stays NotSet until setResult is called.
HistoryEvent::HistoryEvent(const std::string &guid, const std::string &path, Operation operation)
    : m_guid(guid)
    , m_path(path)
    , m_operation(operation)
    , m_timestamp(QDateTime::currentSecsSinceEpoch())
    , m_valid(true)
{
}

HistoryEvent::HistoryEvent(const std::string &message)
{
    // The returned value can be dropped because deserialize records the outcome in m_valid. Within
    // a constructor the call reaches this class's own version, not an override in a derived class.
    deserialize(message);
}

std::string HistoryEvent::getGuid() const
{
    return m_guid;
}

std::string HistoryEvent::getPath() const
{
    return m_path;
}

HistoryEvent::Operation HistoryEvent::getOperation() const
{
    return m_operation;
}

HistoryEvent::Result HistoryEvent::getResult() const
{
    return m_result;
}

int64_t HistoryEvent::getTimestamp() const
{
    return m_timestamp;
}

bool HistoryEvent::isFolder() const
{
    return m_folder;
}

bool HistoryEvent::isValid() const
{
    return m_valid;
}

void HistoryEvent::setResult(Result result)
{
    m_result = result;
}

void HistoryEvent::setTimestamp(int64_t secondsSinceEpoch)
{
    m_timestamp = secondsSinceEpoch;
}

void HistoryEvent::setIsFolder()
{
    m_folder = true;
}

std::string HistoryEvent::getCopyPath() const
{
    return m_copyPath;
}

void HistoryEvent::setCopyPath(const std::string &path)
{
    m_copyPath = path;
}

std::string HistoryEvent::serialize() const
{
    if (!m_valid)
        return {};
    QJsonObject body;
    body.insert("guid", QString::fromStdString(m_guid));
    body.insert("path", QString::fromStdString(m_path));
    body.insert("operation", static_cast<int>(m_operation));
    body.insert("result", static_cast<int>(m_result));
    body.insert("time", static_cast<qint64>(m_timestamp));
    body.insert("isFolder", m_folder);
    // Only a conflict names its copy; readers that do not know the key pass it by.
    if (!m_copyPath.empty())
        body.insert("copyPath", QString::fromStdString(m_copyPath));
    QJsonObject envelope;
    envelope.insert(EVENT_CATEGORY, historyCategory);
    envelope.insert(EVENT_BODY, body);
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact).toStdString();
}

bool HistoryEvent::deserialize(const std::string &message)
{
    // Text that is not JSON is refused here already, because its category reads as empty.
    if (getEventCategory(message) != historyCategory) {
        LOG(ERROR) << "Wrong category while parsing " << message;
        m_valid = false;
        return false;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(message), &error);
    if (error.error != QJsonParseError::NoError) {
        LOG(ERROR) << "Error while parsing: " << document.toJson(QJsonDocument::Compact).toStdString() << " - "
                   << error.errorString().toStdString();
        m_valid = false;
        return false;
    }

    // A missing body, or one that is not an object, becomes an empty object and fails at the first
    // key below.
    const QJsonObject body = document.object().value(EVENT_BODY).toObject();
    // Only presence is checked. A key with a value of the wrong type passes and reads as an empty
    // string, 0 or false.
    for (const char *key : {"guid", "path", "operation", "result", "time", "isFolder"}) {
        if (!body.contains(key)) {
            LOG(ERROR) << "Wrong body while parsing history event "
                       << document.toJson(QJsonDocument::Compact).toStdString();
            m_valid = false;
            return false;
        }
    }

    m_guid = body.value("guid").toString().toStdString();
    m_path = body.value("path").toString().toStdString();
    // A number without an enumerator is kept as it is; the fixed 32-bit type of the enumeration
    // makes the conversion defined.
    m_operation = static_cast<Operation>(integralValue(body.value("operation"), 32));
    m_result = static_cast<Result>(integralValue(body.value("result"), 32));
    // Read as 64 bits like it is written: a time after 2038 must not come back as 0.
    m_timestamp = integralValue(body.value("time"), 64);
    m_folder = body.value("isFolder").toBool(false);
    // Not among the required keys. Assigning it even when absent clears a copy path left from an
    // earlier read into the same object.
    m_copyPath = body.value("copyPath").toString().toStdString();
    m_valid = true;
    return true;
}

} // namespace Corvane
