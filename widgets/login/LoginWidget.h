#pragma once

#include "widgets/dialogs/RaiseDialog.h"

#include <string>
#include <vector>

// The common base of the login dialogs. After an accepted exec() the user is logged in.
class LoginWidget : public RaiseDialog
{
    Q_OBJECT

public:
    using RaiseDialog::RaiseDialog;

    virtual bool getKeepLoggedIn() const = 0;
    virtual std::vector<std::string> getRemoteFolders() const = 0;
    virtual bool isAccountChanged() const = 0;
};
