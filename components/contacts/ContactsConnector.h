#pragma once

// Whether the application may read the user's contacts.
class ContactsConnector
{
public:
    static bool isContactsAvailable();
};
