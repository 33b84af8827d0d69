/*
 * Holds the server's accounts, items, sessions and links in memory and applies the rules for
 * changing them. An entry point locks m_mutex, checks the account and item, and changes the maps
 * through helpers that take no lock themselves. The mutex is not recursive, so a method that locks
 * must not be called while it is held. Changes are stamped with the server's clock, and changes()
 * builds the sync feed from those stamps. Lasting changes end in markDirty; snapshot and restore
 * turn the state into JSON and back, while file bytes go to the storage separately.
 */
#include "tools/testserver/ServerState.h"

#include "tools/testserver/StateStorage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

namespace testserver {

// Return types of the definitions below, which stand outside the class.
using ApiError = ServerState::ApiError;
using ChangeSet = ServerState::ChangeSet;
using ClientLogRecord = ServerState::ClientLogRecord;
using ControlResult = ServerState::ControlResult;
using DownloadLookup = ServerState::DownloadLookup;
using LinkSaveResult = ServerState::LinkSaveResult;
using LinkView = ServerState::LinkView;
using LoginResult = ServerState::LoginResult;
using QuotaInfo = ServerState::QuotaInfo;
using ResumeState = ServerState::ResumeState;
using SaveResult = ServerState::SaveResult;
using SessionStatus = ServerState::SessionStatus;
using TreeEntry = ServerState::TreeEntry;
using UploadResult = ServerState::UploadResult;

namespace {

constexpr qint64 kMaxItemId = 2147483647; // clients build 32-bit request arrays from some ids
const char kRootName[] = "Cloud";

// Draws each character separately from the operating system's generator. bounded(size) gives 0 to
// size - 1, so the alphabet must not be empty and its closing null is never picked.
std::string randomText(int length, const char *alphabet)
{
    const int size = int(strlen(alphabet));
    std::string text;
    text.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
        text += alphabet[QRandomGenerator::system()->bounded(size)];
    return text;
}

// Gives 32 upper-case hexadecimal digits. Uniqueness is not checked here; openSession draws again
// when the id is taken.
std::string newSessionId() { return randomText(32, "0123456789ABCDEF"); }

// Only [A-Za-z0-9_-]: the client appends the key to URLs without encoding it.
std::string newValidationKey()
{
    return randomText(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}

// Exactly one letter is accepted: "V" passes, while "" and "VU" already fail on the length.
bool isUploadStatusLetter(const std::string &letter)
{
    return letter.size() == 1 && std::string("VUCIXAF").find(letter[0]) != std::string::npos;
}

// Empty parts are dropped: "/a//b/" gives "a" and "b". Both "" and "/" give no parts at all, which
// the path lookup in findItem takes as the root folder.
std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// Builds the failing kind of ApiError. The methods below return an empty one, {}, for success.
ApiError error(const char *code, const char *message) { return ApiError{code, message}; }

QString qs(const std::string &text) { return QString::fromStdString(text); }
// A missing key or a value that is not a string reads as "", so restore gets an empty field here
// rather than an error.
std::string ss(const QJsonValue &value) { return value.toString().toStdString(); }

// An array of pairs keeps the order and any repeated name, which an object with the names as keys
// would not. featuresFromJson reads it back in the same order.
QJsonArray featuresJson(const std::vector<std::pair<std::string, std::string>> &features)
{
    QJsonArray array;
    for (const auto &feature : features)
        array.append(QJsonObject{{"name", qs(feature.first)}, {"status", qs(feature.second)}});
    return array;
}

std::vector<std::pair<std::string, std::string>> featuresFromJson(const QJsonArray &array)
{
    std::vector<std::pair<std::string, std::string>> features;
    for (const QJsonValue &value : array)
        features.emplace_back(ss(value.toObject().value("name")), ss(value.toObject().value("status")));
    return features;
}

} // namespace

ServerState::ServerState() = default;
ServerState::~ServerState() = default;

// Takes no lock, so it can be called while m_mutex is held. It is wall-clock time in milliseconds
// and can step back when the system clock is set.
qint64 ServerState::now() const { return QDateTime::currentMSecsSinceEpoch(); }

// The offset shifts this value alone; the stamps on items, sessions and links come from now().
// With an offset of -5000 the reported time lies five seconds before the stamp of a change made at
// the same moment.
qint64 ServerState::requestTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return now() + m_requestTimeOffset;
}

// A name has to be a single path component. A '/' inside it would make pathOf produce a path that
// splitPath takes apart differently, so the item could not be found by its own path.
bool ServerState::isValidName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// fromRawData wraps the bytes without copying them, which works because the hash is complete
// before this returns. The result is 32 lower-case hexadecimal digits.
std::string ServerState::md5Hex(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), int(bytes.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Null is allowed and means that nothing is written; the code below tests the pointer before each
// use. The object is not copied, so it must stay alive for as long as it is set here.
void ServerState::setStorage(StateStorage *storage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_storage = storage;
}

// Runs with m_mutex held by the caller. The storage must not call snapshot() from inside its own
// markDirty: snapshot locks the same mutex, and the thread would wait for itself.
void ServerState::markDirty()
{
    if (m_storage)
        m_storage->markDirty();
}

// The caller must hold m_mutex, and use the pointer only while it does. Null means that there is
// no such account.
Account *ServerState::findAccount(const std::string &user)
{
    auto it = m_accounts.find(user);
    return it == m_accounts.end() ? nullptr : &it->second;
}

const Account *ServerState::findAccount(const std::string &user) const
{
    auto it = m_accounts.find(user);
    return it == m_accounts.end() ? nullptr : &it->second;
}

// An item of another account is answered like one that does not exist, so callers need no
// ownership check of their own. Trashed items and unfinished uploads are returned too; each caller
// filters out what it cannot use.
StoredItem *ServerState::findItem(const std::string &user, qint64 id)
{
    auto it = m_items.find(id);
    if (it == m_items.end() || it->second.account != user)
        return nullptr;
    return &it->second;
}

const StoredItem *ServerState::findItem(const std::string &user, qint64 id) const
{
    auto it = m_items.find(id);
    if (it == m_items.end() || it->second.account != user)
        return nullptr;
    return &it->second;
}

// The test for a folder that may receive children. The root folder passes it as well, so callers
// that must not change the root check "magic" themselves.
StoredItem *ServerState::liveFolder(const std::string &user, qint64 id)
{
    StoredItem *item = findItem(user, id);
    return item && item->isFolder() && !item->trashed ? item : nullptr;
}

// Ids are given out once and the counter is part of the snapshot, so an id is not used again after
// a restart. The last one handed out is 2147483646; the call after that ends the process.
qint64 ServerState::newItemId()
{
    if (m_nextItemId >= kMaxItemId)
        qFatal("test server: item ids exhausted");
    return m_nextItemId++;
}

// Enters the item in the three places that must agree: m_items, the parent's set of children and
// the account's set of ids. The account has to exist already, since the lookup by name would
// otherwise create an empty one. An item with parent 0 gets no entry among the children: a root
// folder, or a new upload until reparent places it.
StoredItem &ServerState::insertItem(StoredItem item)
{
    const qint64 id = item.id;
    if (item.parentId)
        m_children[item.parentId].insert(id);
    m_accounts[item.account].itemIds.insert(id);
    return m_items[id] = std::move(item);
}

// Takes the id out of the old parent's set and puts it into the new one, so that walks upward
// through parentId and downward through m_children stay in step. Dates are left alone and loops
// are not looked for; both are the caller's part.
void ServerState::reparent(StoredItem &item, qint64 newParentId)
{
    if (item.parentId == newParentId)
        return;
    auto it = m_children.find(item.parentId);
    if (it != m_children.end())
        it->second.erase(item.id);
    item.parentId = newParentId;
    m_children[newParentId].insert(item.id);
}

// The folder counts as part of its own subtree, so moving folder 7 into 7 is caught too. With 9
// inside 8 inside 7, candidate 9 and folder 7 go 9, 8, 7 and give true. Candidate 7 and folder 9
// climb past the root to 0 and give false.
bool ServerState::isInSubtree(qint64 candidate, qint64 folderId) const
{
    // Walk up from the candidate; the depth guard stops on a corrupt chain.
    for (int depth = 0; candidate && depth < 100000; ++depth) {
        if (candidate == folderId)
            return true;
        auto it = m_items.find(candidate);
        if (it == m_items.end())
            return false;
        candidate = it->second.parentId;
    }
    return false;
}

// Marks the item and everything below it with the same two times. Nothing is removed from the
// maps, and the bytes of trashed files still count in usedBytes. "at" drives the change feed,
// while "date" is the item's own date and may be chosen by the caller.
void ServerState::trashSubtree(StoredItem &item, qint64 at, qint64 date)
{
    if (item.trashed)
        return; // keeps the time it was trashed first
    item.trashed = true;
    item.trashedAt = at;
    item.date = date;
    auto it = m_children.find(item.id);
    if (it == m_children.end())
        return;
    // A child trashed earlier is skipped with all that lies below it. That misses nothing, because
    // new children and moves need a live folder, so everything under a trashed folder is in the
    // trash already.
    for (qint64 childId : it->second)
        trashSubtree(m_items[childId], at, date);
}

// Makes the bytes the item's current version and ends an upload in progress. It is shared by the
// device operations, empty uploads and finished uploads. The caller holds the lock, has checked
// the item, and calls markDirty afterwards.
void ServerState::commitContent(StoredItem &item, Account &account, std::shared_ptr<const std::string> content, qint64 at)
{
    // Must run before item.content is replaced, because size() still has to give the old length
    // here: 100 bytes replaced by 250 raise usedBytes by 150.
    account.usedBytes += qint64(content->size()) - item.size();
    // Has to be read before the assignment below, after which the item has content in either case.
    const bool firstContent = !item.content;
    item.etag = md5Hex(*content);
    item.content = std::move(content);
    item.uploadPending = false;
    item.pendingTotal = 0;
    item.pendingBytes.clear();
    // Callers that want another date, such as createFile and modifyFile, must set it after this
    // call, or it is overwritten here.
    item.date = at;
    item.changedAt = at;
    if (firstContent)
        item.createdAt = at; // a new file shows up in the feed once its content is complete
    // The lock is still held, so no snapshot can show the new etag before writeContent has been
    // called. The pending bytes are removed only after the full content has been handed over.
    if (m_storage) {
        m_storage->writeContent(item.id, *item.content);
        m_storage->removePending(item.id);
    }
}

// Collects the names from the item upward, then joins them in reverse order. Trashed items have a
// path too, since they keep their parent.
std::string ServerState::pathOf(const StoredItem &item) const
{
    std::vector<const std::string *> names;
    const StoredItem *current = &item;
    // The walk stops at the item without a parent, so the root folder's name is not part of a
    // path. A file "b" in folder "a" collects "b", "a" and becomes "/a/b"; the root itself
    // collects nothing and becomes "/".
    for (int depth = 0; current && current->parentId && depth < 100000; ++depth) {
        names.push_back(&current->name);
        auto it = m_items.find(current->parentId);
        current = it == m_items.end() ? nullptr : &it->second;
    }
    if (names.empty())
        return "/";
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "/" + **it;
    return path;
}

// ---- Accounts ----

ControlResult ServerState::createAccount(const AccountSpec &spec)
{
    // Creates the account together with its root folder under one lock, so no other request sees
    // an account without a root. A result carrying text is a failure; success has an empty text
    // and the root's id.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (spec.user.empty())
        return {"the user name is empty"};
    if (m_accounts.count(spec.user))
        return {"the account exists already"};
    const qint64 at = now();
    Account &account = m_accounts[spec.user];
    account.user = spec.user;
    account.password = spec.password;
    account.oauthToken = spec.oauthToken;
    account.email = spec.email.empty() ? spec.user + "@example.com" : spec.email;
    account.firstName = spec.firstName;
    account.lastName = spec.lastName;

    // The root keeps parent 0, which ends the upward walks in pathOf and isInSubtree. "magic" is
    // what the rename, move, trash, save and link methods test to leave it alone.
    StoredItem root;
    root.id = newItemId();
    root.kind = StoredItem::Kind::Folder;
    root.account = spec.user;
    root.name = kRootName;
    root.magic = true;
    root.date = root.createdAt = root.changedAt = at;
    account.rootId = root.id;
    insertItem(std::move(root));
    markDirty();
    return {{}, account.rootId};
}

bool ServerState::hasAccount(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return findAccount(user) != nullptr;
}

// 0 means that there is no such account.
qint64 ServerState::rootFolderId(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    return account ? account->rootId : 0;
}

std::vector<std::string> ServerState::accountNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto &entry : m_accounts)
        names.push_back(entry.first);
    return names;
}

