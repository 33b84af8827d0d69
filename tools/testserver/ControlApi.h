#pragma once

#include <httplib.h>

#include <QJsonObject>

#include <string>

namespace testserver {

class FaultInjector;
class RequestLog;
class ServerState;

// The test controls over HTTP, under "/__control/" (a prefix the client never uses): accounts,
// changes by another device, sessions, faults, quota, validation letters, terms, maintenance,
// the clock, and dumps of the request log and the stored tree. JSON in, JSON out; a refused
// control answers 400 with {"error": text}.
class ControlApi {
public:
    static constexpr const char *prefix = "/__control/";

    ControlApi(ServerState &state, FaultInjector &faults, RequestLog &log);

    void handle(const httplib::Request &request, httplib::Response &response, const std::string &body);

private:
    QJsonObject dispatch(const std::string &method, const std::string &route, const httplib::Request &request,
                         const QJsonObject &body, std::string *error, bool *found);
    qint64 itemOf(const QJsonObject &body, const char *idKey, const char *pathKey, std::string *error) const;

    ServerState &m_state;
    FaultInjector &m_faults;
    RequestLog &m_log;
};

} // namespace testserver
