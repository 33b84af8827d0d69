/*
 * Turns the stored permission state into a yes or no: an undecided state is asked about once, and
 * whatever is then not granted counts as no.
 */
#include "components/contacts/ContactsConnector.h"

#include "components/contacts/ContactsPermissionLinux.h"

#include <easylogging++.h>

bool ContactsConnector::isContactsAvailable()
{
    ContactsPermissionLinux::Status status = ContactsPermissionLinux::status();
    if (status == ContactsPermissionLinux::Undecided) {
        // One question; an answer that never comes must not keep the caller spinning.
        ContactsPermissionLinux::requestAccess();
        status = ContactsPermissionLinux::status();
    }
    if (status != ContactsPermissionLinux::Granted)
        return false;
    // Reads the state file again, so this fails only if the grant vanished since the last read.
    if (!ContactsPermissionLinux::isAddressBookAvailable()) {
        LOG(ERROR) << "Unable to get AddressBook reference even in CNAuthorizationStatusAuthorized";
        return false;
    }
    return true;
}