// ---- Another device ----

ControlResult ServerState::createFolder(const std::string &user, qint64 parentId, const std::string &name, qint64 timeMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!findAccount(user))
        return {"no such account"};
    if (!liveFolder(user, parentId))
        return {"no such parent folder"};
    // The siblings are not compared: two items with the same name can lie in one folder, under
    // different ids.
    if (!isValidName(name))
        return {"invalid name"};
    const qint64 at = now();
    StoredItem folder;
    folder.id = newItemId();
    folder.kind = StoredItem::Kind::Folder;
    folder.account = user;
    folder.name = name;
    folder.parentId = parentId;
    folder.deviceName = "another device";
    // The given time, or now if it is 0, becomes the date only. createdAt and changedAt take the
    // server's clock, so a folder with an old date still reaches clients as a new one.
    folder.date = timeMs ? timeMs : at;
    folder.createdAt = folder.changedAt = at;
    const qint64 id = insertItem(std::move(folder)).id;
    markDirty();
    return {{}, id};
}

ControlResult ServerState::createFile(const std::string &user, qint64 parentId, const std::string &name,
                                      const std::string &content, qint64 timeMs, const std::string &source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return {"no such account"};
    if (!liveFolder(user, parentId))
        return {"no such parent folder"};
    if (!isValidName(name))
        return {"invalid name"};
    // changes() groups files by this text, so a file with an unknown source would never match what
    // a client asks for. Empty is allowed and becomes "file" below.
    if (!source.empty() && source != "picture" && source != "video" && source != "audio" && source != "file")
        return {"invalid source"};
    const qint64 at = now();
    StoredItem file;
    file.id = newItemId();
    file.kind = StoredItem::Kind::File;
    file.account = user;
    file.name = name;
    file.parentId = parentId;
    file.deviceName = "another device";
    file.source = source.empty() ? "file" : source;
    file.contentType = "application/octet-stream";
    file.uploadStatus = account->defaultUploadStatus;
    file.creationDate = file.modificationDate = timeMs ? timeMs : at;
    // The local item is moved away here, so the steps that follow work on the stored one.
    StoredItem &stored = insertItem(std::move(file));
    commitContent(stored, *account, std::make_shared<const std::string>(content), at);
    // Set after commitContent, which has just put the current time there.
    stored.date = timeMs ? timeMs : at;
    markDirty();
    return {{}, stored.id};
}

