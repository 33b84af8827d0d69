#include "sync/propagation/DownloadFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/NotificationCodes.h"
#include "common/http/DownloadProgressObserver.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/CacheSyncItem.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/LocalSyncItem.h"
#include "sync/QuotaHandler.h"
#include "sync/RemoteSyncItem.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"
#include "sync/propagation/DownloadBatch.h"

#include <easylogging++.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace Sync {

namespace {

// The user's file at path is still the one the last sync left (or there is none): only then
// may something take its place.
// An empty file is never sent, so it never meets the server's file of its name as a conflict and
// would keep it out for good; holding nothing, it gives way, unless it was written in the last
// seconds (a save that empties the file first may be under way).
bool isEmptyFileGivingWay(const LocalTreeGuard::Entry &entry)
{
    const int64_t age = int64_t(std::time(nullptr)) - entry.modificationTime;
    return entry.kind == LocalTreeGuard::Entry::File && entry.size == 0 && (age >= 2 || age < 0);
}

bool isEmptyFileJustWritten(const LocalTreeGuard::Entry &entry)
{
    return entry.kind == LocalTreeGuard::Entry::File && entry.size == 0 && !isEmptyFileGivingWay(entry);
}

bool sameFile(const LocalTreeGuard::Entry &now, const LocalTreeGuard::Entry &before)
{
    return now.kind == LocalTreeGuard::Entry::File && before.kind == now.kind && before.size == now.size
        && now.modificationTime == before.modificationTime && now.modificationMillis == before.modificationMillis
        && now.creationTime == before.creationTime;
}

bool sameEmptyFile(const LocalTreeGuard::Entry &now, const LocalTreeGuard::Entry &before)
{
    return now.size == 0 && sameFile(now, before);
}

// The file a download was placed as, with the checksum computed while its bytes were written.
std::unique_ptr<LocalSyncItem> scanPlacedFile(const std::string &path, const std::string &checksum)
{
    std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(path);
    if (!local) {
        LOG(ERROR) << "Cannot access moved downloaded file";
        return nullptr;
    }
    if (!checksum.empty())
        local->setChecksum(checksum);
    return local;
}

// `ownPlace`: the path is where the item's own file was left, so an empty file there is the
// item's, emptied here; elsewhere it may be another item's.
bool mayReplace(const std::string &path, const Corvane::OVSyncItemInfo *cached, bool ownPlace = true)
{
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(path);
    if (entry.kind == LocalTreeGuard::Entry::Absent || (ownPlace && isEmptyFileGivingWay(entry)))
        return true;
    if (!cached)
        return false;
    if (LocalTreeGuard::isUnchanged(entry, cached->getSize(), cached->getModificationDateSecs()))
        return true;
    // Only touched (placed by a refresh that could not record it, say): it holds the version the
    // record names, which the server has, and nothing of the user's.
    return entry.kind == LocalTreeGuard::Entry::File && entry.size == cached->getSize()
           && StoreItemsUtils::hasContentOnServer(*cached)
           && SyncUtils::isSameContent(Corvane::FileSystem::getFileChecksum(path), cached->getChecksum());
}

// Beside each spool file, the server version its bytes belong to.
std::string versionNotePath(const std::string &spool)
{
    return spool + ".version";
}

std::string versionOf(const Corvane::OVSyncItemInfo &record)
{
    return record.getRemoteItemETag() + "\n" + std::to_string(record.getSize());
}

std::string readVersionNote(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// Private to the user, as the spool file it describes.
bool writeVersionNote(const std::string &path, const std::string &version)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, version.data(), version.size()) == ssize_t(version.size());
    return ::close(descriptor) == 0 && written;
}

// Renames the flushed spool file to the destination; the batch flushes the destination's folder
// before anything is recorded.
bool placeFlushedSpoolFile(const std::string &spool, const std::string &destination, bool replace)
{
    const bool moved = replace ? Corvane::FileSystem::moveFile(spool, destination)
                               : Corvane::FileSystem::renameFile(spool, destination);
    if (!moved)
        return false;
    Corvane::FileSystem::unlinkFile(versionNotePath(spool));
    return true;
}

// The record of a placed download names the version received, not the one the change was
// built from.
void recordVersion(Corvane::OVSyncItemInfo &record, int64_t size, const std::string &etag)
{
    if (size >= 0)
        record.setSize(size);
    if (!etag.empty()) {
        record.setRemoteItemETag(etag);
        record.setLocalItemETag(etag);
    }
}

std::vector<std::string> pathsOf(const ChangeSyncItem &change)
{
    std::vector<std::string> paths{change.getPath()};
    if (const CacheSyncItem *cached = change.getCacheItem())
        paths.push_back(cached->getPath());
    if (const Corvane::OVSyncItemInfo *record = change.getCacheFileStoreItem())
        paths.push_back(record->getLocalItemPath());
    return paths;
}
} // namespace

