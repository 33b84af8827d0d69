#pragma once

#include "widgets/sharingtools/PlainGetLinkAction.h"

// A folder's link without permissions; the folder's record learns the link's id.
class FolderGetLinkAction : public PlainGetLinkAction
{
    Q_OBJECT

public:
    using PlainGetLinkAction::PlainGetLinkAction;

protected:
    Corvane::OVRequestStatus request(std::string &url) override;
};
