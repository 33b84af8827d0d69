/*
 * Asks the server for the profile fields and reduces the answer to whether the e-mail address may
 * be changed.
 */
#include "components/profileChecker/ProfileFieldsHelper.h"

#include "sapi/profile/ProfileRequestManagerInterface.h"

#include <easylogging++.h>

ProfileFieldsHelper::ProfileFieldsHelper(std::unique_ptr<Sapi::ProfileRequestManagerInterface> requestManager)
    : m_requestManager(std::move(requestManager))
{
}

ProfileFieldsHelper::~ProfileFieldsHelper() = default;

bool ProfileFieldsHelper::isEmailEditable() const
{
    std::vector<Sapi::ProfileField> fields;
    const Corvane::OVRequestStatus status = m_requestManager->getProfileFields(fields);
    // A server without this request sets no limits, so the address counts as editable; a cancelled
    // or failed request counts as not editable.
    if (status == Corvane::NotSupported)
        return true;
    if (status == Corvane::OperationCanceled) {
        LOG(INFO) << "isEmailEditable" << ": the profile fields request was aborted";
        return false;
    }
    if (status != Corvane::Success) {
        LOG(ERROR) << "isEmailEditable" << ": error " << status << " while getting the profile fields";
        return false;
    }
    for (const Sapi::ProfileField &field : fields)
        if (field.name == "email")
            return field.editable;
    // The list came but has no field named "email": without a permission the answer is no.
    return false;
}