DownloadFileAction::DownloadFileAction(Corvane::FileSystemStoreInterface &store, const std::string &spoolFolder,
                                       EventSender &events, QuotaHandler &quotaHandler,
                                       IncomingItemsStoreInterface &incomingStore,
                                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                       const std::string &rootFolder)
    : m_store(store)
    , m_spoolFolder(spoolFolder)
    , m_events(events)
    , m_quotaHandler(quotaHandler)
    , m_incomingStore(incomingStore)
    , m_requestManager(std::move(requestManager))
    , m_guard(rootFolder)
{
}

DownloadFileAction::~DownloadFileAction() = default;

std::unique_ptr<DownloadBatch> DownloadFileAction::newBatch() const
{
    return std::make_unique<DownloadBatch>(m_store, m_incomingStore);
}

DownloadBatch &DownloadFileAction::batch() const
{
    if (m_batch)
        return *m_batch;
    if (!m_ownBatch)
        m_ownBatch = newBatch();
    return *m_ownBatch;
}

SyncUtils::NameTaken DownloadFileAction::takenHere() const
{
    // A file waiting in the batch holds its name as much as a record of the cache does: a name
    // chosen for another file now would be in its way when it is put in place.
    return [this, inCache = SyncUtils::takenInCache(m_store)](const std::string &path) {
        return inCache(path) || batch().touches({path});
    };
}

Corvane::OVRequestStatus DownloadFileAction::propagate(const ChangeSyncItem &change) const
{
    // What this change reads of the disk and the cache must already show the files waiting in
    // the batch at its paths.
    if (batch().touches(pathsOf(change)))
        batch().finish();
    Corvane::OVRequestStatus status = propagateChange(change);
    // Alone, the download is placed and recorded before the action returns.
    if (m_ownBatch) {
        m_ownBatch->finish();
        if (!m_ownBatch->takeFailures().empty() && status == Corvane::Success)
            status = Corvane::GenericError;
    }
    return status;
}

Corvane::OVRequestStatus DownloadFileAction::propagateChange(const ChangeSyncItem &change) const
{
    m_askedSize = -1;
    m_askedETag.clear();
    const ChangeType type = change.getChangeType();
    if (type == Created || type == ReDownload)
        return downloadNewItem(change);
    LOG(INFO) << "Updating local file: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
    if (isContentChanged(change))
        return downloadItem(change);
    const std::unique_ptr<Corvane::OVSyncItemInfo> current = currentCacheRecord(change);
    if (current ? SyncItemUtils::isRemotelyMoved(change, *current) : SyncItemUtils::isRemotelyMoved(change))
        return moveItem(change);
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
    LOG(INFO) << "Not download not move. Local serverLastUpdateTime: " << (cached ? cached->getServerLastUpdate() : 0)
              << "; remote serverLastUpdateTime: " << (remote ? remote->getServerLastUpdate() : 0);
    // The record takes the server's time of this version, or the item is met as changed again.
    if (current && remote && remote->getServerLastUpdate() > current->getServerLastUpdate()) {
        current->setServerLastUpdate(remote->getServerLastUpdate());
        m_store.updateFile(current.get());
    }
    if (const RemoteSyncItem *item = change.getRemoteItem())
        m_incomingStore.removeItem(*item);
    return Corvane::Success;
}

bool DownloadFileAction::isContentChanged(const ChangeSyncItem &change) const
{
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *remote = change.getRemoteFileStoreItem();
    if (!cached || !remote) {
        LOG(ERROR) << "isContentChanged" << ": wrong intput parameters";
        return true;
    }
    if (cached->getRemoteItemETag() == remote->getRemoteItemETag())
        return false;
    LOG(INFO) << "Content changed local Etag: " << cached->getLocalItemETag()
              << "; remote ETag: " << remote->getRemoteItemETag();
    return true;
}

