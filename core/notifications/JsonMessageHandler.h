#pragma once

#include "core/notifications/JsonMessageTokenizer.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

// The JSON objects of one message, for the handlers that speak JSON.
class JsonMessageHandler
{
public:
    JsonMessageHandler();
    virtual ~JsonMessageHandler();

    // False when the message's braces do not balance; read the list only after true.
    virtual bool parse(const QByteArray &data) const;
    virtual QStringList getJsonMessagesList() const;

private:
    std::unique_ptr<JsonMessageTokenizer> m_tokenizer;
};
