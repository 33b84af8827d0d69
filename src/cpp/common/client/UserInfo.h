#pragma once

#include <string>

// Who logs in on this machine: the login name and the server's id of the account.
struct UserInfo
{
    std::string username;
    std::string userId;
};