Corvane::OVRequestStatus DownloadFileAction::downloadNewItem(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Downloading new file: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
    if (!m_quotaHandler.fitsOnLocalStorage(change))
        return Corvane::LocalSpaceExceeded;
    if (change.getChangeType() == ReDownload && change.getGuid().empty()) {
        LOG(WARNING) << "Request to redownload local only item (with no guid): " << Obfuscator::filePath(change.getPath())
                     << " - delete it from store";
        m_store.removeFile(change.getCacheStoreItem());
        return Corvane::Success;
    }
    const Corvane::OVSyncItemInfo *remote = change.getRemoteFileStoreItem();
    const RemoteSyncItem *remoteItem = change.getRemoteItem();
    if (!remote || !remoteItem)
        return Corvane::InvalidParam;

    std::unique_ptr<Corvane::OVSyncItemInfo> record(remote->clone());
    sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadStartedEvent);
    m_outdated = false;
    m_nameOwnHere = false;
    // Asked again from the cache's record, which may be behind the server: looked up first.
    Corvane::OVRequestStatus status = change.getChangeType() == ReDownload ? updateItemInfoAndDownload(*record)
                                                                          : downloadWithKnownLink(*record);
    if (status == Corvane::NotFound || status == Corvane::Expired) {
        LOG(INFO) << "Download url expired for file: " << Obfuscator::filePath(change.getPath())
                  << ", updating info and retrying";
        status = updateItemInfoAndDownload(*record);
    }
    if (status == Corvane::Success && m_outdated) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return Corvane::Success;
    }
    if (status != Corvane::Success) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        if (status != Corvane::NotFound)
            return status;
        m_incomingStore.removeItem(*remoteItem);
        sendHistoryEvent(change, Corvane::HistoryEvent::LocalAdd, Corvane::HistoryEvent::NotOnServer);
        return Corvane::Success;
    }

    const std::string spool = spoolPath(change);
    if (!checkDownloadedFileSize(change)) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return Corvane::Success;
    }
    moveLaterArrivalAside(change);
    dropExcludedRecordInTheWay(change);
    const std::string there = DiskPath::existing(change.getPath());
    // Only a file no item of the cache holds: an emptied file of another item keeps its place.
    const LocalTreeGuard::Entry found = LocalTreeGuard::readEntry(there);
    const std::unique_ptr<Corvane::OVSyncItemInfo> recordThere = m_store.getFileByPath(change.getPath());
    const bool noRecordThere = !recordThere;
    const FileAtOwnPlace atOwnPlace = fileAtOwnPlace(change, recordThere.get(), found, spool);
    // Such a file may be a save under way: a later refresh finds it given way, or holding the
    // user's content to meet the server's file as one made on both sides. Placed under a clash
    // name now, the server's file would take that name on every device.
    if (noRecordThere && isEmptyFileJustWritten(found)) {
        LOG(INFO) << "File GUID = " << remote->getGuid() << " waits: an empty file was just written at "
                  << Obfuscator::filePath(change.getPath());
        removeSpoolFile(spool);
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return Corvane::Success;
    }
    const bool overEmptyFile = isEmptyFileGivingWay(found) && noRecordThere;
    const bool keepThere = atOwnPlace == FileAtOwnPlace::ThisVersion;
    const bool overOwnFile = atOwnPlace == FileAtOwnPlace::RecordedVersion;
    // Fetched again under a clash name of its own: back under the server's name once nothing
    // here holds that any more, else under its own, which the server is still to learn.
    const bool nameOwnHere = change.getChangeType() == ReDownload && m_nameOwnHere;
    const std::string serverNamed =
        nameOwnHere ? PathUtils::getParentPath(change.getPath()) + "/" + m_serverName : std::string();
    const bool underServerName = nameOwnHere && found.kind == LocalTreeGuard::Entry::Absent && !overEmptyFile
                                 && !keepThere && !overOwnFile
                                 && LocalTreeGuard::readEntry(DiskPath::existing(serverNamed)).kind
                                        == LocalTreeGuard::Entry::Absent
                                 && !takenHere()(serverNamed);
    const std::string destination = underServerName                         ? serverNamed
                                    : overEmptyFile || keepThere || overOwnFile ? change.getPath()
                                    : SyncUtils::checkAndGetItemDestinationPath(change, takenHere());
    if (destination.empty()) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return leaveOutWithoutAName(change, spool);
    }
    if (underServerName)
        LOG(INFO) << "File GUID = " << remote->getGuid() << " comes back under the server's name "
                  << Obfuscator::filePath(destination) << ", not " << Obfuscator::filePath(change.getPath());
    const LocalTreeGuard guard = m_guard;
    EventSender *events = &m_events;
    const ChangeSyncItem *changed = &change;
    const std::string guid = remote->getGuid();
    const std::string name = remote->getName();
    const std::string checksum = m_receivedChecksum;
    const int64_t askedSize = m_askedSize;
    const std::string askedETag = m_askedETag;
    batch().add(spool, remote->getSize(), {destination, change.getPath()}, [=]() {
        DownloadBatch::Placed placed;
        // Never over anything else: what appeared at the destination since it was chosen stays
        // (the empty file is asked again, as the batch may have waited). The same empty file,
        // untouched since, still gives way, though the clock has reached a time it was dated ahead.
        const LocalTreeGuard::Entry now = LocalTreeGuard::readEntry(there);
        const bool replace = (overEmptyFile && (isEmptyFileGivingWay(now) || sameEmptyFile(now, found)))
                             || (overOwnFile && sameFile(now, found));
        const bool inPlace = overEmptyFile || keepThere || overOwnFile;
        const std::string onDisk = inPlace ? there : DiskPath::forNew(destination);
        placed.failed = changed->getPath();
        if (keepThere) {
            // Written since it was compared, it is the user's: the next refresh meets it anew.
            if (!sameFile(now, found)) {
                LOG(WARNING) << "File GUID = " << guid << " changed at its place while it was fetched; left as it is";
                return placed;
            }
            Corvane::FileSystem::unlinkFile(spool);
            Corvane::FileSystem::unlinkFile(versionNotePath(spool));
        } else if (!guard.mayChange(onDisk, "downloadNewItem") || !placeFlushedSpoolFile(spool, onDisk, replace)) {
            LOG(ERROR) << "Cannot move downloaded file";
            return placed;
        }
        std::unique_ptr<LocalSyncItem> local = scanPlacedFile(destination, checksum);
        if (!local)
            return placed;
        placed.failed.clear();
        placed.record = StoreItemsUtils::createFileCacheItem(*local, *remoteItem);
        if (!placed.record)
            return placed;
        recordVersion(*placed.record, askedSize, askedETag);
        // The change's path follows this refresh's folder moves; the server item's was built
        // from the cache before them.
        placed.record->setLocalItemPath(changed->getPath());
        if (destination != changed->getPath()) {
            placed.record->setName(local->getName());
            placed.record->setLocalItemPath(local->getPath());
            placed.record->setStatus(underServerName ? Corvane::ItemInSync : Corvane::ItemWrittenLocally);
        } else if (nameOwnHere) {
            LOG(INFO) << "File GUID = " << guid << " keeps the name it has here, still to be sent";
            placed.record->setStatus(Corvane::ItemWrittenLocally);
        }
        placed.isNew = changed->getChangeType() != ReDownload;
        if (!placed.isNew)
            placed.record->setId(changed->getCacheId());
        placed.incoming = remoteItem;
        placed.folder = Corvane::FileSystem::dirName(onDisk);
        // An item fetched again from its record (a restored root folder, a folder ticked again,
        // the server's side of a conflict) was here before: it is no new arrival.
        const Corvane::HistoryEvent::Operation operation =
            placed.isNew ? Corvane::HistoryEvent::LocalAdd : Corvane::HistoryEvent::LocalUpdate;
        placed.after = [events, changed, guid, name, operation](bool) {
            events->fireSyncItemEvent(guid, Corvane::DownloadEndedEvent, name);
            Corvane::HistoryEvent event(changed->getGuid(), changed->getPath(), operation);
            event.setResult(Corvane::HistoryEvent::Succeeded);
            events->fireHistoryEvent(event);
        };
        return placed;
    });
    return Corvane::Success;
}

