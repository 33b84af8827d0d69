/*
 * Carries one folder's shared link as plain values, with no checks of its own. The constructor
 * takes its arguments by value and moves them in, so a caller that passes temporaries avoids
 * copying the texts.
 */
#pragma once

#include "common/orvium/codec/LinkInfo.h"
#include "common/orvium/codec/LinkPermissions.h"

#include <string>
#include <utility>

namespace Corvane {

// One folder's shared link.
struct FolderLink
{
    FolderLink(std::string folderNameValue, std::string folderIdValue, std::string linkNameValue,
               LinkPermissions permissionsValue, LinkInfo infoValue)
        : folderName(std::move(folderNameValue))
        , folderId(std::move(folderIdValue))
        , linkName(std::move(linkNameValue))
        , permissions(std::move(permissionsValue))
        , info(std::move(infoValue))
    {}

    std::string folderName;
    std::string folderId;  // the folder's server id in decimal
    std::string linkName;
    LinkPermissions permissions;
    LinkInfo info;
};

} // namespace Corvane
