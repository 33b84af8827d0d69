#pragma once

#include "widgets/dialogs/RaiseDialog.h"

// The base of the windows that send one request to the server on the user's behalf.
class RequestDialog : public RaiseDialog
{
    Q_OBJECT

public:
    using RaiseDialog::RaiseDialog;

signals:
    // The user cancelled the dialog.
    void requestRejected();
    // The request failed in a way that needs the user logged out.
    void logoutRequest();
};
