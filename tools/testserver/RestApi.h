#pragma once

#include "tools/testserver/ServerState.h"

#include <httplib.h>

#include <atomic>

#include <string>

namespace testserver {

class FaultInjector;
class RequestLog;

// The REST endpoints under "/sapi/" and "/client-log", as the sync client uses them: session and
// validation-key checks, the JSON shapes and error envelopes, uploads with resume and ranged
// downloads. Every request goes through the fault injector and into the request log.
class RestApi {
public:
    RestApi(ServerState &state, FaultInjector &faults, RequestLog &log);

    // The URL announced as "sapi.upload.endpoint"; empty: the URL the request came in on.
    void setUploadUrl(const std::string &url);
    // Answers one request; the content reader is null for requests without a body.
    void handle(const httplib::Request &request, httplib::Response &response, const httplib::ContentReader *reader);
    // Requests being answered now, stalled ones included.
    int requestsInFlight() const { return m_inFlight.load(); }
    // How many requests have arrived, answered or not; each log entry carries its arrival number.
    qint64 requestsReceived() const { return m_received.load(); }

private:
    struct Call;
    using Handler = void (RestApi::*)(Call &);
    struct Route {
        const char *method;
        const char *path; // a trailing "*" matches a prefix
        const char *action;
        Handler handler;
        bool checksTerms;
    };

    void dispatch(Call &call);
    void record(const Call &call);
    bool openSession(Call &call, bool requireKey, bool checksTerms);

    void systemInformation(Call &call);
    void login(Call &call);
    void logout(Call &call);
    void clientLog(Call &call);
    // Mobile connect: the server checks the state and code its own pages handed out; sent without
    // a session.
    void mobileConnectValidate(const std::string &body, httplib::Response &response);
    void changes(Call &call);
    void foldersById(Call &call);
    void filesById(Call &call);
    void rootFolder(Call &call);
    void saveFolder(Call &call);
    void trashFile(Call &call);
    void trashFolder(Call &call);
    void uploadMetadata(Call &call);
    void uploadData(Call &call);
    void uploadOffset(Call &call);
    void download(Call &call);
    void thumbnail(Call &call);
    void mediaSet(Call &call);
    void validationStatus(Call &call);
    void quota(Call &call);
    void profile(Call &call);
    void roles(Call &call);
    void subscription(Call &call);
    void plans(Call &call);
    void validateEmail(Call &call);
    void saveEmail(Call &call);
    void acceptTerms(Call &call);
    void profileFields(Call &call);
    void links(Call &call);
    void saveFolderLink(Call &call);
    void deleteFolderLink(Call &call);

    // The account's feature switches (RestApiFeatures.cpp).
    void features(Call &call);
    void featuresAnswer(const std::string &user, httplib::Response &response);

    // Without a session: the updater's information and package (RestApiUpdates.cpp).
    void updateInfo(const httplib::Request &request, httplib::Response &response);
    void updatePackage(const httplib::Request &request, httplib::Response &response);

    static const Route s_routes[];

    ServerState &m_state;
    FaultInjector &m_faults;
    RequestLog &m_log;
    std::string m_uploadUrl;
    std::atomic<int> m_inFlight{0};
    std::atomic<qint64> m_received{0};
};

} // namespace testserver
