#pragma once

#include <httplib.h>

#include <QJsonObject>

#include <string>

namespace testserver {

class FaultInjector;
class RequestLog;
class ServerState;

// The test controls over HTTP, under "/__control/" (a prefix the client never uses). JSON in,
// JSON out with "ok": true; a refused control answers 400 with {"error": text}, an unknown one 404.
// Items are named by "id" or by "path" ("/docs/a.txt"); "time" (ms) sets the reported date.
//
//   GET  accounts                          -> {"accounts":[{"user","rootid"}]}
//   POST accounts                          {"user","password","oauthtoken"?,"email"?,"firstname"?,"lastname"?} -> {"rootid"}
//   POST device/create                     {"user","path" | "parentid"+"name","folder"?,"content"|"contentbase64","source"?,"time"?} -> {"id"}
//   POST device/modify                     {"user","id"|"path","content"|"contentbase64","time"?}
//   POST device/rename                     {"user","id"|"path","name","time"?}
//   POST device/move                       {"user","id"|"path","parentid"|"parentpath","time"?}
//   POST device/trash                      {"user","id"|"path","time"?}
//   GET  sessions?user=NAME                -> {"sessions":[id]}
//   POST sessions/expire                   {"user"} | {"sessionid"}   (next request: 401)
//   POST sessions/invalidate-key           {"user"}                   (next request: SEC-1003)
//   POST faults/fail                       {"path" (trailing * = prefix),"action"?,"count"?,"status"?,"code"?,"message"?,
//                                           "body"? (sent as it stands instead of the error envelope)}
//   POST faults/stall                      {"path","action"?,"seconds","count"?}
//   POST faults/drop-upload                {"bytes","count"?}
//   POST faults/drop-download              {"bytes","count"?}
//   POST faults/full-instead-of-partial    {"count"}  (-1: until cleared, 0: off)
//   POST faults/expire-download-urls       {"user"}
//   POST faults/clear                      {}
//   POST update                            {"version","filename","content"|"contentbase64","size"? (announced text),
//                                           "truncateafter"? (bytes sent of the package)}
//   POST update/clear                      {}         (no offer: the update information answers 404)
//   POST maintenance                       {"on"}     (every request: 503)
//   POST quota                             {"user","quota"?,"nolimit"?,"extraused"?}
//   POST validation                        {"user","id"|"path","status":"V|U|C|I|X|A|F"} | {"user","default":letter}
//   POST terms                             {"user","accepted"}  (false: 405 + "PRO-1137")
//   POST clock                             {"requesttimeoffset": ms}
//   GET  requests?after=SEQUENCE           -> {"requests":[{"sequence","method","path","action","query","validationkey",
//                                               "validationkeylast","headers","bodylength","body"?,"status","port"}]}
//   POST requests/clear                    {}
//   GET  tree?user=NAME                    -> {"items":[{"path","kind","size","md5","etag","id","parentid","trashed",...}]}
//   GET  client-logs                       -> {"logs":[{"userid","size","md5","receivedat"}]}
//   POST profile                           {"user","email"?,"emailstatus"?,"firstname"?,"lastname"?}  (an empty
//                                           "email": no address; the feed reports a "profile" change)
//   POST features                          {"user","features":[{"name","status"}]}  (the feed reports "feature")
//   GET  features?user=NAME                -> {"features":[{"name","status"}]}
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
