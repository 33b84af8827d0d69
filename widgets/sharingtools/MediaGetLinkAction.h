#pragma once

#include "widgets/sharingtools/PlainGetLinkAction.h"

// A file's link: a set of one item saved on the server.
class MediaGetLinkAction : public PlainGetLinkAction
{
    Q_OBJECT

public:
    using PlainGetLinkAction::PlainGetLinkAction;

protected:
    Request makeRequest(const std::string &guid) const override;
};
