/*
 * Supplies the category names of the single-instance requests and the JSON texts that carry them.
 * Each message function wraps its category through requestText() on its first call and keeps the
 * result in a function-local static, so later calls hand out a reference to the same string.
 */
#include "modules/singleAppHandler/SingleAppMessages.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace SingleAppMessages {

namespace {

QString requestText(const QString &category)
{
    const QJsonObject request{{QStringLiteral("x-category"), category}};
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

} // namespace

const QString &closeRunningAppCategory()
{
    static const QString value = QStringLiteral("CLOSE_RUNNING_APP");
    return value;
}

const QString &newInstanceCategory()
{
    static const QString value = QStringLiteral("NEW_INSTANCE_IS_TRYING_TO_START");
    return value;
}

const QString &cancelRefreshCategory()
{
    static const QString value = QStringLiteral("CANCEL_REFRESH");
    return value;
}

const QString &closeRunningAppMessage()
{
    // Built once, on the first call; the text is {"x-category":"CLOSE_RUNNING_APP"}, without
    // spaces or a line break.
    static const QString value = requestText(closeRunningAppCategory());
    return value;
}

const QString &newInstanceMessage()
{
    static const QString value = requestText(newInstanceCategory());
    return value;
}

const QString &cancelRefreshMessage()
{
    static const QString value = requestText(cancelRefreshCategory());
    return value;
}

} // namespace SingleAppMessages