ControlResult ServerState::modifyFile(const std::string &user, qint64 id, const std::string &content, qint64 timeMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    StoredItem *item = findItem(user, id);
    // A file whose first upload has not finished has no content and is refused like a missing one.
    if (!account || !item || !item->isFile() || item->trashed || !item->content)
        return {"no such file"};
    const qint64 at = now();
    // This also drops a replacement upload in progress for the file: its pending bytes are
    // cleared, and the client has to start again at 0.
    commitContent(*item, *account, std::make_shared<const std::string>(content), at);
    // changedAt keeps the server time set by commitContent, so a backdated change is still
    // reported to clients.
    item->date = timeMs ? timeMs : at;
    item->modificationDate = item->date;
    markDirty();
    return {{}, id};
}

ControlResult ServerState::renameItem(const std::string &user, qint64 id, const std::string &name, qint64 timeMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *item = findItem(user, id);
    if (!item || item->trashed || !item->isVisible())
        return {"no such item"};
    if (item->magic)
        return {"the root folder cannot be renamed"};
    if (!isValidName(name))
        return {"invalid name"};
    const qint64 at = now();
    item->name = name;
    // Only the visible date follows timeMs; the feed goes by changedAt, set from the server's
    // clock on the next line.
    item->date = timeMs ? timeMs : at;
    item->changedAt = at;
    markDirty();
    return {{}, id};
}

ControlResult ServerState::moveItem(const std::string &user, qint64 id, qint64 newParentId, qint64 timeMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *item = findItem(user, id);
    if (!item || item->trashed || !item->isVisible())
        return {"no such item"};
    if (item->magic)
        return {"the root folder cannot be moved"};
    if (!liveFolder(user, newParentId))
        return {"no such parent folder"};
    // This has to be settled before reparent. A folder hung below itself would form a loop cut off
    // from the root. Files cannot hold items, so they skip the walk.
    if (item->isFolder() && isInSubtree(newParentId, id))
        return {"a folder cannot move into itself"};
    const qint64 at = now();
    // Only the moved item changes its parent. What lies below a folder keeps its parentId and
    // dates, and its path follows because pathOf computes it on demand.
    reparent(*item, newParentId);
    item->date = timeMs ? timeMs : at;
    item->changedAt = at;
    markDirty();
    return {{}, id};
}

ControlResult ServerState::trashItem(const std::string &user, qint64 id, qint64 timeMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *item = findItem(user, id);
    // Unlike rename and move, this does not ask isVisible().
    if (!item || item->trashed)
        return {"no such item"};
    if (item->magic)
        return {"the root folder cannot be trashed"};
    const qint64 at = now();
    // trashedAt takes the server's clock and decides whether the feed reports the item; a given
    // timeMs changes just the date.
    trashSubtree(*item, at, timeMs ? timeMs : at);
    markDirty();
    return {{}, id};
}

// Follows a path down from the root, one name at a time, and returns the id, or 0 if the account
// or any part is missing. It locks the mutex, unlike the overloads that take an id, so code that
// holds the lock cannot use it.
qint64 ServerState::findItem(const std::string &user, const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    if (!account)
        return 0;
    qint64 current = account->rootId;
    for (const std::string &name : splitPath(path)) {
        auto children = m_children.find(current);
        if (children == m_children.end())
            return 0;
        qint64 next = 0;
        for (qint64 childId : children->second) {
            const StoredItem &child = m_items.at(childId);
            // Names are compared byte by byte, so case matters. If siblings share a name, the
            // first match in the set of children wins.
            if (!child.trashed && child.isVisible() && child.name == name) {
                next = childId;
                break;
            }
        }
        if (!next)
            return 0;
        current = next;
    }
    return current;
}

// ---- Sessions ----

int ServerState::expireSessions(const std::string &user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second.user == user) {
            // erase returns the next entry, so the iterator is not advanced again in this branch;
            // doing both would skip a session.
            it = m_sessions.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    markDirty();
    return count;
}

// Ends one session and leaves the user's others running. The result is false if the id was not
// known.
bool ServerState::expireSession(const std::string &sessionId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    markDirty();
    return m_sessions.erase(sessionId) > 0;
}

int ServerState::invalidateValidationKeys(const std::string &user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (auto &entry : m_sessions) {
        if (entry.second.user == user) {
            // The session itself stays. A request with the old key now gets WrongKey from
            // checkSession rather than Unknown, so a client can be tested on that case alone.
            entry.second.validationKey = newValidationKey();
            ++count;
        }
    }
    markDirty();
    return count;
}

std::vector<std::string> ServerState::sessionIds(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> ids;
    for (const auto &entry : m_sessions)
        if (entry.second.user == user)
            ids.push_back(entry.first);
    return ids;
}

// Expects the lock to be held, as both login methods do, and checks no credentials: the caller has
// to have done that.
LoginResult ServerState::openSession(const std::string &user, const std::string &deviceName)
{
    // Older sessions stay valid: the engine and the tray log in independently.
    Session session;
    session.user = user;
    session.validationKey = newValidationKey();
    session.deviceName = deviceName;
    session.createdAt = now();
    std::string id = newSessionId();
    // An id already in use is drawn again, since storing under it would replace another user's
    // session.
    while (m_sessions.count(id))
        id = newSessionId();
    m_sessions[id] = session;
    markDirty();
    return {true, id, session.validationKey};
}

LoginResult ServerState::loginWithPassword(const std::string &user, const std::string &password, const std::string &deviceName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    // An account without a password cannot log in this way, not even with an empty one. An unknown
    // user and a wrong password give the same empty result.
    if (!account || account->password.empty() || account->password != password)
        return {};
    return openSession(user, deviceName);
}

LoginResult ServerState::loginWithToken(const std::string &token, const std::string &deviceName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without this test an empty token would match the first account that has none.
    if (token.empty())
        return {};
    for (const auto &entry : m_accounts)
        if (entry.second.oauthToken == token)
            return openSession(entry.first, deviceName);
    return {};
}

void ServerState::logout(const std::string &sessionId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown session id is ignored and does not cause a save.
    if (m_sessions.erase(sessionId))
        markDirty();
}

// Tells apart three cases: no usable session, a session with the wrong key, and a valid one. A
// null validationKey skips the key check, for calls that do not need one.
SessionStatus ServerState::checkSession(const std::string &sessionId, const std::string *validationKey, Session *session) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(sessionId);
    // A session whose account no longer exists counts as unknown, so after Valid the account was
    // there at the time of the check.
    if (sessionId.empty() || it == m_sessions.end() || !findAccount(it->second.user))
        return SessionStatus::Unknown;
    // Filled in before the key is compared, so the caller learns the user on WrongKey too. On
    // Unknown the target is left as it was.
    if (session)
        *session = it->second;
    if (validationKey && *validationKey != it->second.validationKey)
        return SessionStatus::WrongKey;
    return SessionStatus::Valid;
}

// An unknown user counts as having accepted, so a missing account is not reported as a matter of
// terms.
bool ServerState::termsAccepted(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    return !account || account->termsAccepted;
}

void ServerState::acceptTerms(const std::string &user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Account *account = findAccount(user)) {
        // A repeated acceptance leaves profileChangedAt alone, so clients are not told again about
        // a profile that stayed the same.
        if (!account->termsAccepted) {
            account->termsAccepted = true;
            account->profileChangedAt = now();
        }
        markDirty();
    }
}

// ---- Account settings ----

