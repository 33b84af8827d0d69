/*
 * Performs the account's root folder request through the request manager it owns and logs
 * cancellation, failure and success differently.
 */
#include "widgets/wizards/FolderUtils.h"

#include "common/orvium/OVMediaRequestManager.h"

#include <easylogging++.h>

#include <string>

FolderUtils::FolderUtils(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_requestManager(std::move(requestManager))
{
}

// Defined here, where OVMediaRequestManager is a complete type, as the unique_ptr needs that to
// delete it.
FolderUtils::~FolderUtils() = default;

Corvane::OVRequestStatus FolderUtils::createFolders()
{
    // Filled by the request but not used further; callers get only the status.
    std::string guid;
    const Corvane::OVRequestStatus status = m_requestManager->getRootFolderGuid(guid);
    if (status == Corvane::OperationCanceled)
        LOG(INFO) << "createFolders" << ": the root folder request was aborted";
    else if (status != Corvane::Success)
        LOG(ERROR) << "createFolders" << ": Error retrieving root folder";
    else
        LOG(INFO) << "Root folder setup success";
    return status;
}
