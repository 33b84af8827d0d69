#pragma once

#include <QtGlobal>

#include <string>

namespace testserver {

// A login session: the "JSESSIONID" cookie value maps to one of these.
struct Session {
    std::string user;
    std::string validationKey;
    std::string deviceName;
    qint64 createdAt = 0;
};

} // namespace testserver