bool ServerState::setQuota(const std::string &user, std::optional<qint64> quota, std::optional<bool> noLimit,
                           std::optional<qint64> extraUsed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return false;
    // Values not given stay as they are, so a single setting can be changed. extraUsed is added to
    // the bytes of the stored files in the quota checks, which fills an account without uploading
    // anything.
    if (quota)
        account->quota = *quota;
    if (noLimit)
        account->noLimit = *noLimit;
    if (extraUsed)
        account->extraUsed = *extraUsed;
    markDirty();
    return true;
}

bool ServerState::setItemUploadStatus(const std::string &user, qint64 id, const std::string &letter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *item = findItem(user, id);
    // Folders have no upload status and are refused here; a trashed file is accepted.
    if (!item || !item->isFile() || !isUploadStatusLetter(letter))
        return false;
    const qint64 at = now();
    item->uploadStatus = letter;
    item->date = at;
    item->changedAt = at; // the feed reports upload-status changes as updates
    markDirty();
    return true;
}

bool ServerState::setDefaultUploadStatus(const std::string &user, const std::string &letter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account || !isUploadStatusLetter(letter))
        return false;
    // Applies to files created and uploads completed from now on. Files already stored keep their
    // letter.
    account->defaultUploadStatus = letter;
    markDirty();
    return true;
}

bool ServerState::setTermsAccepted(const std::string &user, bool accepted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return false;
    account->termsAccepted = accepted;
    // Stamped even if the value is the same as before, so the feed reports a profile change either
    // way, unlike acceptTerms.
    account->profileChangedAt = now();
    markDirty();
    return true;
}

bool ServerState::setGracePeriod(const std::string &user, bool gracePeriod)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return false;
    // Does not touch profileChangedAt, so the change feed stays silent about it.
    account->gracePeriod = gracePeriod;
    markDirty();
    return true;
}

bool ServerState::gracePeriod(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    return account && account->gracePeriod;
}

bool ServerState::expireDownloadUrls(const std::string &user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return false;
    // Download links carry the generation they were made with, and download() compares it with
    // this one. Raising it from 3 to 4 makes every link made with 3 expired, without a list of
    // links.
    ++account->urlGeneration;
    markDirty();
    return true;
}

void ServerState::setRequestTimeOffset(qint64 offsetMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Not part of the snapshot, hence no markDirty: the offset is gone after a restart.
    m_requestTimeOffset = offsetMs;
}

// Lists everything the account holds, the root folder, trashed items and unfinished uploads
// included, unlike the lookups that serve clients. An unknown account gives an empty list.
std::vector<TreeEntry> ServerState::tree(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<TreeEntry> entries;
    const Account *account = findAccount(user);
    if (!account)
        return entries;
    for (qint64 id : account->itemIds) {
        const StoredItem &item = m_items.at(id);
        TreeEntry entry;
        entry.id = item.id;
        entry.parentId = item.parentId;
        entry.path = pathOf(item);
        entry.folder = item.isFolder();
        entry.date = item.date;
        entry.trashed = item.trashed;
        if (item.isFile()) {
            entry.size = item.size();
            // Computed from the bytes each time rather than copied from the etag, so the two
            // fields can be compared with each other. The cost grows with the amount of stored
            // content, and the lock is held meanwhile.
            entry.md5 = item.content ? md5Hex(*item.content) : std::string();
            entry.etag = item.etag;
            entry.source = item.source;
            entry.uploadStatus = item.uploadStatus;
            // -1 means that no upload is pending, while 0 means that one was announced and no
            // bytes have arrived yet.
            entry.pendingBytes = item.uploadPending ? qint64(item.pendingBytes.size()) : -1;
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const TreeEntry &a, const TreeEntry &b) {
        // Items may share a path, for example a trashed file and its successor; the id then
        // settles the order, so repeated calls list them alike.
        return a.path != b.path ? a.path < b.path : a.id < b.id;
    });
    return entries;
}

std::vector<ClientLogRecord> ServerState::clientLogs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The records are copied, but each copy shares the log text through its pointer, so large logs
    // are not duplicated.
    return m_clientLogs;
}

// ---- Items ----

std::optional<StoredItem> ServerState::rootFolder(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    if (!account)
        return std::nullopt;
    // at() relies on every account having its root in m_items, as createAccount arranges.
    return m_items.at(account->rootId);
}

// Ids that are unknown, trashed, not folders or another user's are left out without an error, so
// the result can be shorter than the request. The order follows the ids, and a repeated id gives a
// repeated folder.
std::vector<StoredItem> ServerState::foldersById(const std::string &user, const std::vector<qint64> &ids) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<StoredItem> folders;
    for (qint64 id : ids) {
        const StoredItem *item = findItem(user, id);
        if (item && item->isFolder() && !item->trashed)
            folders.push_back(*item);
    }
    return folders;
}

std::vector<StoredItem> ServerState::filesById(const std::string &user, const std::vector<qint64> &ids) const
{
    std::vector<StoredItem> files;
    // Takes no lock here because visitFilesById does; locking in both would block the thread for
    // good.
    visitFilesById(user, ids, [&files](const StoredItem &item) {
        files.push_back(item);
        files.back().pendingBytes.clear(); // callers need the metadata only
    });
    return files;
}

void ServerState::visitFilesById(const std::string &user, const std::vector<qint64> &ids,
                                 const std::function<void(const StoredItem &)> &visit) const
{
    // The lock is held while "visit" runs, which spares copying the items. The callback must
    // therefore not call a locking method of this class or keep the reference after it returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (qint64 id : ids) {
        const StoredItem *item = findItem(user, id);
        if (item && item->isFile() && !item->trashed && item->isVisible())
            visit(*item);
    }
}

ChangeSet ServerState::changes(const std::string &user, qint64 fromMs, const std::set<std::string> &sources) const
{
    // Sorts the account's items into added, updated and trashed per source, as seen from the time
    // fromMs. An unknown account gives an empty result.
    std::lock_guard<std::mutex> lock(m_mutex);
    ChangeSet result;
    const Account *account = findAccount(user);
    if (!account)
        return result;

    struct Entry {
        qint64 createdAt;
        qint64 id;
    };
    // Separate maps per kind keep the creation time next to the id for sorting; the result itself
    // holds ids only.
    std::map<std::string, std::vector<Entry>> added, updated, trashed;
    for (qint64 id : account->itemIds) {
        const StoredItem &item = m_items.at(id);
        if (!item.isVisible())
            continue;
        const std::string &source = item.isFolder() ? std::string("folder") : item.source;
        // Folders are asked for under the name "folder", files under their own source. An item
        // whose source was not requested is skipped.
        if (!sources.count(source))
            continue;
        // Inclusive bounds: a change in the same second as "from" is reported again rather than lost.
        if (item.trashed) {
            // Each item lands in one list at most, and the trash is tested first. With from =
            // 1000: created 500 and changed 1200 is updated, created 1000 is added, created 1100
            // and trashed 1500 is just trashed, and trashed at 900 is not listed.
            if (item.trashedAt >= fromMs)
                trashed[source].push_back({item.createdAt, id});
        } else if (item.createdAt >= fromMs) {
            added[source].push_back({item.createdAt, id});
        } else if (item.changedAt >= fromMs) {
            updated[source].push_back({item.createdAt, id});
        }
    }
    // "sortby=creationdate&sortorder=descending"
    auto sorted = [](std::vector<Entry> entries) {
        // Newest first; items created in the same millisecond are ordered by the higher id, which
        // keeps the order the same from one call to the next.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
        });
        std::vector<qint64> ids;
        ids.reserve(entries.size());
        for (const Entry &entry : entries)
            ids.push_back(entry.id);
        return ids;
    };
    // Only sources that have entries are created in the result, so a source without changes is
    // absent rather than empty.
    for (auto &entry : added)
        result.sources[entry.first].added = sorted(std::move(entry.second));
    for (auto &entry : updated)
        result.sources[entry.first].updated = sorted(std::move(entry.second));
    for (auto &entry : trashed)
        result.sources[entry.first].trashed = sorted(std::move(entry.second));

    // Links live in their own map and are not items, so the loop above cannot find them.
    if (sources.count("link")) {
        SourceChanges links;
        for (const auto &entry : m_links) {
            const FolderLinkRecord &link = entry.second;
            if (link.account != user)
                continue;
            // Deleted links stay in m_links with a flag, which is what makes it possible to report
            // them here.
            if (link.deleted) {
                if (link.deletedAt >= fromMs)
                    links.deleted.push_back(link.id);
            } else if (link.createdAt >= fromMs) {
                links.added.push_back(link.id);
            } else if (link.changedAt >= fromMs) {
                links.updated.push_back(link.id);
            }
        }
        if (!links.empty())
            result.sources["link"] = std::move(links);
    }
    // 0 means never changed. Without the second test a first sync with from = 0 would report a
    // change that did not happen. The features line works the same way.
    result.profileChanged = account->profileChangedAt >= fromMs && account->profileChangedAt > 0;
    result.featuresChanged = account->featuresChangedAt >= fromMs && account->featuresChangedAt > 0;
    return result;
}

