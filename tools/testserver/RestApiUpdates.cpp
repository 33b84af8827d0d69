/*
 * Serves the update currently on offer: updateInfo describes it as JSON and updatePackage sends
 * its bytes. Both fetch the offer anew for each request, so an offer changed between the two calls
 * changes what the second one answers. The download path in the description comes from the same
 * downloadPathOf call that updatePackage compares with the request's path.
 */
#include "tools/testserver/RestApi.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace testserver {

// The updater sends no session: both answers are open to anyone, as on the real service.
void RestApi::updateInfo(const httplib::Request &request, httplib::Response &response)
{
    const std::optional<UpdateOffer::Offer> offer = m_state.updateOffer().current();
    if (!offer) {
        const QJsonObject error{{"error", QJsonObject{{"code", "COM-1005"}, {"message", "No update available"}}}};
        response.status = 404;
        response.set_content(QJsonDocument(error).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        return;
    }
    const std::string host = request.get_header_value("Host");
    const std::string portal = !offer->portalUrl.empty()
                                   ? offer->portalUrl
                                   : "http://" + (host.empty() ? "127.0.0.1:" + std::to_string(request.local_port) : host);
    // An unset signature is computed from the package. One that is set but empty counts as given,
    // and the field is then left out of the answer below.
    const std::string signature = offer->signature ? *offer->signature : UpdateOffer::sign(offer->package);
    const std::string size = offer->sizeText.empty() ? std::to_string(offer->package.size()) : offer->sizeText;
    QJsonObject data{
        {"version", QString::fromStdString(offer->version)},
        {"size", QString::fromStdString(size)},
        {"activationdate", "2026-01-01T00:00:00Z"},
        {"downloadurl",
         QJsonObject{{"portalurl", QString::fromStdString(portal)},
                     {"downloadpath", QString::fromStdString(UpdateOffer::downloadPathOf(*offer))}}}};
    if (!signature.empty())
        data.insert("signature", QString::fromStdString(signature));
    response.set_content(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json");
}

void RestApi::updatePackage(const httplib::Request &request, httplib::Response &response)
{
    const std::optional<UpdateOffer::Offer> offer = m_state.updateOffer().current();
    if (!offer || request.path != UpdateOffer::downloadPathOf(*offer)) {
        response.status = 404;
        response.set_content("No such package", "text/plain");
        return;
    }
    if (offer->truncateAfter < 0) {
        response.set_content(offer->package, "application/octet-stream");
        return;
    }
    // The full length is announced, then the connection closes after the cut.
    auto bytes = std::make_shared<std::string>(offer->package);
    // With truncateAfter 100 and 1000 bytes, 1000 are announced and 100 sent. A cut beyond the end
    // is limited to the package size.
    const size_t cut = size_t(std::min<long long>(offer->truncateAfter, (long long)bytes->size()));
    response.set_content_provider(bytes->size(), "application/octet-stream",
                                  [bytes, cut](size_t offset, size_t, httplib::DataSink &sink) {
                                      // The first call sends everything up to the cut; the next
                                      // starts there, and false ends the transfer. The shared
                                      // pointer keeps the bytes alive after this method returns.
                                      if (offset >= cut)
                                          return false;
                                      sink.write(bytes->data() + offset, cut - offset);
                                      return true;
                                  });
}

} // namespace testserver
