#pragma once

#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

namespace testserver {

// One request as the server saw and answered it.
struct RequestLogEntry {
    qint64 sequence = 0;
    qint64 received = 0; // the arrival number: requests are logged once answered
    qint64 time = 0;
    int port = 0;
    std::string method;
    std::string path;
    std::string action;
    std::string query; // as received, without the "validationkey" parameter
    bool hasValidationKey = false;
    bool validationKeyLast = false;
    std::vector<std::pair<std::string, std::string>> headers;
    qint64 bodyLength = 0;
    std::string jsonBody; // the body when it is JSON (and not too large)
    std::string formBody; // the body as received when it is a form (and not too large)
    int status = 0;
};

} // namespace testserver