SaveResult ServerState::saveFolder(const std::string &user, const FolderSaveRequest &request)
{
    // Creates a folder when the request has no id, otherwise renames or moves the one given. The
    // checks come before the first change, so a refused request leaves the folder as it was.
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    if (!account)
        return {error("SEC-1000", "Unknown account")};
    if (request.magic)
        return {error("FOL-1009", "There is a root folder already")};
    if (!isValidName(request.name))
        return {error("FOL-1000", "Invalid folder name")};
    StoredItem *existing = request.id ? liveFolder(user, *request.id) : nullptr;
    // The root folder is refused as if its id were unknown, so it can be neither renamed nor moved
    // through this call.
    if (request.id && (!existing || existing->magic))
        return {error("FOL-1004", "Invalid folder id")};
    // Without "parentid" a new folder goes to the root and a saved one stays where it is.
    const qint64 parentId = request.parentId.value_or(existing ? existing->parentId : account->rootId);
    // Also checks the default: the id has to name a live folder of this user, whether it came from
    // the request or not.
    if (!liveFolder(user, parentId))
        return {error("FOL-1002", "Unknown parent folder")};
    const qint64 at = now();

    if (!existing) {
        StoredItem folder;
        folder.id = newItemId();
        folder.kind = StoredItem::Kind::Folder;
        folder.account = user;
        folder.name = request.name;
        folder.parentId = parentId;
        folder.deviceName = request.deviceName;
        folder.date = folder.createdAt = folder.changedAt = at;
        const qint64 id = insertItem(std::move(folder)).id;
        markDirty();
        return {{}, id, at};
    }

    StoredItem *folder = existing;
    // With an unchanged parent the walk starts above the folder and finds nothing, so a plain
    // rename passes.
    if (isInSubtree(parentId, folder->id))
        return {error("FOL-1010", "A folder cannot move into itself")};
    // Does nothing when the parent stays the same.
    reparent(*folder, parentId);
    folder->name = request.name;
    // An empty device name means that none was sent, so the earlier one is kept.
    if (!request.deviceName.empty())
        folder->deviceName = request.deviceName;
    // One stamp is used for both fields and for the answer, so the time the client receives equals
    // the one the feed compares.
    folder->date = folder->changedAt = at;
    markDirty();
    return {{}, folder->id, at};
}

ApiError ServerState::trashFile(const std::string &user, qint64 id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *item = findItem(user, id);
    // A folder id gets the same answer as an unknown one; folders go through trashFolder.
    if (!item || !item->isFile())
        return error("MED-1005", "Unknown media item");
    // A second request is an error here, with a code of its own, so a client can tell "already
    // done" from "never existed".
    if (item->trashed)
        return error("MED-1022", "The item is in the trash already");
    const qint64 at = now();
    trashSubtree(*item, at, at);
    markDirty();
    return {};
}

ApiError ServerState::trashFolder(const std::string &user, qint64 id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *item = findItem(user, id);
    // The root folder is refused here. Trashing it would take the whole account along, since
    // trashSubtree goes down through all children.
    if (!item || !item->isFolder() || item->magic)
        return error("FOL-1004", "Invalid folder id");
    if (item->trashed)
        return error("MED-1022", "The folder is in the trash already");
    const qint64 at = now();
    trashSubtree(*item, at, at);
    markDirty();
    return {};
}

// ---- Uploads ----

UploadResult ServerState::saveUploadMetadata(const std::string &user, const std::string &source,
                                             const UploadMetadataRequest &request)
{
    // The first step of an upload: creates the file entry or updates an existing one, and
    // announces the size. The bytes follow through storeUploadData under the id returned here.
    // Without a size, the metadata of an existing file is changed and its content stays.
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return {error("SEC-1000", "Unknown account")};
    if (!isValidName(request.name))
        return {error("COM-1008", "Invalid name")};
    if (request.size && *request.size < 0)
        return {error("COM-1008", "Invalid size")};
    const qint64 at = now();
    StoredItem *item = nullptr;
    if (request.id) {
        item = findItem(user, *request.id);
        if (!item || !item->isFile() || item->trashed)
            return {error("MED-1005", "Unknown media item")};
    } else if (!request.size) {
        // A new file needs a size, because a later data request is expected to follow. An existing
        // one may leave it out.
        return {error("COM-1011", "Missing size")};
    }
    // Without "folderid" a new file goes to the root and an existing one stays where it is.
    const qint64 parentId = request.folderId.value_or(item ? item->parentId : account->rootId);
    if (!liveFolder(user, parentId))
        return {error("MED-1029", "No access to the folder")};
    if (request.size && !account->noLimit) {
        // The old version's bytes are given back by the new one, so they do not count. With a
        // quota of 1000 and 900 used, replacing a 300-byte file by 400 bytes gives 900 - 300 + 400
        // = 1000, which still fits.
        const qint64 replaced = item ? item->size() : 0;
        if (account->usedBytes + account->extraUsed - replaced + *request.size > account->quota)
            return {error("MED-1007", "Quota exceeded")};
    }

    // Reached after the last check that can fail, so a refused request leaves no empty entry
    // behind.
    if (!item) {
        StoredItem file;
        file.id = newItemId();
        file.kind = StoredItem::Kind::File;
        file.account = user;
        file.uploadStatus = account->defaultUploadStatus;
        // Inserted without a parent; reparent below enters it among the children of its folder.
        item = &insertItem(std::move(file));
    }
    item->name = request.name;
    reparent(*item, parentId);
    item->source = source;
    // Fields that were not sent keep their earlier value, so a rename does not lose the type or
    // the dates.
    if (!request.contentType.empty())
        item->contentType = request.contentType;
    if (request.creationDate)
        item->creationDate = *request.creationDate;
    if (request.modificationDate)
        item->modificationDate = *request.modificationDate;
    item->date = at;
    item->changedAt = at;
    if (request.size) {
        // New content follows: the data request starts at 0.
        item->uploadPending = true;
        item->pendingTotal = *request.size;
        item->pendingBytes.clear();
        if (m_storage)
            m_storage->removePending(item->id);
        // No data request can follow for an empty file, since checkUploadData refuses a total of
        // 0. It is therefore completed here.
        if (*request.size == 0)
            commitContent(*item, *account, std::make_shared<const std::string>(), at);
    }
    markDirty();
    UploadResult result;
    result.item = *item;
    result.lastUpdate = at;
    // True when nothing is left to send: after an empty file, or after a metadata change to a file
    // with finished content.
    result.complete = item->content && !item->uploadPending;
    return result;
}

