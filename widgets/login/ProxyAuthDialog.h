/*
 * Declares a prompt that the caller runs with exec() and, once it is accepted, reads through the
 * two getters while the object still exists.
 */
#pragma once

#include "widgets/dialogs/RaiseDialog.h"

#include <memory>
#include <string>

class BrandingInterface;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the network proxy's user name and password; the caller stores and uses them.
class ProxyAuthDialog : public RaiseDialog
{
    Q_OBJECT

public:
    explicit ProxyAuthDialog(const BrandingInterface &brand, QWidget *parent = nullptr);
    ~ProxyAuthDialog() override;

    std::string getUsername() const;
    std::string getPassword() const;
    void onCredentialEntered();

private:
    // Plain pointers suffice, since the widgets belong to the dialog through Qt's parent chain.
    struct Form
    {
        QLabel *m_descriptionLabel = nullptr;
        QLineEdit *m_usernameEdit = nullptr;
        QLineEdit *m_passwordEdit = nullptr;
        QPushButton *m_okButton = nullptr;
        QPushButton *m_cancelButton = nullptr;
    };
    std::unique_ptr<Form> m_form;
};
