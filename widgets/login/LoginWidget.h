#pragma once

#include <QDialog>

#include <string>
#include <vector>

// The common base of the login dialogs; the dialogs themselves come with their own issue.
class LoginWidget : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

    virtual bool getKeepLoggedIn() const = 0;
    virtual std::vector<std::string> getRemoteFolders() const = 0;
    virtual bool isAccountChanged() const = 0;
};
