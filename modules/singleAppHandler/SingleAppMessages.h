#pragma once

#include <QString>

// The requests one instance sends to the running one: {"x-category":"<request>"}, compact.
namespace SingleAppMessages {

const QString &closeRunningAppCategory();
const QString &newInstanceCategory();
const QString &cancelRefreshCategory();

const QString &closeRunningAppMessage();
const QString &newInstanceMessage();
const QString &cancelRefreshMessage();

} // namespace SingleAppMessages
