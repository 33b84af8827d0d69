/*
 * Counts and logs the request without opening a window or emitting a signal.
 */
#include "widgets/account/TermsAndConditionsDialog.h"

#include <easylogging++.h>

void TermsAndConditionsDialog::show()
{
    ++m_shown;
    LOG(WARNING) << "The terms of use must be accepted, but there is no terms dialog yet";
}