// Changes nothing, so an upload can be judged by its range before its body is taken in.
// storeUploadData repeats the range test, as the lock is released in between.
ApiError ServerState::checkUploadData(const std::string &user, qint64 id, qint64 total, qint64 start) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    const StoredItem *item = findItem(user, id);
    if (!account || !item || !item->isFile() || item->trashed)
        return error("MED-1005", "Unknown media item");
    // start is the offset of the first byte sent and must lie inside the file: with total 1000,
    // 999 is the last one possible.
    if (total <= 0 || start < 0 || start >= total)
        return error("MED-1006", "Invalid content range");
    const qint64 held = item->uploadPending ? qint64(item->pendingBytes.size()) : 0;
    // A start other than 0 continues an upload and must fit exactly: same total, and as many bytes
    // held as start says. With 400 of 1000 held, 400 is accepted, while 300 and 500 are refused. A
    // start of 0 begins anew and passes.
    if (start != 0 && (!item->uploadPending || item->pendingTotal != total || start != held))
        return error("MED-1006", "The content range does not start at the bytes held");
    // Counts the whole file, not just the part still to come, because usedBytes does not grow
    // until the content is complete.
    if (!account->noLimit && account->usedBytes + account->extraUsed - item->size() + total > account->quota)
        return error("MED-1007", "Quota exceeded");
    return {};
}

UploadResult ServerState::storeUploadData(const std::string &user, const std::string &source, qint64 id, qint64 total,
                                          qint64 start, const std::string &bytes)
{
    // Adds one piece to the pending bytes and commits the file once all have arrived. A body that
    // was cut off is kept as far as it came, so that the client can ask resumeState and go on from
    // there.
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    StoredItem *item = findItem(user, id);
    if (!account || !item || !item->isFile() || item->trashed)
        return {error("MED-1005", "Unknown media item")};
    const qint64 held = item->uploadPending ? qint64(item->pendingBytes.size()) : 0;
    // Checked again: another request for the same item may have run while this body arrived.
    if (start != 0 && (!item->uploadPending || item->pendingTotal != total || start != held))
        return {error("MED-1006", "The content range does not start at the bytes held")};
    // Tested before anything is added, so a body that is too long leaves the bytes held so far
    // untouched.
    if (start + qint64(bytes.size()) > total)
        return {error("MED-1006", "More bytes than the file size")};
    // Starting at 0 discards what an earlier attempt left, even if the total is the same.
    if (start == 0) {
        item->pendingBytes.clear();
        item->uploadPending = true;
        item->pendingTotal = total;
    }
    item->pendingBytes += bytes;
    item->source = source;
    const qint64 at = now();
    UploadResult result;
    if (qint64(item->pendingBytes.size()) == total) {
        // The buffer is moved rather than copied into the content; commitContent then clears what
        // is left of it and updates the used bytes.
        commitContent(*item, *account, std::make_shared<const std::string>(std::move(item->pendingBytes)), at);
        // A new version starts with the account's default letter again, whatever status the
        // earlier one had.
        item->uploadStatus = account->defaultUploadStatus;
        result.complete = true;
    } else if (m_storage) {
        // The whole held part is handed over, not just the new piece, so restore can read it back
        // and the upload can go on after a restart.
        m_storage->writePending(item->id, item->pendingBytes);
    }
    markDirty();
    result.item = *item;
    // The copy for the caller goes without the pending bytes; the item itself keeps them.
    result.item.pendingBytes.clear();
    result.lastUpdate = item->date;
    return result;
}

ResumeState ServerState::resumeState(const std::string &user, qint64 id, qint64 total) const
{
    // Tells a client how much of its upload has arrived: Partial with the count held, Complete, or
    // an error code that makes it start over.
    std::lock_guard<std::mutex> lock(m_mutex);
    const StoredItem *item = findItem(user, id);
    ResumeState state;
    if (!item || !item->isFile() || item->trashed) {
        state.code = "MED-1005";
        return state;
    }
    if (item->uploadPending) {
        const qint64 held = qint64(item->pendingBytes.size());
        // With 400 of 1000 bytes held and a total of 1000, the answer is Partial with 400, which
        // is also the start that storeUploadData then accepts.
        if (item->pendingTotal == total && held > 0 && held < total) {
            state.kind = ResumeState::Kind::Partial;
            state.heldBytes = held;
            return state;
        }
        // Nothing held yet (a 308 without a range would leave the client stuck), or another size.
        state.code = held == 0 ? "MED-1005" : "MED-1000";
        return state;
    }
    // Only the size is compared, as the request brings no checksum: a finished file of the same
    // length counts as complete.
    if (item->content && item->size() == total) {
        state.kind = ResumeState::Kind::Complete;
        state.heldBytes = total;
        return state;
    }
    state.code = "MED-1000";
    return state;
}

// ---- Downloads ----

int ServerState::urlGeneration(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    // This is the number to put into a download link; download() expects it back. An unknown
    // account gives 0.
    return account ? account->urlGeneration : 0;
}

DownloadLookup ServerState::download(const std::string &user, qint64 id, int generation) const
{
    // Finds the content for a link. A missing, trashed or unfinished file leaves the lookup at its
    // initial status, while an outdated link gets Expired.
    std::lock_guard<std::mutex> lock(m_mutex);
    DownloadLookup lookup;
    const Account *account = findAccount(user);
    const StoredItem *item = findItem(user, id);
    if (!account || !item || !item->isFile() || item->trashed || !item->content)
        return lookup;
    // Tested after the item, so an old link to a file that is gone is answered as missing and not
    // as expired.
    if (generation != account->urlGeneration) {
        lookup.status = DownloadLookup::Status::Expired;
        return lookup;
    }
    lookup.status = DownloadLookup::Status::Ok;
    // The pointer is shared, not the bytes copied. A download in progress keeps its version even
    // if the file is replaced or trashed meanwhile.
    lookup.content = item->content;
    lookup.contentType = item->contentType.empty() ? "application/octet-stream" : item->contentType;
    return lookup;
}

bool ServerState::hasThumbnail(const std::string &user, qint64 id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const StoredItem *item = findItem(user, id);
    // Goes by the source the client gave, not by the bytes, so it can be true where pictureImage
    // returns null.
    return item && item->isFile() && !item->trashed && item->content && item->source == "picture";
}

std::shared_ptr<const std::string> ServerState::pictureImage(const std::string &user, qint64 id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const StoredItem *item = findItem(user, id);
    if (!item || !item->isFile() || item->trashed || !item->content || item->source != "picture")
        return nullptr;
    const std::string &bytes = *item->content;
    // Looks at the opening bytes, the signatures of PNG and JPEG files. Content shorter than the
    // signature compares as unequal, so it gives null without reading past the end.
    const bool png = bytes.compare(0, 4, "\x89PNG") == 0;
    const bool jpeg = bytes.compare(0, 3, "\xFF\xD8\xFF") == 0;
    return png || jpeg ? item->content : nullptr;
}

// ---- Account information ----

