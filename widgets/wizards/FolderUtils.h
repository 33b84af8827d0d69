#pragma once

#include "common/orvium/OVRequestStatus.h"

#include <memory>

namespace Corvane {
class OVMediaRequestManager;
}

// Makes sure the account's root folder exists at the server before the first sync.
class FolderUtils
{
public:
    explicit FolderUtils(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    virtual ~FolderUtils();

    // One request for the root folder; blocks until it has ended.
    Corvane::OVRequestStatus createFolders();

private:
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};
