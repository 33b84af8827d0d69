#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace testserver {

// The newer client version the server offers, and its package. Without an offer the
// update-information request answers with an error envelope.
class UpdateOffer {
public:
    struct Offer {
        std::string version;
        std::string fileName;    // the last component of "downloadpath"
        std::string package;     // the bytes served under "/updates/<fileName>"
        std::string sizeText;    // announced "size"; empty: the package's own size in decimal
        long long truncateAfter = -1; // >= 0: the body is cut after so many bytes
    };

    void set(const Offer &offer);
    void clear();
    std::optional<Offer> current() const;
    // The served package path: "/updates/" + file name.
    static std::string downloadPathOf(const Offer &offer) { return "/updates/" + offer.fileName; }

private:
    mutable std::mutex m_mutex;
    std::optional<Offer> m_offer;
};

} // namespace testserver
