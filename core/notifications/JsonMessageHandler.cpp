/*
 * Passes each call to the one tokenizer it owns, which holds the found objects between parse and
 * the list read.
 */
#include "core/notifications/JsonMessageHandler.h"

JsonMessageHandler::JsonMessageHandler()
    : m_tokenizer(std::make_unique<JsonMessageTokenizer>())
{
}

JsonMessageHandler::~JsonMessageHandler() = default;

bool JsonMessageHandler::parse(const QByteArray &data) const
{
    return m_tokenizer->parse(data);
}

QStringList JsonMessageHandler::getJsonMessagesList() const
{
    return m_tokenizer->getMessages();
}
