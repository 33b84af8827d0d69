#pragma once

// The platform's watcher of the user's address book.
class ContactsWatcherImplInterface
{
public:
    virtual ~ContactsWatcherImplInterface() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};
