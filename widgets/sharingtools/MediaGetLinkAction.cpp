/*
 * Builds the pool-thread request for a file's link, with the guid copied into the closure.
 */
#include "widgets/sharingtools/MediaGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"

PlainGetLinkAction::Request MediaGetLinkAction::makeRequest(const std::string &guid) const
{
    return [guid](Corvane::OVMediaRequestManager &manager, Answer &answer) {
        return manager.getMediaLink(answer.url, {guid});
    };
}
