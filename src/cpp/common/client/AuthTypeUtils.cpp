/*
 * Maps the names of the authentication types to their enum values through one constant table.
 */
#include "common/client/AuthTypeUtils.h"

#include <map>

namespace {

// Built once; lookups from any thread only read it.
const std::map<std::string, AuthType> &authTypesByName()
{
    static const std::map<std::string, AuthType> table = {
        {"sapi", AuthType::Sapi},
        {"oauth2", AuthType::OAuth2},
    };
    return table;
}

} // namespace

bool AuthTypeUtils::isValidAuthType(const std::string &name)
{
    return authTypesByName().count(name) != 0;
}

AuthType AuthTypeUtils::getAuthTypeByName(const std::string &name)
{
    const auto &table = authTypesByName();
    const auto found = table.find(name);
    // Unlike isValidAuthType, this cannot tell "sapi" from an unknown name such as "OAuth2", whose
    // capitals do not match.
    return found == table.end() ? AuthType::Sapi : found->second;
}

std::string AuthTypeUtils::getDefaultAuthTypeName()
{
    return "sapi";
}
