/*
 * Looks up response headers without inserting anything, so asking for an absent name leaves the
 * map unchanged.
 */
#include "common/http/AbstractHttpConnection.h"

namespace Corvane {

std::string AbstractHttpConnection::getResponseHeader(const std::string &name) const
{
    const auto it = m_responseHeaders.find(name);
    return it == m_responseHeaders.end() ? std::string() : it->second;
}

} // namespace Corvane