DownloadFileAction::FileAtOwnPlace DownloadFileAction::fileAtOwnPlace(const ChangeSyncItem &change,
                                                                      const Corvane::OVSyncItemInfo *recordThere,
                                                                      const LocalTreeGuard::Entry &found,
                                                                      const std::string &spool) const
{
    // A file fetched again whose record is the one at its place: a refresh placed the server's
    // file there and could not record it. Only content the server had is taken for its own.
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    if (change.getChangeType() != ReDownload || !cached || !recordThere || recordThere->getId() != change.getCacheId()
        || found.kind != LocalTreeGuard::Entry::File || found.size <= 0)
        return FileAtOwnPlace::None;
    const int64_t received = LocalTreeGuard::readEntry(spool).size;
    if (found.size != received && found.size != cached->getSize())
        return FileAtOwnPlace::None;
    const std::string content = Corvane::FileSystem::getFileChecksum(DiskPath::existing(change.getPath()));
    if (content.empty())
        return FileAtOwnPlace::None;
    const std::string fetched = m_receivedChecksum.empty() ? Corvane::FileSystem::getFileChecksum(spool) : m_receivedChecksum;
    if (found.size == received && SyncUtils::isSameContent(content, fetched)) {
        LOG(INFO) << "File GUID = " << change.getGuid() << " already stands at its place: recorded";
        return FileAtOwnPlace::ThisVersion;
    }
    if (found.size == cached->getSize() && SyncUtils::isSameContent(content, cached->getChecksum())) {
        LOG(INFO) << "File GUID = " << change.getGuid() << " stands at its place in the version recorded: replaced";
        return FileAtOwnPlace::RecordedVersion;
    }
    return FileAtOwnPlace::None;
}

void DownloadFileAction::moveLaterArrivalAside(const ChangeSyncItem &change) const
{
    const Corvane::OVSyncItemInfo *remote = change.getRemoteFileStoreItem();
    const std::string path = change.getPath();
    const std::string source = DiskPath::existing(path);
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(source);
    // The cache is asked only when a file is in the way.
    if (!remote || entry.kind != LocalTreeGuard::Entry::File)
        return;
    const std::unique_ptr<Corvane::OVSyncItemInfo> holder = m_store.getFileByPath(path);
    if (!holder || holder->getGuid().empty() || holder->getGuid() == remote->getGuid()
        || int(holder->getStatus()) != 1 || !SyncUtils::arrivedBefore(*remote, *holder)
        || !LocalTreeGuard::isUnchanged(entry, holder->getSize(), holder->getModificationDateSecs()))
        return;
    const std::string aside =
        SyncUtils::generateNameForConflictItem(holder->getName(), path, holder->getModificationDateSecs(),
                                               takenHere());
    if (aside.empty() || !m_guard.mayChange(source, "moveLaterArrivalAside")
        || !m_guard.mayChange(DiskPath::forNew(aside), "moveLaterArrivalAside")
        || !Corvane::FileSystem::renameFile(source, DiskPath::forNew(aside))) {
        LOG(ERROR) << "Cannot move " << Obfuscator::filePath(path) << " GUID: " << holder->getGuid()
                   << " aside for GUID: " << remote->getGuid() << ", which the server got first";
        return;
    }
    const std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(aside);
    if (local)
        StoreItemsUtils::updateCacheItemStoredUnderAnotherName(*holder, *local);
    if (!local || !m_store.updateFile(holder.get())) {
        // Unrecorded, the download at the path would pass for an edit of this file next refresh.
        LOG(ERROR) << "Cannot record " << Obfuscator::filePath(aside) << " GUID: " << holder->getGuid()
                   << "; moving it back";
        Corvane::FileSystem::renameFile(DiskPath::existing(aside), source);
        return;
    }
    LOG(INFO) << "Server items GUID: " << holder->getGuid() << " and GUID: " << remote->getGuid() << " share the path "
              << Obfuscator::filePath(path) << "; the later one moves --> " << Obfuscator::filePath(aside);
    // The server gets the name now, so this refresh leaves both sides alike; failing that, the
    // record under its new name sends it next refresh.
    if (!m_requestManager)
        return;
    std::unique_ptr<Corvane::UploadOVSyncItem> rename = StoreItemsUtils::createUploadItem(*holder);
    long serverTime = 0;
    if (m_requestManager->uploadItemMetaData(rename.get(), &serverTime, true) != Corvane::Success) {
        LOG(WARNING) << "Cannot rename GUID: " << holder->getGuid() << " on the server now; next refresh";
        return;
    }
    holder->setStatus(Corvane::ItemInSync);
    m_store.updateFile(holder.get());
}

