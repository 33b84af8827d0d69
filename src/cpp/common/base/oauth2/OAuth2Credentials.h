#pragma once

#include "auth/UserCredentials.h"

namespace Corvane {

// A token document as read from the server: the same record as the user's credentials.
using OAuth2Credentials = UserCredentials;

} // namespace Corvane
