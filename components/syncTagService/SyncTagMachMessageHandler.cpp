/*
 * Answers the extension's binary requests and turns refresh progress into badge hints. A request
 * enters through processData, has its size checked and is dispatched on its command number; a
 * refused one yields an empty string. The proxy's signals drive the slots, which tell the provider
 * first and broadcast afterwards, so a status asked for in response to a hint is read after the
 * provider has heard the news. syncStarted and syncEnded share m_foldersToUpdate, which grows
 * during a refresh and is emptied at its end.
 */
#include "components/syncTagService/SyncTagMachMessageHandler.h"

#include "components/syncTagService/SyncNotificationProxy.h"
#include "core/fileManagerServices/MachMessageLayout.h"
#include "core/syncTagStatus/SyncTagStatusProviderInterface.h"

#include <easylogging++.h>

#include <QDir>
#include <QFileInfo>

#include <cstring>

using namespace MachMessageLayout;

SyncTagMachMessageHandler::SyncTagMachMessageHandler(std::unique_ptr<SyncTagStatusProviderInterface> provider,
                                                     std::unique_ptr<SyncNotificationProxy> proxy,
                                                     const std::string &rootPath)
    : m_provider(std::move(provider))
    , m_proxy(std::move(proxy))
    , m_rootPath(rootPath)
{
    // getFoldersToUpdate looks for this text in paths built by QDir::absolutePath, so an existing
    // root is brought into the same form. A root that does not exist stays as given.
    const QFileInfo root(QString::fromUtf8(rootPath.c_str()));
    if (root.exists())
        m_rootPath = QDir(root.absoluteFilePath()).absolutePath().toUtf8().toStdString();
    if (m_proxy) {
        connect(m_proxy.get(), &SyncNotificationProxy::syncStarted, this, &SyncTagMachMessageHandler::syncStarted);
        connect(m_proxy.get(), &SyncNotificationProxy::itemBegunTransfer, this,
                &SyncTagMachMessageHandler::itemBegunTransfer);
        connect(m_proxy.get(), &SyncNotificationProxy::itemEndTransfer, this,
                &SyncTagMachMessageHandler::itemEndTransfer);
        connect(m_proxy.get(), &SyncNotificationProxy::syncEnded, this, &SyncTagMachMessageHandler::syncEnded);
        connect(m_proxy.get(), &SyncNotificationProxy::updateSharedItemAtPath, this,
                &SyncTagMachMessageHandler::updateSharedItemAtPath);
    }
    if (m_provider)
        m_provider->initCache();
}

// Defaulted here because the unique_ptr members need the complete provider and proxy types, which
// the header only declares.
SyncTagMachMessageHandler::~SyncTagMachMessageHandler() = default;

std::string SyncTagMachMessageHandler::processData(const char *data)
{
    if (!data) {
        LOG(ERROR) << "invalid null mach message received";
        return {};
    }
    return handleMachMessage(data);
}

std::string SyncTagMachMessageHandler::handleMachMessage(const char *data)
{
    // The command must lie inside what arrived.
    if (readUInt32(data, kSizeOffset) < kBodyOffset) {
        LOG(ERROR) << "invalid mach message size " << readUInt32(data, kSizeOffset);
        return {};
    }
    switch (readUInt32(data, kCommandOffset)) {
    case 0:
        return sendRootFolderResponse(data);
    case 1:
        return sendSyncTagStatusResponse(data);
    default:
        LOG(ERROR) << "invalid command type";
        return {};
    }
}

std::string SyncTagMachMessageHandler::sendRootFolderResponse(const char *request)
{
    if (readUInt32(request, kRemotePortOffset) == 0) {
        LOG(ERROR) << "sendRootFolderResponse" << ": can't get remote port from mach header";
        return {};
    }
    std::string reply = replyFor(request, kRootReplySize);
    // The same number of bytes is taken out as put in, so what follows the field keeps its offset:
    // a 20-byte root overwrites 20 bytes, a 1100-byte root is cut to its first 1024.
    reply.replace(kHeaderSize, std::min(m_rootPath.size(), kRootFieldSize), m_rootPath, 0, kRootFieldSize);
    reply.resize(kRootReplySize, '\0');
    return reply;
}

