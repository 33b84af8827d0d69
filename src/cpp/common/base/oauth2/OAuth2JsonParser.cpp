/*
 * Builds and reads the JSON texts of the OAuth2 login through a cJSON tree that lives for one
 * call. The format methods check their mandatory inputs, hang a "data" object under the root, fill
 * it and print the whole. The parse methods climb a ladder of checks: empty text, unreadable JSON,
 * then the members they need; a failed step logs and returns false, and four of the methods also
 * give the cause as a status. Results are copied into the caller's variables. Only
 * parseAccessTokenResponse leaves something in the parser object itself, the server's error code
 * and text.
 */
#include "common/base/oauth2/OAuth2JsonParser.h"

#include "common/base/cJSON.h"
#include "common/orvium/codec/JsonCodecUtils.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <iomanip>
#include <locale>
#include <sstream>

namespace Corvane {

namespace {

using Json = JsonCodecUtils;

// Fixed notation with six decimals whatever the process locale: 3600.5 gives "3600.500000".
std::string fixedSixDecimals(double value)
{
    // The locale has to be set before the number is inserted; the stream otherwise starts with the
    // global one, whose decimal separator may be a comma.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(6) << value;
    return stream.str();
}

// Both spellings are listed because the server's answers use names with an underscore and the
// credential document uses names without. The comparison ignores case. A null key, as array
// elements and the root have, is no token.
bool isTokenMember(const char *key)
{
    for (const char *name : {"access_token", "refresh_token", "id_token", "accesstoken", "refreshtoken"}) {
        if (key && cJSON_strcasecmp(key, name) == 0)
            return true;
    }
    return false;
}

// Tokens never reach the log in clear, not even inside an answer logged whole.
void maskTokens(cJSON *node)
{
    // Walks the children depth first and changes the tree in place. A token member whose value is
    // an object or array is not text, so it takes the other branch and its own members are
    // searched as well.
    for (cJSON *child = node ? node->child : nullptr; child; child = child->next) {
        if (isTokenMember(child->key) && Json::isText(child)) {
            const std::string masked = Obfuscator::token(child->textValue);
            // The new text replaces one that belongs to the tree, so it has to come from
            // cJSON_malloc like the other texts of a node. One byte is added for the terminator,
            // which std::string::copy does not write: a mask of 8 characters takes 9 bytes.
            char *copy = static_cast<char *>(cJSON_malloc(masked.size() + 1));
            if (copy) {
                masked.copy(copy, masked.size());
                copy[masked.size()] = '\0';
            }
            // The old text may be released only here, after the mask has been computed from it.
            cJSON_free(child->textValue);
            child->textValue = copy;
        } else {
            maskTokens(child);
        }
    }
}

} // namespace

bool OAuth2JsonParser::formatMobileConnectValidateData(std::string &output, const std::string &state,
                                                       const std::string &code)
{
    // Cleared before the checks, so a caller that ignores the result finds an empty text rather
    // than an earlier document. For the same reason output must not be the string passed as state
    // or code.
    output.clear();
    if (state.empty()) {
        LOG(ERROR) << "formatMobileConnectValidateData" << ": State not set";
        return false;
    }
    if (code.empty()) {
        LOG(ERROR) << "formatMobileConnectValidateData" << ": Code not set";
        return false;
    }
    JsonTreePtr root(cJSON_CreateObject());
    cJSON *data = cJSON_CreateObject();
    bool built = root != nullptr;
    // In these lines addMember stands to the left of &&, so it runs even after an earlier step has
    // failed and is handed each created node. The failure is remembered in built and acted on
    // once, after the last member.
    built = Json::addMember(root.get(), "data", data) && built;
    built = Json::addMember(data, "code", cJSON_CreateString(code.c_str())) && built;
    built = Json::addMember(data, "state", cJSON_CreateString(state.c_str())) && built;
    if (!built) {
        LOG(ERROR) << "formatMobileConnectValidateData" << ": error creating JSON object";
        return false;
    }
    output = Json::print(root.get());
    // A document with a "data" object cannot print as an empty text, so empty here means that
    // printing failed.
    return !output.empty();
}

std::string OAuth2JsonParser::formatOAuth2CredentialData(const std::string &accessToken,
                                                         const std::string &refreshToken,
                                                         const std::string &platform, const std::string &expiresIn,
                                                         int64_t lastRefreshDate)
{
    // The flag, not the empty msisdn, is what tells the shared overload to leave the member out.
    return formatOAuth2CredentialData(accessToken, refreshToken, platform, expiresIn, lastRefreshDate,
                                      std::string(), false);
}

std::string OAuth2JsonParser::formatOAuth2CredentialData(const std::string &accessToken,
                                                         const std::string &refreshToken,
                                                         const std::string &platform, const std::string &expiresIn,
                                                         int64_t lastRefreshDate, const std::string &msisdn)
{
    // With the flag set an empty msisdn is an error, so this overload never falls back to a
    // document without the number.
    return formatOAuth2CredentialData(accessToken, refreshToken, platform, expiresIn, lastRefreshDate, msisdn,
                                      true);
}

std::string OAuth2JsonParser::formatOAuth2CredentialData(const std::string &accessToken,
                                                         const std::string &refreshToken,
                                                         const std::string &platform, const std::string &expiresIn,
                                                         int64_t lastRefreshDate, const std::string &msisdn,
                                                         bool withMsisdn)
{
    // The refresh token and the lifetime are not checked: when empty they are still written, as
    // members holding "". The access token, the platform and a wanted msisdn stop the call before
    // a node is created.
    if (accessToken.empty()) {
        LOG(ERROR) << "formatOAuth2CredentialData" << ": Access token not set";
        return std::string();
    }
    if (platform.empty()) {
        LOG(ERROR) << "formatOAuth2CredentialData" << ": Platform not set";
        return std::string();
    }
    if (withMsisdn && msisdn.empty()) {
        LOG(ERROR) << "formatOAuth2CredentialData" << ": Msisdn not set";
        return std::string();
    }
    JsonTreePtr root(cJSON_CreateObject());
    cJSON *data = cJSON_CreateObject();
    bool built = root != nullptr;
    built = Json::addMember(root.get(), "data", data) && built;
    // These names are the ones parseOAuth2Credentials looks up, so a change here needs the same
    // change there. The refresh date is written as a JSON number and the lifetime as a string,
    // which is also how that method expects them.
    built = Json::addMember(data, "accesstoken", cJSON_CreateString(accessToken.c_str())) && built;
    built = Json::addMember(data, "lastrefreshdate", cJSON_CreateInt(lastRefreshDate)) && built;
    built = Json::addMember(data, "expiresin", cJSON_CreateString(expiresIn.c_str())) && built;
    built = Json::addMember(data, "refreshtoken", cJSON_CreateString(refreshToken.c_str())) && built;
    built = Json::addMember(data, "platform", cJSON_CreateString(platform.c_str())) && built;
    if (withMsisdn)
        built = Json::addMember(data, "msisdn", cJSON_CreateString(msisdn.c_str())) && built;
    if (!built) {
        LOG(ERROR) << "formatOAuth2CredentialData" << ": error creating JSON object";
        return std::string();
    }
    return Json::print(root.get());
}

bool OAuth2JsonParser::parseAccessTokenResponse(const std::string &text, std::string &accessToken,
                                                std::string &refreshToken, std::string &expiresIn,
                                                std::string &idToken, ESMPStatus &status)
{
    // The text must not be the same string as one of the outputs, since clearing would empty it
    // and the call would end with ESMP_EMPTY_MESSAGE.
    accessToken.clear();
    refreshToken.clear();
    expiresIn.clear();
    idToken.clear();
    if (text.empty()) {
        LOG(ERROR) << "parseAccessTokenResponse" << ": invalid JSON message";
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }
    const JsonTreePtr root = Json::parse(text);
    if (!root) {
        LOG(ERROR) << "parseAccessTokenResponse" << ": error parsing JSON message";
        status = ESMP_INVALID_JSON;
        return false;
    }
    // Looked at before the token, so an answer that carries both counts as a failure. The code is
    // kept alone and also starts the longer text: "invalid_grant" with the description "code
    // expired" gives "invalid_grant code expired". Details that are missing or not text are
    // skipped.
    if (const cJSON *error = Json::member(root.get(), "error")) {
        m_errorCode = Json::text(error);
        m_errorText = m_errorCode;
        for (const char *name : {"error_description", "error_uri"}) {
            const cJSON *detail = Json::member(root.get(), name);
            if (Json::isText(detail))
                m_errorText += " " + Json::text(detail);
        }
        LOG(ERROR) << "parseAccessTokenResponse" << ": error in OAuth2 authorization request: " << m_errorText;
        status = ESMP_SERVER_ERROR;
        return false;
    }
    const cJSON *access = Json::member(root.get(), "access_token");
    if (!Json::isText(access)) {
        LOG(ERROR) << "parseAccessTokenResponse" << ": Missing 'access_token' in response!";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    const cJSON *expires = Json::member(root.get(), "expires_in");
    if (!expires) {
        LOG(ERROR) << "parseAccessTokenResponse" << ": Missing 'expires_in' in response!";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    // The lifetime is handed on as text whatever its JSON type. A string is taken as it stands,
    // the number 3600 becomes "3600", and a fraction that reaches the last branch is written with
    // six decimals. An empty string or a zero fills nothing and is reported below as a missing
    // field.
    std::string lifetime;
    if (Json::isText(expires))
        lifetime = Json::text(expires);
    else if (Json::integer(expires) != 0)
        lifetime = std::to_string(Json::integer(expires));
    else if (Json::type(expires) == cJSON_Float && expires->floatValue != 0.0)
        lifetime = fixedSixDecimals(expires->floatValue);
    if (lifetime.empty()) {
        LOG(ERROR) << "parseAccessTokenResponse" << ": Missing 'expires_in' value in response!";
        status = ESMP_MISSING_FIELD;
        return false;
    }

    // The outputs are filled only after the last check that can fail, so a false result leaves
    // them empty. The refresh and ID tokens are optional: absent or not text, they stay empty and
    // the call still succeeds.
    accessToken = Json::text(access);
    expiresIn = lifetime;
    const cJSON *refresh = Json::member(root.get(), "refresh_token");
    if (Json::isText(refresh))
        refreshToken = Json::text(refresh);
    const cJSON *id = Json::member(root.get(), "id_token");
    if (Json::isText(id))
        idToken = Json::text(id);
    status = ESMP_NO_ERROR;
    return true;
}

bool OAuth2JsonParser::parseValidateResponse(const std::string &text, std::string &accessToken,
                                             std::string &refreshToken, std::string &expiresIn,
                                             int64_t &lastRefreshDate, std::string &msisdn, std::string &platform,
                                             ESMPStatus &status)
{
    accessToken.clear();
    refreshToken.clear();
    expiresIn.clear();
    lastRefreshDate = 0;
    msisdn.clear();
    platform.clear();
    if (text.empty()) {
        LOG(ERROR) << "parseValidateResponse" << ": invalid JSON message";
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }
    const JsonTreePtr root = Json::parse(text);
    if (!root) {
        LOG(ERROR) << "parseValidateResponse" << ": error parsing JSON message";
        status = ESMP_INVALID_JSON;
        return false;
    }
    if (Json::member(root.get(), "error")) {
        // The whole answer goes into the log, so the masking has to come before the print. It
        // overwrites the tokens in the tree, which does no harm because the tree is not read again
        // after this branch.
        maskTokens(root.get());
        LOG(ERROR) << "parseValidateResponse" << ": error in validation response: " << Json::print(root.get());
        status = ESMP_SERVER_ERROR;
        return false;
    }
    // Logs, sets the status and returns false, so that a check can end the method with a single
    // return statement.
    auto missing = [&status](const char *message) {
        LOG(ERROR) << "parseValidateResponse" << message;
        status = ESMP_MISSING_FIELD;
        return false;
    };
    const cJSON *data = Json::member(root.get(), "data");
    if (!data)
        return missing(": Missing 'data' in response!");
    const cJSON *access = Json::member(data, "access_token");
    if (!Json::isText(access))
        return missing(": Missing 'access_token' in response!");
    // Unlike the token endpoint's answer, the lifetime must be a string here; a plain number such
    // as 3600 is reported as missing. The refresh date, by contrast, need only be present and is
    // read as an integer.
    const cJSON *expires = Json::member(data, "expires_in");
    if (!Json::isText(expires))
        return missing(": Missing 'expires_in' in response!");
    const cJSON *number = Json::member(data, "msisdn");
    if (!Json::isText(number))
        return missing(": Missing 'msisdn' in response!");
    const cJSON *refreshDate = Json::member(data, "lastrefreshdate");
    if (!refreshDate)
        return missing(": Missing 'lastrefreshdate' in response!");
    const cJSON *platformNode = Json::member(data, "platform");
    if (!Json::isText(platformNode))
        return missing(": Missing 'platform' in response!");

    // From here on nothing can fail. The required outputs and the optional refresh token are set
    // together, so the caller never sees a half-filled set.
    accessToken = Json::text(access);
    expiresIn = Json::text(expires);
    msisdn = Json::text(number);
    lastRefreshDate = Json::integer(refreshDate);
    platform = Json::text(platformNode);
    const cJSON *refresh = Json::member(data, "refresh_token");
    if (Json::isText(refresh))
        refreshToken = Json::text(refresh);
    status = ESMP_NO_ERROR;
    return true;
}

bool OAuth2JsonParser::parseOAuth2Credentials(const std::string &text, OAuth2Credentials &credentials)
{
    if (text.empty()) {
        LOG(ERROR) << "parseOAuth2Credentials" << ": Invalid JSON message";
        return false;
    }
    const JsonTreePtr root = Json::parse(text);
    if (!root) {
        LOG(ERROR) << "parseOAuth2Credentials" << ": error parsing JSON message";
        return false;
    }
    // Only the text of the error is logged, not the document, which may hold tokens.
    if (const cJSON *error = Json::member(root.get(), "error")) {
        LOG(ERROR) << "parseOAuth2Credentials" << ": error in OAuth2 json object: " << Json::text(error);
        return false;
    }
    const cJSON *data = Json::member(root.get(), "data");
    if (!data) {
        LOG(ERROR) << "parseOAuth2Credentials" << ": error in OAuth2 json object: cannot find 'data'";
        return false;
    }
    // The four members are independent and none is required: a "data" object without them still
    // gives true and leaves the record as it was. A caller that needs an access token has to look
    // at the field afterwards. A member of the wrong type counts as absent for the three texts.
    if (const cJSON *node = Json::member(data, "accesstoken"); Json::isText(node))
        credentials.accessToken = Json::text(node);
    if (const cJSON *node = Json::member(data, "refreshtoken"); Json::isText(node))
        credentials.refreshToken = Json::text(node);
    if (const cJSON *node = Json::member(data, "expiresin"); Json::isText(node))
        credentials.expiresIn = Json::text(node);
    if (const cJSON *node = Json::member(data, "lastrefreshdate"))
        credentials.lastRefreshDate = Json::integer(node);
    return true;
}

bool OAuth2JsonParser::parseIdTokenNonce(const std::string &text, std::string &nonce, ESMPStatus &status)
{
    nonce.clear();
    // The status starts as success and is changed only on a failure, where the two answer parsers
    // set it at their end.
    status = ESMP_NO_ERROR;
    if (text.empty()) {
        LOG(ERROR) << "parseIdTokenNonce" << ": invalid JSON message";
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }
    const JsonTreePtr root = Json::parse(text);
    if (!root) {
        LOG(ERROR) << "parseIdTokenNonce" << ": error parsing JSON message";
        status = ESMP_INVALID_JSON;
        return false;
    }
    const cJSON *nonceNode = Json::member(root.get(), "nonce");
    if (!nonceNode) {
        LOG(ERROR) << "parseIdTokenNonce" << ": Missing 'nonce' in response!";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    // Presence is the sole condition; the value is handed back as read, and comparing it with the
    // expected nonce is left to the caller.
    nonce = Json::text(nonceNode);
    return true;
}

bool OAuth2JsonParser::parseIdTokenHeader(const std::string &text, std::string &algorithm, std::string &keyId,
                                          ESMPStatus &status)
{
    algorithm.clear();
    keyId.clear();
    status = ESMP_NO_ERROR;
    if (text.empty()) {
        LOG(ERROR) << "parseIdTokenHeader" << ": invalid JSON message";
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }
    const JsonTreePtr root = Json::parse(text);
    if (!root) {
        LOG(ERROR) << "parseIdTokenHeader" << ": error parsing JSON message";
        status = ESMP_INVALID_JSON;
        return false;
    }
    // Both members are looked up before either output is written, so a header with "alg" but no
    // "kid" leaves both outputs empty.
    const cJSON *alg = Json::member(root.get(), "alg");
    if (!alg) {
        LOG(ERROR) << "parseIdTokenHeader" << ": Missing 'alg' in token header!";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    const cJSON *kid = Json::member(root.get(), "kid");
    if (!kid) {
        LOG(ERROR) << "parseIdTokenHeader" << ": Missing 'kid' in token header!";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    algorithm = Json::text(alg);
    // Raises ASCII letters by hand, independent of the locale: "rs256" becomes "RS256", digits
    // stay. The key id below keeps its case, because it is an identifier to be matched exactly.
    for (char &c : algorithm) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    keyId = Json::text(kid);
    return true;
}

} // namespace Corvane