void DownloadFileAction::dropExcludedRecordInTheWay(const ChangeSyncItem &change) const
{
    // Of two records at one path the cache shows only one: were the excluded one left, the file
    // that comes here would once pass for that other server file's new version and be sent over
    // it. That file is not here (nothing is at the path); it comes again when it changes on the
    // server.
    if (change.getChangeType() == ReDownload)
        return;
    const std::unique_ptr<Corvane::OVSyncItemInfo> holder = m_store.getFileByPath(change.getPath());
    if (!holder || holder->getGuid().empty() || holder->getGuid() == change.getGuid()
        || holder->getStatus() != Corvane::ItemExcluded
        || LocalTreeGuard::readEntry(DiskPath::existing(change.getPath())).kind != LocalTreeGuard::Entry::Absent)
        return;
    LOG(INFO) << "Server file GUID: " << holder->getGuid() << " left out here gives its record at "
              << Obfuscator::filePath(change.getPath()) << " up to GUID: " << change.getGuid();
    m_store.removeFile(holder.get());
}

bool DownloadFileAction::keepsANameOfItsOwn(const ChangeSyncItem &change, const Corvane::OVSyncItemInfo &cached)
{
    // Stored here under a name of its own because another item holds its server name, and that
    // item still does: the new version takes the file's place under that name. A new clash name
    // at each server edit would leave the old copy behind.
    const std::string own = cached.getLocalItemPath();
    if (cached.getStatus() != Corvane::ItemWrittenLocally || own == change.getPath()
        || PathUtils::getParentPath(own) != PathUtils::getParentPath(change.getPath())
        || LocalTreeGuard::readEntry(DiskPath::existing(change.getPath())).kind == LocalTreeGuard::Entry::Absent)
        return false;
    return LocalTreeGuard::isUnchanged(LocalTreeGuard::readEntry(DiskPath::existing(own)), cached.getSize(),
                                       cached.getModificationDateSecs());
}

