/*
 * Stores the names of a fetched profile, then signals either that the terms are not accepted or
 * how the e-mail address stands. The address is told only if the server lets the user edit it,
 * which startEmailCheck asks on a pool thread; the finished handler then passes the newest profile
 * to tellEmailState. m_checking keeps it to one check at a time, m_waiting holds the profile still
 * to be judged, and m_generation marks answers that have become stale.
 */
#include "components/profileChecker/ProfileHandler.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/utils/PooledTasks.h"

#include <easylogging++.h>

#include <QFutureWatcher>

namespace {

// Compared directly with the status in the profile's addresses, so the numbers must match those
// found there.
enum EmailStatus : int32_t { Valid = 0, NotYetValidated = 1, Validating = 2, Unknown = 3 };

} // namespace

ProfileHandler::ProfileHandler(const BrandingInterface *brand, ClientConfig &config,
                               std::unique_ptr<ProfileFieldsHelper> profileFieldsHelper)
    : m_brand(brand)
    , m_config(config)
    , m_profileFieldsHelper(std::move(profileFieldsHelper))
{
}

ProfileHandler::~ProfileHandler() = default;

void ProfileHandler::clearInfo()
{
    m_emailInfo = Corvane::UserEmailInfo();
    m_waiting.reset();
    // Makes the answer of a check still running stale; m_checking stays true until that check
    // ends.
    ++m_generation;
}

void ProfileHandler::profileChanged(const Corvane::OVUserProfile &profile)
{
    m_config.setUserFirstName(profile.firstName);
    m_config.setUserLastName(profile.lastName);
    if (!profile.acceptedTermsAndConditions) {
        LOG(INFO) << "Terms and conditions not accepted";
        // An address check still running was for a profile this one replaces.
        m_waiting.reset();
        ++m_generation;
        emit termsNotAccepted();
        return;
    }
    // With both e-mail steps switched off the server is not asked, though the names above are
    // stored all the same.
    if (!m_brand->isEmailStepEnabled() && !m_brand->isSecondEmailStepEnabled())
        return;
    m_waiting = profile;
    // The check running now answers for this profile too.
    if (!m_checking)
        startEmailCheck();
}

// Needs a profile in m_waiting and no check running; it takes the profile out, so that whatever is
// found there later came during the check.
void ProfileHandler::startEmailCheck()
{
    const Corvane::OVUserProfile profile = *m_waiting;
    m_waiting.reset();
    m_checking = true;
    const int generation = m_generation;
    const std::shared_ptr<ProfileFieldsHelper> helper = m_profileFieldsHelper;
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, profile, generation] {
        const bool editable = watcher->result();
        watcher->deleteLater();
        // Cleared before anything else can start a check, since startEmailCheck sets it again.
        m_checking = false;
        // A check started at generation 4 is dropped if clearInfo or unaccepted terms moved the
        // count to 5 meanwhile.
        if (generation != m_generation) {
            // A new user's profile came meanwhile: it gets an answer of its own.
            if (m_waiting)
                startEmailCheck();
            return;
        }
        const Corvane::OVUserProfile latest = m_waiting.value_or(profile);
        m_waiting.reset();
        if (editable)
            tellEmailState(latest);
    });
    // The helper reads the configuration: the application waits for the task before it goes.
    watcher->setFuture(PooledTasks::run([helper] { return helper->isEmailEditable(); }));
}

void ProfileHandler::tellEmailState(const Corvane::OVUserProfile &profile)
{
    // A pending validation counts before an unvalidated address, which counts before a valid one.
    const Corvane::UserEmailInfo *found = nullptr;
    for (const int32_t status : {Validating, NotYetValidated, Valid}) {
        // The outer loop goes by rank, the inner one by list order: with statuses 0, 1 and 1 the
        // second address is taken. Status 3 is not searched for, so a profile with only such
        // addresses counts as missing.
        for (const Corvane::UserEmailInfo &email : profile.emails) {
            if (email.status == status) {
                found = &email;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found) {
        LOG(INFO) << "Notifying email validation status: missing";
        m_emailInfo = Corvane::UserEmailInfo();
        emit emailMissing();
        return;
    }
    // Status and address must both match what was told last to stay silent; the same address
    // moving from 2 to 0 is told again.
    if (found->status == m_emailInfo.status && found->address == m_emailInfo.address)
        return;
    m_emailInfo = *found;
    const QString address = QString::fromStdString(found->address);
    switch (found->status) {
    case Validating:
        LOG(INFO) << "Notifying email validation status: validating";
        emit emailPendingValidation(address);
        break;
    case NotYetValidated:
        LOG(INFO) << "Notifying email validation status: not yet validated";
        emit emailNotYetValidated(address);
        break;
    default:
        LOG(INFO) << "Notifying email validation status: valid";
        emit emailValid(address);
        break;
    }
}