QuotaInfo ServerState::quota(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QuotaInfo info;
    if (const Account *account = findAccount(user)) {
        // The same sum that the upload checks compare with the quota, so a client sees the figure
        // that decides.
        info.used = account->usedBytes + account->extraUsed;
        info.quota = account->quota;
        info.noLimit = account->noLimit;
    }
    return info;
}

std::optional<Account> ServerState::account(const std::string &user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account *account = findAccount(user);
    if (!account)
        return std::nullopt;
    // The copy goes without the ids of the items, which can be many; use tree() to see them.
    Account copy = *account;
    copy.itemIds.clear();
    return copy;
}

void ServerState::markEmailValidating(const std::string &user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Account *account = findAccount(user)) {
        // An address already confirmed keeps its status, though the profile is still stamped as
        // changed.
        if (account->emailStatus != "valid")
            account->emailStatus = "validating";
        account->profileChangedAt = now();
        markDirty();
    }
}

ApiError ServerState::saveEmail(const std::string &user, const std::string &address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account *account = findAccount(user);
    if (!account)
        return error("SEC-1000", "Unknown account");
    if (address.empty() || address.find('@') == std::string::npos)
        return error("COM-1008", "Invalid e-mail address");
    // An address may belong to one account at a time. The user's own entry is left out, so saving
    // the same address again is allowed. The comparison is exact, with case.
    for (const auto &entry : m_accounts)
        if (entry.first != user && entry.second.email == address)
            return error("PRO-1107", "The e-mail address is in use");
    // Only a different address loses its status. Saving the old one again keeps a confirmed
    // address confirmed.
    if (account->email != address) {
        account->email = address;
        account->emailStatus = "not yet validated";
    }
    account->profileChangedAt = now();
    markDirty();
    return {};
}

// ---- Links ----

ApiError ServerState::checkItemsExist(const std::string &user, const std::vector<qint64> &ids) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // One bad id fails the whole call, unlike the lookups that skip it, and an empty list is an
    // error as well.
    if (ids.empty())
        return error("COM-1011", "No items");
    for (qint64 id : ids) {
        const StoredItem *item = findItem(user, id);
        if (!item || item->trashed || !item->isVisible())
            return error("MED-1005", "Unknown media item");
    }
    return {};
}

std::vector<LinkView> ServerState::linksById(const std::string &user, const std::vector<qint64> &ids) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<LinkView> views;
    for (qint64 id : ids) {
        auto it = m_links.find(id);
        // Deleted links and those of other users are skipped like unknown ids.
        if (it == m_links.end() || it->second.deleted || it->second.account != user)
            continue;
        // The link is listed even if its folder cannot be found; the name is empty then.
        const StoredItem *folder = findItem(user, it->second.folderId);
        views.push_back({it->second, folder ? folder->name : std::string()});
    }
    return views;
}

std::vector<LinkView> ServerState::linksByFolder(const std::string &user, const std::vector<qint64> &folderIds) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<LinkView> views;
    for (qint64 folderId : folderIds) {
        const StoredItem *folder = findItem(user, folderId);
        // A folder points to one link at most through linkId; 0 means that it has none.
        if (!folder || !folder->linkId)
            continue;
        auto it = m_links.find(folder->linkId);
        if (it != m_links.end() && !it->second.deleted)
            views.push_back({it->second, folder->name});
    }
    return views;
}

LinkSaveResult ServerState::saveFolderLink(const std::string &user, qint64 folderId, std::optional<qint64> expires,
                                           std::optional<std::string> password, const std::string &baseUrl)
{
    // Creates the folder's link, or updates the one it has. A live link is reused, so its id and
    // URL stay the same when just the expiry or password changes.
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredItem *folder = liveFolder(user, folderId);
    if (!folder || folder->magic)
        return {error("FOL-1004", "Invalid folder id")};
    const qint64 at = now();
    FolderLinkRecord *link = nullptr;
    if (folder->linkId) {
        auto it = m_links.find(folder->linkId);
        if (it != m_links.end() && !it->second.deleted)
            link = &it->second;
    }
    if (!link) {
        FolderLinkRecord record;
        record.id = m_nextLinkId++;
        record.account = user;
        record.folderId = folderId;
        record.url = baseUrl + "/link/" + randomText(16, "abcdefghijklmnopqrstuvwxyz0123456789");
        record.createdAt = at;
        // Points at the record in the map, not at the local one, so that the values set below
        // reach the stored link.
        link = &(m_links[record.id] = record);
        folder->linkId = record.id;
        folder->date = folder->changedAt = at; // the folder's type changes to "link"
    }
    // Values not given are reset rather than kept: a call without expiry and password removes both
    // from an existing link.
    link->expires = expires.value_or(0);
    link->password = password.value_or(std::string());
    link->changedAt = at;
    markDirty();
    return {{}, link->id, link->url};
}

int ServerState::deleteFolderLinks(const std::string &user, const std::vector<qint64> &folderIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 at = now();
    int count = 0;
    for (qint64 folderId : folderIds) {
        StoredItem *folder = findItem(user, folderId);
        if (!folder || !folder->linkId)
            continue;
        auto it = m_links.find(folder->linkId);
        if (it != m_links.end() && !it->second.deleted) {
            // The record is kept with a flag, so changes() can still report the deletion to
            // clients.
            it->second.deleted = true;
            it->second.deletedAt = at;
            ++count;
        }
        // Clears the pointer even if the link was gone already. The next saveFolderLink then
        // creates a new link with another id and URL.
        folder->linkId = 0;
        // The folder is stamped as well, so the feed lists it as updated and not just the link as
        // deleted.
        folder->date = folder->changedAt = at;
    }
    markDirty();
    return count;
}

void ServerState::storeClientLog(const std::string &userId, std::string data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ClientLogRecord record;
    record.userId = userId;
    // Held behind a pointer, so the copy pushed into the list and those given out by clientLogs()
    // share one text.
    record.data = std::make_shared<const std::string>(std::move(data));
    record.receivedAt = now();
    m_clientLogs.push_back(record);
    // The number is the log's position since the start, counted from 1, and tells apart logs
    // received in the same millisecond. Logs are not in the snapshot, so the count begins again
    // after a restart.
    if (m_storage)
        m_storage->writeClientLog(record.receivedAt, int(m_clientLogs.size()), *record.data);
}

// ---- Persistence ----