Corvane::OVRequestStatus DownloadFileAction::downloadItem(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Downloading file: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
    if (!m_quotaHandler.fitsOnLocalStorage(change))
        return Corvane::LocalSpaceExceeded;
    const Corvane::OVSyncItemInfo *remote = change.getRemoteFileStoreItem();
    const RemoteSyncItem *remoteItem = change.getRemoteItem();
    const std::unique_ptr<Corvane::OVSyncItemInfo> current = currentCacheRecord(change);
    const Corvane::OVSyncItemInfo *cached = current.get();
    if (!remote || !remoteItem || !cached)
        return Corvane::InvalidParam;

    std::unique_ptr<Corvane::OVSyncItemInfo> record(remote->clone());
    sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadStartedEvent);
    bool looked = false;
    m_outdated = false;
    Corvane::OVRequestStatus status = downloadWithKnownLink(*record, &looked);
    // Not found by the feed's link: the look-up that comes first otherwise tells whether the item
    // is gone.
    if (status == Corvane::Expired || (status == Corvane::NotFound && !looked))
        status = updateItemInfoAndDownload(*record);
    if (status != Corvane::Success || m_outdated) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return status;
    }

    const bool keepsItsName = keepsANameOfItsOwn(change, *cached);
    const bool moved = !keepsItsName && SyncItemUtils::isRemotelyMoved(change, *cached);
    const std::string destination = keepsItsName ? cached->getLocalItemPath()
        : moved                                  ? SyncUtils::checkAndGetItemDestinationPath(change, takenHere())
                                                 : change.getPath();
    if (destination.empty()) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return leaveOutWithoutAName(change, spoolPath(change));
    }
    if (!checkDownloadedFileSize(change)) {
        sendSyncItemEvent(remote->getGuid(), remote->getName(), Corvane::DownloadEndedEvent);
        return Corvane::Success;
    }
    const std::string spool = spoolPath(change);
    const LocalTreeGuard guard = m_guard;
    EventSender *events = &m_events;
    const ChangeSyncItem *changed = &change;
    const std::string guid = remote->getGuid();
    const std::string name = remote->getName();
    const std::string checksum = m_receivedChecksum;
    const int64_t askedSize = m_askedSize;
    const std::string askedETag = m_askedETag;
    std::shared_ptr<const Corvane::OVSyncItemInfo> before(cached->clone());
    const auto ended = [events, guid, name] { events->fireSyncItemEvent(guid, Corvane::DownloadEndedEvent, name); };
    batch().add(spool, remote->getSize(), {destination, change.getPath(), cached->getLocalItemPath()}, [=]() {
        DownloadBatch::Placed placed;
        const std::string onDisk = moved ? DiskPath::forNew(destination) : DiskPath::existing(destination);
        // Asked just before the rename: the user may have edited it while the batch filled.
        if (!mayReplace(onDisk, before.get(), !moved)) {
            // Edited here during the refresh: the edit is the only copy of it. The change stays in
            // the incoming store and meets the local edit next refresh.
            LOG(WARNING) << "Local file " << Obfuscator::filePath(destination)
                         << " changed since the last sync, kept; GUID = " << changed->getGuid();
            Corvane::FileSystem::unlinkFile(spool);
            Corvane::FileSystem::unlinkFile(versionNotePath(spool));
            ended();
            return placed;
        }
        // The spool file takes the place in one rename, so the old content stays whole until then.
        placed.failed = changed->getPath();
        if (!guard.mayChange(onDisk, "downloadItem")
            || !placeFlushedSpoolFile(spool, onDisk,
                                      LocalTreeGuard::readEntry(onDisk).kind != LocalTreeGuard::Entry::Absent)) {
            LOG(ERROR) << "Cannot move downloaded file";
            return placed;
        }
        std::unique_ptr<LocalSyncItem> local = scanPlacedFile(destination, checksum);
        if (!local)
            return placed;
        placed.failed.clear();
        placed.record = StoreItemsUtils::createFileCacheItemToUpdate(*local, *remoteItem, *before);
        if (placed.record) {
            recordVersion(*placed.record, askedSize, askedETag);
            placed.record->setLocalItemPath(changed->getPath());
        }
        if (placed.record && destination != changed->getPath())
            StoreItemsUtils::updateCacheItemStoredUnderAnotherName(*placed.record, *local);
        placed.incoming = remoteItem;
        placed.folder = Corvane::FileSystem::dirName(onDisk);
        placed.after = [=](bool stored) {
            // The old place goes only once the record names the new one.
            const std::string old = DiskPath::existing(before->getLocalItemPath());
            // Where no path reaches (a file left out here until now), nothing of it stands.
            const LocalTreeGuard::Entry left = LocalTreeGuard::readEntry(old);
            const bool reachable = !(left.kind == LocalTreeGuard::Entry::Unreadable && left.error == ENAMETOOLONG);
            if (stored && moved && before->getLocalItemPath() != destination && reachable
                && guard.mayChange(old, "downloadItem")) {
                if (!mayReplace(old, before.get()))
                    LOG(WARNING) << "Local file " << Obfuscator::filePath(old) << " changed since the last sync, kept";
                else if (Corvane::FileSystem::fileExists(old) && Corvane::FileSystem::unlinkFile(old) != 0)
                    LOG(ERROR) << "downloadItem" << ": cannot remove " << Obfuscator::filePath(old) << " : "
                               << strerror(errno);
            }
            ended();
            Corvane::HistoryEvent event(changed->getGuid(), changed->getPath(), Corvane::HistoryEvent::RemoteUpdate);
            event.setResult(Corvane::HistoryEvent::Succeeded);
            events->fireHistoryEvent(event);
        };
        return placed;
    });
    return Corvane::Success;
}