std::string SyncTagMachMessageHandler::sendSyncTagStatusResponse(const char *request)
{
    const std::size_t size = readUInt32(request, kSizeOffset);
    const char *text = request + kBodyOffset;
    // Cannot wrap below zero, because handleMachMessage has already refused sizes under
    // kBodyOffset. With the path at 28, a 40-byte message leaves 12 bytes: "/root/a" takes 7, its
    // terminator 1, and the other 4 must be zero.
    const std::size_t available = size - kBodyOffset;
    const void *end = std::memchr(text, '\0', available);
    // The path must end inside the message, and only zero padding may follow it.
    if (!end) {
        LOG(ERROR) << "sendSyncTagStatusResponse" << ": item path without end in a message of " << size << " bytes";
        return {};
    }
    const std::size_t length = std::size_t(static_cast<const char *>(end) - text);
    for (std::size_t i = length; i < available; ++i) {
        if (text[i] != '\0') {
            LOG(ERROR) << "sendSyncTagStatusResponse" << ": bytes after the item path";
            return {};
        }
    }
    if (length == 0) {
        LOG(ERROR) << "sendSyncTagStatusResponse" << ": invalid empty item path argument";
        return {};
    }
    if (readUInt32(request, kRemotePortOffset) == 0) {
        LOG(ERROR) << "sendSyncTagStatusResponse" << ": can't get remote port from mach header";
        return {};
    }
    const std::string path(text, length);
    // NoStatus is also the answer without a provider, for a path over kMaxPathSize and for one
    // that is not plain and absolute. These get a normal reply, unlike the malformed requests
    // above, which get none.
    SyncTagItemStatus status = NoStatus;
    // "/root/../elsewhere" is outside: its text must not place it under the root.
    if (m_provider && length <= kMaxPathSize && isPlainAbsolutePath(path))
        status = m_provider->getItemSyncStatus(path);
    std::string reply = replyFor(request, kStatusReplySize);
    // The status fills the four bytes just before kBodyOffset. Going through int32_t keeps the bit
    // pattern of a negative value, so -1 would travel as 0xFFFFFFFF.
    writeUInt32(reply, kBodyOffset - 4, uint32_t(int32_t(status)));
    return reply;
}

std::set<std::string> SyncTagMachMessageHandler::getFoldersToUpdate(const std::vector<std::string> &changes) const
{
    // The set merges parents shared by several changes. With root "/data/box", the change
    // "/data/box/a/b.txt" adds "/data/box/a" and then "/data/box"; the next step up, "/data", no
    // longer contains the root text and ends the climb.
    std::set<std::string> folders;
    for (const std::string &path : changes) {
        QDir folder = QFileInfo(QString::fromUtf8(path.c_str())).absoluteDir();
        while (true) {
            const std::string absolute = folder.absolutePath().toUtf8().toStdString();
            // Inserted before any comparison with the root, so the path's own folder is in the
            // result in every case.
            folders.insert(absolute);
            // cdUp returns false when there is no existing parent to move to, which also stops the
            // loop at the file system root.
            if (!folder.cdUp())
                break;
            if (folder.absolutePath().toUtf8().toStdString().find(m_rootPath) == std::string::npos)
                break;
        }
    }
    return folders;
}

void SyncTagMachMessageHandler::notify(const std::string &path)
{
    // The result can be ignored, since updateSyncTagForItem returns true whether or not a
    // broadcaster exists.
    m_notifier.updateSyncTagForItem(path);
}

void SyncTagMachMessageHandler::syncStarted(const std::vector<std::string> &changes)
{
    if (m_provider)
        m_provider->startSync(changes);
    for (const std::string &path : changes)
        notify(path);
    // The parts of one refresh's changes add up until it ends.
    const std::set<std::string> folders = getFoldersToUpdate(changes);
    m_foldersToUpdate.insert(folders.begin(), folders.end());
    // Empty only if no part of this refresh has named a change so far; the root then stands in for
    // the unknown places.
    if (m_foldersToUpdate.empty())
        notify(m_rootPath);
    for (const std::string &folder : m_foldersToUpdate)
        notify(folder);
}

// The start of a transfer changes no badge here; the slot only completes the set of connections.
void SyncTagMachMessageHandler::itemBegunTransfer(const QString &) {}

void SyncTagMachMessageHandler::itemEndTransfer(const Corvane::HistoryEvent &event)
{
    const std::string path = event.getPath();
    if (m_provider)
        m_provider->itemTransfered(event);
    // An event without a path still reaches the provider, but there is no item to send a hint for.
    if (!path.empty())
        notify(path);
}

void SyncTagMachMessageHandler::syncEnded()
{
    if (m_provider)
        m_provider->syncEnded();
    // The folders gathered since the start are announced again now that the provider knows the
    // refresh is over. They are cleared only after the loop, so the next refresh begins with an
    // empty set.
    if (m_foldersToUpdate.empty())
        notify(m_rootPath);
    for (const std::string &folder : m_foldersToUpdate)
        notify(folder);
    m_foldersToUpdate.clear();
}

// Sends the hint alone and leaves the provider untouched, unlike updateSharedItemAtPath.
void SyncTagMachMessageHandler::updateItemAtPath(const QString &path)
{
    notify(path.toUtf8().toStdString());
}

void SyncTagMachMessageHandler::updateSharedItemAtPath(const QString &path)
{
    const std::string itemPath = path.toUtf8().toStdString();
    if (m_provider)
        m_provider->updateSharedItem(itemPath);
    notify(itemPath);
}
