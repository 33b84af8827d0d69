#pragma once

#include <string>

// A request for another instance of the application, as one message value; its text is what
// goes on the wire.
class ToolsActionNotification
{
public:
    virtual ~ToolsActionNotification() = default;

    // The request's name ("x-category").
    virtual std::string getCategory() const = 0;
    // False for a value that must not be sent.
    virtual bool isValid() const { return !getCategory().empty(); }
    // {"x-category":"<name>"}, compact; empty for an invalid value.
    virtual std::string toString() const;
};

// The three requests of the single-instance guard.
class CategoryNotification : public ToolsActionNotification
{
public:
    explicit CategoryNotification(std::string category)
        : m_category(std::move(category))
    {
    }
    std::string getCategory() const override { return m_category; }

private:
    std::string m_category;
};
