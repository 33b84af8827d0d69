/*
 * Setters and a getter for an account's profile and features; each setter changes the account,
 * stamps the change time and marks the state dirty within one lock.
 */
#include "tools/testserver/ServerState.h"

namespace testserver {

// An absent optional keeps the old value, while a present but empty string overwrites it. The
// change time moves even when no field is given. An unknown user gives false and changes nothing.
bool ServerState::setProfile(const std::string &user, const std::optional<std::string> &email,
                             const std::optional<std::string> &emailStatus, const std::optional<std::string> &firstName,
                             const std::optional<std::string> &lastName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return false;
    if (email)
        account->email = *email;
    if (emailStatus)
        account->emailStatus = *emailStatus;
    if (firstName)
        account->firstName = *firstName;
    if (lastName)
        account->lastName = *lastName;
    account->profileChangedAt = now();
    markDirty();
    return true;
}

bool ServerState::setFeatures(const std::string &user, std::vector<std::pair<std::string, std::string>> features)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return false;
    account->features = std::move(features);
    account->featuresChangedAt = now();
    markDirty();
    return true;
}

std::vector<std::pair<std::string, std::string>> ServerState::features(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    // The copy is made before the lock is released. An unknown user gives the same empty list as
    // an account without features.
    return account ? account->features : std::vector<std::pair<std::string, std::string>>{};
}

} // namespace testserver
