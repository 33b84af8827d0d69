#pragma once

#include "widgets/sharingtools/PlainGetLinkAction.h"

// A folder's link without permissions; the folder's record learns the link's id.
class FolderGetLinkAction : public PlainGetLinkAction
{
    Q_OBJECT

public:
    using PlainGetLinkAction::PlainGetLinkAction;

protected:
    Request makeRequest(const std::string &guid) const override;
    void requestSucceeded(KVX::CoreUtils &coreUtils, const std::string &path, const Answer &answer) override;
};