Corvane::OVRequestStatus DownloadFileAction::moveItem(const ChangeSyncItem &change) const
{
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    const RemoteSyncItem *remoteItem = change.getRemoteItem();
    if (!cached || !remoteItem)
        return Corvane::InvalidParam;
    const std::string source =
        DiskPath::existing(FsStoreHelper(m_store).recordedPath(change.getGuid(), File, change.getCacheItem()->getPath()));
    const std::string destination = SyncUtils::checkAndGetItemDestinationPath(change, takenHere());
    if (destination.empty())
        return leaveOutWithoutAName(change, std::string());
    const std::string onDisk = DiskPath::forNew(destination);
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(source);
    // A file left out for a name or path that did not fit was never made here (a path longer
    // than the system opens cannot even be looked at): it is fetched at its new place.
    if (cached->getStatus() == Corvane::ItemInvalidName
        && (entry.kind == LocalTreeGuard::Entry::Absent
            || (entry.kind == LocalTreeGuard::Entry::Unreadable && entry.error == ENAMETOOLONG))) {
        LOG(INFO) << "File GUID = " << change.getGuid() << " left out here until now: fetched at its new place";
        return downloadItem(change);
    }
    if (!m_guard.mayChange(source, "moveItem") || !m_guard.mayChange(onDisk, "moveItem"))
        return Corvane::Success;
    if (entry.kind != LocalTreeGuard::Entry::Absent && !mayReplace(source, cached)) {
        // Recorded under the new name as in sync, an edit made here would never be sent: it
        // stays where it is, a file of its own from now on, and the server's version comes.
        LOG(WARNING) << "Local file " << Obfuscator::filePath(source)
                     << " changed since the last sync, not moved; GUID = " << change.getGuid();
        return downloadItem(change);
    }
    if (!Corvane::FileSystem::renameFile(source, onDisk)) {
        LOG(INFO) << "Cannot move file: " << Obfuscator::filePath(source) << " GUID: " << change.getGuid()
                  << "; trying to download it...";
        return downloadItem(change);
    }
    std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(destination);
    if (!local) {
        LOG(ERROR) << "Cannot move file, try next time";
        return Corvane::Success;
    }
    std::unique_ptr<Corvane::OVSyncItemInfo> record =
        StoreItemsUtils::createFileCacheItemToUpdate(*local, *remoteItem, *cached);
    if (record) {
        record->setLocalItemPath(change.getPath());
        if (destination != change.getPath())
            StoreItemsUtils::updateCacheItemStoredUnderAnotherName(*record, *local);
        if (m_store.updateFile(record.get()))
            m_incomingStore.removeItem(*remoteItem);
    }
    sendHistoryEvent(change, Corvane::HistoryEvent::RemoteUpdate, Corvane::HistoryEvent::Succeeded);
    return Corvane::Success;
}

Corvane::OVRequestStatus DownloadFileAction::leaveOutWithoutAName(const ChangeSyncItem &change,
                                                                   const std::string &spool) const
{
    LOG(WARNING) << "File GUID = " << change.getGuid() << " left out: " << Obfuscator::filePath(change.getPath())
                 << " is taken here and no other name fits beside it";
    if (!spool.empty())
        removeSpoolFile(spool);
    noteLeftOut(m_events, change, Corvane::PathTooLong);
    return Corvane::Success;
}

Corvane::OVRequestStatus DownloadFileAction::downloadWithKnownLink(Corvane::OVSyncItemInfo &record, bool *lookedUp) const
{
    // The remote scan of this refresh fetched the record, link included, moments ago: asking for
    // it again would double the requests per file. A link that has expired since (or a record
    // left by an earlier refresh) is refused by the server, and the caller then looks it up.
    const bool known = !record.getRemoteItemUrl().empty() && m_requestManager;
    if (lookedUp)
        *lookedUp = !known;
    return known ? performDownloadItem(record) : updateItemInfoAndDownload(record);
}

Corvane::OVRequestStatus DownloadFileAction::updateItemInfoAndDownload(Corvane::OVSyncItemInfo &record) const
{
    if (!m_requestManager) {
        LOG(ERROR) << "updateItemInfoAndDownload" << ": no request manager";
        return Corvane::InternalError;
    }
    m_nameOwnHere = false;
    Corvane::CacheItemsList items;
    const Corvane::OVRequestStatus status = m_requestManager->getMediaItemsFromId(items, {record.getGuid()});
    if (status != Corvane::Success)
        return status;
    const Corvane::OVSyncItemInfo *fresh =
        items.empty() ? nullptr : dynamic_cast<const Corvane::OVSyncItemInfo *>(items.items()[0]);
    if (!fresh)
        return Corvane::Success;
    if (!fresh->getRemoteItemETag().empty() && !record.getRemoteItemETag().empty()
        && fresh->getRemoteItemETag() != record.getRemoteItemETag()) {
        LOG(INFO) << "Item " << record.getGuid() << " holds content of tag " << fresh->getRemoteItemETag()
                  << " now, not " << record.getRemoteItemETag() << "; it comes with its change";
        m_outdated = true;
        return Corvane::Success;
    }
    // Named otherwise than the server has it, which has not changed the item since it was
    // recorded: a clash name given here and not yet sent, as a record a link held and marked to
    // come down again has. Left unsent, the file would sit here under it for good.
    const int64_t recordedUpdate = record.getServerLastUpdate();
    m_serverName = fresh->getName();
    m_nameOwnHere = !fresh->getName().empty() && fresh->getName() != record.getName()
                    && fresh->getParentFolderGuid() == record.getParentFolderGuid() && recordedUpdate != 0
                    && std::llabs(fresh->getServerLastUpdate() - recordedUpdate) <= 1;
    // Download links expire. A record read from the cache may hold another size than the
    // version it names (one emptied here keeps the server's tag): the server's word counts.
    record.setRemoteItemUrl(fresh->getRemoteItemUrl());
    record.setSize(fresh->getSize());
    if (!fresh->getRemoteItemETag().empty())
        record.setRemoteItemETag(fresh->getRemoteItemETag());
    return performDownloadItem(record);
}

