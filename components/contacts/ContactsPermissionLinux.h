#pragma once

#include <string>

// The contacts permission on Linux, where no address-book service asks the user: a stand-in state
// kept in the file "contacts-permission" of the application's configuration folder, holding
// "granted", "refused" or "undecided". No file, or anything else in it, is refused.
class ContactsPermissionLinux
{
public:
    enum Status { Undecided = 0, Refused = 2, Granted = 3 };

    // The folder of the state file; set once at start-up.
    static void setFolder(const std::string &folder);
    static Status status();
    // Stands for the system's question to the user; there is nobody to ask here, so it returns at
    // once and the status stays as it is.
    static void requestAccess();
    // Whether the address book itself can be reached once access is granted.
    static bool isAddressBookAvailable();
    // The stand-in address book: the folder "addressbook" beside the state file; empty when no
    // folder is set.
    static std::string addressBookFolder();

private:
    static std::string statePath();
};
