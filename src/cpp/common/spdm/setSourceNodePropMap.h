#pragma once

#include "common/spdm/ConfigurationNode.h"
#include "common/spdm/iteratorCallbackAbstract.h"

namespace Corvane {

// Copies the free properties of a source configuration onto its node; "name",
// "lastSyncServerTime" and "__DUMMY_KEY__" are written by the caller or not at all.
class setSourceNodePropMap : public iteratorCallbackAbstract
{
public:
    explicit setSourceNodePropMap(ConfigurationNode &sourceNode) : m_sourceNode(sourceNode) {}
    void execute(std::pair<std::string, std::string> item) override;

private:
    ConfigurationNode &m_sourceNode;
};

} // namespace Corvane
