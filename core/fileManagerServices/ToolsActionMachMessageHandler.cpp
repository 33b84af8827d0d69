/*
 * Decodes fixed-size tool requests and either emits a signal for the action or answers with four
 * option flags. processData() checks the size, gets the paths from itemsPath() and picks the
 * action by the command word. Only the options command can produce a reply; otherwise the returned
 * string is empty and the endpoint writes nothing back. The factories create this handler and the
 * framed listener that can carry its messages.
 */
#include "core/fileManagerServices/ToolsActionMachMessageHandler.h"

#include "common/utils/Obfuscator.h"
#include "common/utils/StringsUtils.h"
#include "core/fileManagerServices/LocalFrameNotificationListenerLinux.h"
#include "core/fileManagerServices/MachMessageLayout.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"

#include <easylogging++.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

using namespace MachMessageLayout;

std::unique_ptr<NotificationsListener> ToolsActionListenerFactory::createListener(
    const std::string &serviceName, std::unique_ptr<MessageHandler> handler)
{
    return std::make_unique<LocalFrameNotificationListenerLinux>(serviceName, std::move(handler));
}

std::unique_ptr<ToolsActionMessageHandler> ToolsActionMessageHandlerFactory::createMessageHandler(
    std::unique_ptr<ToolsOptionsProvider> provider)
{
    return std::make_unique<ToolsActionMachMessageHandler>(std::move(provider));
}

ToolsActionMachMessageHandler::ToolsActionMachMessageHandler(std::unique_ptr<ToolsOptionsProvider> provider,
                                                             QObject *parent)
    : ToolsActionMessageHandler(parent)
    , m_provider(std::move(provider))
{
    // The provider may be null. Option requests are then answered with a default-constructed
    // ToolsOptions.
    if (m_provider)
        m_provider->updateCache();
}

ToolsActionMachMessageHandler::~ToolsActionMachMessageHandler() = default;

void ToolsActionMachMessageHandler::updateToolsOptions()
{
    if (m_provider)
        m_provider->updateCache();
}

QStringList ToolsActionMachMessageHandler::itemsPath(const char *json, std::size_t length)
{
    // The text ends at its NUL inside the field; a field without one is no request.
    const void *end = std::memchr(json, '\0', length);
    if (!end)
        return {};
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json, int(static_cast<const char *>(end) - json)), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    QStringList paths;
    // A missing key or a value that is no array gives an empty list. An element that is no string
    // becomes an empty path: ["/a",5] gives "/a" and "".
    for (const QJsonValue &value : document.object().value("itemsPath").toArray())
        paths << value.toString();
    return paths;
}

std::string ToolsActionMachMessageHandler::processData(const char *data)
{
    if (!data)
        return {};
    // A request of another size is released without effect.
    if (readUInt32(data, kSizeOffset) != kRequestSize)
        return {};
    // Comes after the size check because the scan covers a fixed kJsonFieldSize bytes, whatever
    // the message's length.
    const QStringList paths = itemsPath(data + kBodyOffset, kJsonFieldSize);
    if (paths.isEmpty())
        return {};
    switch (readUInt32(data, kCommandOffset)) {
    // Takes the whole list; the other commands use just the first path.
    case MoveTo:
        emit notifyMoveTo(paths);
        return {};
    case GetLink:
        emit getLinkAction(paths.first());
        return {};
    case ToolsOptionsRequest:
        return sendToolsOptionsResponse(paths.first().toUtf8().toStdString(), data);
    case MakePrivate:
        emit makePrivateAction(paths.first());
        return {};
    default:
        return {};
    }
}

std::string ToolsActionMachMessageHandler::sendToolsOptionsResponse(const std::string &requestedPath,
                                                                     const char *request)
{
    // Possible although the list is not empty, as its first element may not have been a string.
    if (requestedPath.empty()) {
        LOG(ERROR) << "sendToolsOptionsResponse" << ": invalid path argument";
        return {};
    }
    // Port 0 asks for no reply, and replyFor() would copy it into the answer.
    if (readUInt32(request, kRemotePortOffset) == 0) {
        LOG(ERROR) << "sendToolsOptionsResponse" << ": can't get remote port from mach header";
        return {};
    }
    std::string path = requestedPath;
    // Has to precede the path check, which splits at "/" only: "/root\..\x" would pass as one
    // component, while "/root/../x" is refused.
    Corvane::StringsUtils::replaceAll(path, "\\", "/");
    // Keeps its defaults when the path is not looked up; the reply is still sent, so the requester
    // isn't left waiting.
    ToolsOptions options;
    // Only a plain absolute path is looked up: "/root/../elsewhere" is no item of the root.
    if (m_provider && isPlainAbsolutePath(path))
        options = m_provider->getToolsOptions(path);
    std::string reply = replyFor(request, kReplySize);
    // The flags follow the 24-byte header, one byte each, in the place where a request has its
    // command. The header's id is the request's plus one, so 100 is answered with 101.
    reply[24] = char(options.shareAllowed);
    reply[25] = char(options.linkAllowed);
    reply[26] = char(options.shared);
    reply[27] = char(options.hasLink);
    return reply;
}
