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
        // Base64 "signature" of the answer; unset: the package signed with the test key, empty:
        // no signature in the answer.
        std::optional<std::string> signature;
        std::string portalUrl; // empty: "http://" and the host the client asked
    };

    // The Base64 Ed25519 signature of the bytes; the key is PEM, by default the test key whose
    // public half the sample brand carries (keys/update-signing-key.pem).
    static std::string sign(const std::string &bytes, const std::string &privateKeyPem = {});
    // A new Ed25519 private key in PEM, for signatures the brand does not trust.
    static std::string newSigningKey();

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