Corvane::OVRequestStatus DownloadFileAction::performDownloadItem(Corvane::OVSyncItemInfo &record) const
{
    m_receivedChecksum.clear();
    m_askedSize = record.getSize();
    m_askedETag = record.getRemoteItemETag();
    if (!Corvane::FileSystem::dirExists(m_spoolFolder))
        Corvane::FileSystem::createPrivateFolder(m_spoolFolder);
    if (!claimSpoolFile(record))
        return Corvane::GenericError;
    std::unique_ptr<Corvane::DownloadProgressObserver> observer =
        StoreItemsUtils::createDownloadProgressObserver(&record, m_events);
    std::unique_ptr<Corvane::DownloadOVSyncItem> holder =
        StoreItemsUtils::createDownloadItem(record, observer.get(), m_spoolFolder);
    if (!holder)
        return Corvane::InvalidParam;
    const Corvane::OVRequestStatus status = m_requestManager->downloadItem(holder.get(), m_events);
    m_receivedChecksum = status == Corvane::Success && holder->getStream() ? holder->getStream()->checksum() : std::string();
    holder.reset();
    observer.reset();
    // Private while in transfer; in the root folder it is a file of the user like any other.
    if (status == Corvane::Success)
        ::chmod(StoreItemsUtils::getSpoolItemPath(record, m_spoolFolder).c_str(),
                Corvane::FileSystem::defaultFileMode());
    if (status == Corvane::InvalidContentRange) {
        // What the spool file holds cannot be continued: the next attempt starts from nothing.
        LOG(INFO) << "Spool file of item " << record.getGuid() << " cannot be continued, removed";
        removeSpoolFile(StoreItemsUtils::getSpoolItemPath(record, m_spoolFolder));
    }
    return status;
}

bool DownloadFileAction::checkDownloadedFileSize(const ChangeSyncItem &change) const
{
    const std::string spool = spoolPath(change);
    const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(spool);
    if (spool.empty() || !remote || entry.kind != LocalTreeGuard::Entry::File) {
        LOG(ERROR) << "Cannot access downloaded file";
        return false;
    }
    const int64_t expected = m_askedSize >= 0 ? m_askedSize : remote->getSize();
    if (entry.size == expected)
        return true;
    LOG(ERROR) << "Downloaded size: " << entry.size << " not equal to expected one: " << expected
               << "; try to download next time. GUID = " << change.getGuid();
    removeSpoolFile(spool);
    return false;
}

void DownloadFileAction::sendHistoryEvent(const ChangeSyncItem &change, Corvane::HistoryEvent::Operation operation,
                                          Corvane::HistoryEvent::Result result) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), operation);
    event.setResult(result);
    m_events.fireHistoryEvent(event);
}

void DownloadFileAction::sendSyncItemEvent(const std::string &guid, const std::string &name, int code) const
{
    m_events.fireSyncItemEvent(guid, code, name);
}

std::string DownloadFileAction::spoolPath(const ChangeSyncItem &change) const
{
    const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
    return remote ? StoreItemsUtils::getSpoolItemPath(*remote, m_spoolFolder) : std::string();
}

void DownloadFileAction::removeSpoolFile(const std::string &path) const
{
    if (path.empty())
        return;
    if (Corvane::FileSystem::unlinkFile(path) != 0 && errno != ENOENT)
        LOG(WARNING) << "Cannot remove spool file " << Obfuscator::filePath(path) << " : " << strerror(errno);
    Corvane::FileSystem::unlinkFile(versionNotePath(path));
}

bool DownloadFileAction::claimSpoolFile(const Corvane::OVSyncItemInfo &record) const
{
    const std::string spool = StoreItemsUtils::getSpoolItemPath(record, m_spoolFolder);
    const std::string note = versionNotePath(spool);
    const std::string version = versionOf(record);
    if (LocalTreeGuard::readEntry(spool).kind != LocalTreeGuard::Entry::Absent) {
        if (readVersionNote(note) == version)
            return true;
        // Its bytes are of another version (or of one nobody noted): continuing it would join
        // the head of one version to the tail of another.
        LOG(INFO) << "Spool file of item " << record.getGuid() << " is of another version, removed";
        removeSpoolFile(spool);
        if (LocalTreeGuard::readEntry(spool).kind != LocalTreeGuard::Entry::Absent) {
            LOG(ERROR) << "Cannot remove spool file of another version " << Obfuscator::filePath(spool);
            return false;
        }
        // The removal reaches the device before a note that could name the old bytes.
        Corvane::FileSystem::flushFolder(m_spoolFolder);
    }
    if (!writeVersionNote(note, version))
        LOG(WARNING) << "Cannot note the version of spool file " << Obfuscator::filePath(spool)
                     << "; an interrupted download of it starts again";
    return true;
}

std::unique_ptr<Corvane::OVSyncItemInfo> DownloadFileAction::currentCacheRecord(const ChangeSyncItem &change) const
{
    const Corvane::OVSyncItemInfo *copy = change.getCacheFileStoreItem();
    if (!copy)
        return nullptr;
    std::unique_ptr<Corvane::OVSyncItemInfo> stored = m_store.getFileItemById(copy->getId());
    if (stored && stored->getGuid() == copy->getGuid())
        return stored;
    return std::unique_ptr<Corvane::OVSyncItemInfo>(copy->clone());
}

} // namespace Sync
