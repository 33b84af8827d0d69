/*
 * Passes a key/value pair on to the referenced node as a property unless its key is reserved.
 */
#include "common/spdm/setSourceNodePropMap.h"

namespace Corvane {

void setSourceNodePropMap::execute(std::pair<std::string, std::string> item)
{
    if (item.first == "name" || item.first == "__DUMMY_KEY__" || item.first == "lastSyncServerTime")
        return;
    m_sourceNode.setPropertyValue(item.first, item.second);
}

} // namespace Corvane