QJsonObject ServerState::snapshot() const
{
    // Holds the lock throughout, so the accounts, items and links in the result fit together. File
    // contents, pending bytes, used bytes and the sets of children are left out; restore reads or
    // computes them again.
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray accounts;
    for (const auto &entry : m_accounts) {
        const Account &a = entry.second;
        accounts.append(QJsonObject{
            {"user", qs(a.user)}, {"password", qs(a.password)}, {"oauthtoken", qs(a.oauthToken)},
            {"rootid", a.rootId}, {"quota", a.quota}, {"nolimit", a.noLimit}, {"extraused", a.extraUsed},
            {"termsaccepted", a.termsAccepted}, {"firstname", qs(a.firstName)}, {"lastname", qs(a.lastName)},
            {"email", qs(a.email)}, {"emailstatus", qs(a.emailStatus)}, {"profilechangedat", a.profileChangedAt},
            {"urlgeneration", a.urlGeneration}, {"defaultuploadstatus", qs(a.defaultUploadStatus)},
            {"features", featuresJson(a.features)}, {"featureschangedat", a.featuresChangedAt}});
    }
    QJsonArray items;
    for (const auto &entry : m_items) {
        const StoredItem &i = entry.second;
        // "hascontent" stands in for the bytes and tells restore whether to ask for them. A field
        // added to StoredItem has to be added here and in restore, or it is lost on a restart.
        items.append(QJsonObject{
            {"id", i.id}, {"folder", i.isFolder()}, {"account", qs(i.account)}, {"name", qs(i.name)},
            {"parentid", i.parentId}, {"magic", i.magic}, {"devicename", qs(i.deviceName)}, {"date", i.date},
            {"createdat", i.createdAt}, {"changedat", i.changedAt}, {"trashed", i.trashed}, {"trashedat", i.trashedAt},
            {"source", qs(i.source)}, {"contenttype", qs(i.contentType)}, {"hascontent", i.content != nullptr},
            {"etag", qs(i.etag)}, {"creationdate", i.creationDate}, {"modificationdate", i.modificationDate},
            {"uploadstatus", qs(i.uploadStatus)}, {"uploadpending", i.uploadPending}, {"pendingtotal", i.pendingTotal},
            {"linkid", i.linkId}});
    }
    QJsonArray sessions;
    for (const auto &entry : m_sessions) {
        sessions.append(QJsonObject{{"id", qs(entry.first)}, {"user", qs(entry.second.user)},
                                    {"validationkey", qs(entry.second.validationKey)},
                                    {"devicename", qs(entry.second.deviceName)}, {"createdat", entry.second.createdAt}});
    }
    QJsonArray links;
    for (const auto &entry : m_links) {
        const FolderLinkRecord &l = entry.second;
        links.append(QJsonObject{{"id", l.id}, {"account", qs(l.account)}, {"folderid", l.folderId}, {"url", qs(l.url)},
                                 {"expires", l.expires}, {"password", qs(l.password)}, {"createdat", l.createdAt},
                                 {"changedat", l.changedAt}, {"deleted", l.deleted}, {"deletedat", l.deletedAt}});
    }
    return QJsonObject{{"version", 1},         {"nextitemid", m_nextItemId}, {"nextlinkid", m_nextLinkId},
                       {"accounts", accounts}, {"items", items},             {"sessions", sessions},
                       {"links", links}};
}

// Replaces the whole state by the snapshot and fetches file bytes through the two callbacks. They
// run with the lock held and must not call locking methods of this class.
bool ServerState::restore(const QJsonObject &snapshot,
                          const std::function<std::shared_ptr<const std::string>(qint64)> &readContent,
                          const std::function<std::string(qint64)> &readPending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested before anything is cleared, so another format leaves the present state as it is. A
    // false from further down comes after the clearing and leaves the state partly filled, so the
    // caller must not go on with it.
    if (snapshot.value("version").toInt() != 1)
        return false;
    m_accounts.clear();
    m_items.clear();
    m_children.clear();
    m_sessions.clear();
    m_links.clear();
    // JSON numbers pass through a double here, which is exact for whole numbers up to 2^53, far
    // above the ids and millisecond times stored.
    auto int64 = [](const QJsonValue &value) { return qint64(value.toDouble()); };

    // Accounts come first, because each item below needs its account for the used bytes and the
    // set of ids.
    for (const QJsonValue &value : snapshot.value("accounts").toArray()) {
        const QJsonObject o = value.toObject();
        Account &a = m_accounts[ss(o["user"])];
        a.user = ss(o["user"]);
        a.password = ss(o["password"]);
        a.oauthToken = ss(o["oauthtoken"]);
        a.rootId = int64(o["rootid"]);
        a.quota = int64(o["quota"]);
        a.noLimit = o["nolimit"].toBool();
        a.extraUsed = int64(o["extraused"]);
        a.termsAccepted = o["termsaccepted"].toBool();
        a.firstName = ss(o["firstname"]);
        a.lastName = ss(o["lastname"]);
        a.email = ss(o["email"]);
        a.emailStatus = ss(o["emailstatus"]);
        a.profileChangedAt = int64(o["profilechangedat"]);
        a.urlGeneration = o["urlgeneration"].toInt();
        a.defaultUploadStatus = ss(o["defaultuploadstatus"]);
        a.features = featuresFromJson(o["features"].toArray());
        a.featuresChangedAt = int64(o["featureschangedat"]);
    }
    for (const QJsonValue &value : snapshot.value("items").toArray()) {
        const QJsonObject o = value.toObject();
        StoredItem i;
        i.id = int64(o["id"]);
        i.kind = o["folder"].toBool() ? StoredItem::Kind::Folder : StoredItem::Kind::File;
        i.account = ss(o["account"]);
        i.name = ss(o["name"]);
        i.parentId = int64(o["parentid"]);
        i.magic = o["magic"].toBool();
        i.deviceName = ss(o["devicename"]);
        i.date = int64(o["date"]);
        i.createdAt = int64(o["createdat"]);
        i.changedAt = int64(o["changedat"]);
        i.trashed = o["trashed"].toBool();
        i.trashedAt = int64(o["trashedat"]);
        i.source = ss(o["source"]);
        i.contentType = ss(o["contenttype"]);
        i.etag = ss(o["etag"]);
        i.creationDate = int64(o["creationdate"]);
        i.modificationDate = int64(o["modificationdate"]);
        i.uploadStatus = ss(o["uploadstatus"]);
        i.uploadPending = o["uploadpending"].toBool();
        i.pendingTotal = int64(o["pendingtotal"]);
        i.linkId = int64(o["linkid"]);
        if (o["hascontent"].toBool()) {
            i.content = readContent(i.id);
            if (!i.content)
                return false; // a missing content file: better refuse to start than serve a wrong tree
            // The content file is written before the state, so it is the newer of the two.
            i.etag = md5Hex(*i.content);
        }
        // The bytes held decide where the client may go on, since both resumeState and
        // storeUploadData take their count from this buffer.
        if (i.uploadPending)
            i.pendingBytes = readPending(i.id);
        // An item without its account makes the snapshot unusable. The test also keeps the lookups
        // below from creating an account by accident.
        if (!m_accounts.count(i.account))
            return false;
        // usedBytes is not stored but added up from the contents, trashed files included, which
        // matches how commitContent and trashSubtree treat it.
        if (i.content)
            m_accounts[i.account].usedBytes += i.size();
        // Rebuilds the parent's set of children and the account's set of ids on the way, whatever
        // order the items come in.
        insertItem(std::move(i));
    }
    for (const QJsonValue &value : snapshot.value("sessions").toArray()) {
        const QJsonObject o = value.toObject();
        Session &s = m_sessions[ss(o["id"])];
        s.user = ss(o["user"]);
        s.validationKey = ss(o["validationkey"]);
        s.deviceName = ss(o["devicename"]);
        s.createdAt = int64(o["createdat"]);
    }
    for (const QJsonValue &value : snapshot.value("links").toArray()) {
        const QJsonObject o = value.toObject();
        FolderLinkRecord l;
        l.id = int64(o["id"]);
        l.account = ss(o["account"]);
        l.folderId = int64(o["folderid"]);
        l.url = ss(o["url"]);
        l.expires = int64(o["expires"]);
        l.password = ss(o["password"]);
        l.createdAt = int64(o["createdat"]);
        l.changedAt = int64(o["changedat"]);
        l.deleted = o["deleted"].toBool();
        l.deletedAt = int64(o["deletedat"]);
        m_links[l.id] = l;
    }
    // The counters are taken from the snapshot instead of being derived from the highest id found,
    // so numbering goes on where it stopped.
    m_nextItemId = int64(snapshot.value("nextitemid"));
    m_nextLinkId = int64(snapshot.value("nextlinkid"));
    return true;
}

} // namespace testserver
