#pragma once

#include "common/orvium/codec/OVItemJsonParser.h"

#include <memory>
#include <string>

namespace Corvane {

class OVFolderItemInfo;

// The item codec of the folder source: it builds folder records and formats a folder for the
// save request.
class OVFolderJsonParser : public OVItemJsonParser
{
public:
    OVFolderJsonParser() = default;
    ~OVFolderJsonParser() override = default;

    std::unique_ptr<OVSyncableItem> createSyncItemInfo() const override;
    bool parseSourceItem(const cJSON *item, OVSyncableItem *record) override;

    // The save request: "data" with "id" and "parentid" (when known), "name", "magic", the two
    // dates in local time and "devicename" (when set). True when the body is not empty.
    bool formatItem(const OVFolderItemInfo *folder, std::string &body);
};

} // namespace Corvane
