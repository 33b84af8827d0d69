/*
 * Keeps the records of one table in an SQLite database, turning each into SQL by walking the
 * column list and reading rows back by column position. The constructor opens the connection; a
 * derived class then calls initialize(), which matches the columns with the table on disk, creates
 * or repairs tables and runs upgrades. After that, reads and writes pass the isOpen() check, take
 * m_mutex and run on the one connection. Failed writes are counted for the whole process. Unique
 * columns add a second path, in which saving one record forgets others that hold the same value.
 */
#include "common/orvium/store/OVStore.h"

#include "common/orvium/store/QueryFilter.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/StringsUtils.h"

#include <easylogging++.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <new>

namespace Corvane {

namespace {

const char *const DB_NAME = "main";
const char *const storeVersionFieldName = "store_version";
// Inserts and deletions commit every this many rows.
const std::size_t kBatchSize = 250;
// Lookups by id put this many ids into one SELECT.
const std::size_t kIdsPerQuery = 129;
// Stands in the id lists for a record that was not stored. setKeyValue() cuts it to 32 bits, so
// the key of such a record reads -1.
const uint64_t kFailedId = static_cast<uint64_t>(-1);
// The one-time rewrites already made in a database, by name.
const char *const migrationsTableName = "store_migrations";

// Shared by the stores of the process, which may count from different threads at the same time,
// hence atomic.
std::atomic<uint64_t> s_failedWrites{0};

// The value as an SQL text literal, written by "%q" so that quotes inside are doubled.
void appendQuoted(std::string_view value, std::string &out)
{
    // The precision limits the copy to the view's length, needed because a string_view has no
    // guaranteed terminator. The value it's comes out as 'it''s'.
    char *quoted = sqlite3_mprintf("'%.*q'", int(value.size()), value.data());
    if (!quoted)
        throw std::bad_alloc();
    out += quoted;
    // Memory from sqlite3_mprintf comes from SQLite's own allocator and must go back through
    // sqlite3_free.
    sqlite3_free(quoted);
}

// Moves the records of a complete read into the caller's list; a read that failed midway
// hands out nothing, so no caller takes part of a table for all of it.
void handOver(CacheItemsList &read, CacheItemsList &entries)
{
    for (OVStoreEntry *entry : read)
        entries.addItem(entry);
    // Both lists now hold the same pointers, so only the caller's list may go on owning the
    // records.
    read.setNotOwned(true);
}

// Lets a unique_ptr finalise a statement on each way out of a function. This matters because
// sqlite3_close refuses a connection that still has unfinalised statements.
struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace

// Leaves either an open connection or StatusError, and creates no tables: that is left to
// initialize(). StatusNew marks a file that did not exist before, which later decides between
// creating the tables and checking or upgrading them.
OVStore::OVStore(const std::string &tableName, const std::string &databasePath)
    : m_tableName(tableName)
    , m_databasePath(databasePath)
{
    if (databasePath.empty()) {
        m_status = StatusError;
        LOG(ERROR) << "OVStore" << ": invalid parameter for cache path";
        return;
    }
    if (!FileSystem::fileExists(databasePath)) {
        m_status = StatusNew;
        // Every name and link of the account is in it: the library would make it readable by
        // all, and its journals take the database's mode.
        const int descriptor = ::open(databasePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only the empty file with its mode is wanted, as SQLite takes a file of zero length for a
        // new database. O_EXCL makes the call fail if the file appeared in the meantime, and the
        // open below then uses that file.
        if (descriptor >= 0)
            ::close(descriptor);
    }

    // The library is initialised by every store and never shut down: shutting it down is only
    // allowed once every connection of the process is closed, and several stores live at once.
    sqlite3_initialize();
    // FULLMUTEX serialises single calls on the connection. m_mutex is still needed where several
    // calls belong together, such as an insert and the reading of its row id.
    const int result = sqlite3_open_v2(databasePath.c_str(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                       nullptr);
    if (result != SQLITE_OK) {
        m_status = StatusError;
        LOG(ERROR) << "Cannot open/create db " << Obfuscator::filePath(databasePath) << " : "
                   << (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(result));
        // A failed open may still hand out a handle, which must be closed.
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // A statement that meets another connection's lock is retried for up to 5000 ms before it
    // fails as busy. If the timeout cannot be set, the store goes on without it.
    if (sqlite3_busy_timeout(m_db, 5000) != SQLITE_OK) {
        LOG(ERROR) << "Unable to set busy timeout for " << Obfuscator::filePath(databasePath) << " : "
                   << errorMessage();
    }
    // A commit appends to the write-ahead log and syncs only at checkpoints: a crash of the
    // process at any point loses nothing committed, and a power loss can only drop the last
    // commits whole (never leave the database damaged); the next refresh redoes what they said.
    if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The store still works in the older journal mode, but a refresh that could not write its
        // cache as it meant to does not end as a success.
        LOG(ERROR) << "Cannot switch " << Obfuscator::filePath(databasePath) << " to write-ahead logging : "
                   << errorMessage();
        countFailedWrite();
    }
}

OVStore::~OVStore()
{
    // Closed in every status; statements are always finalised, so the close cannot be refused.
    finalizeInsertStatements();
    if (m_db)
        sqlite3_close(m_db);
}

std::string OVStore::errorMessage() const
{
    return m_db ? sqlite3_errmsg(m_db) : std::string("no database connection");
}

// Runs statements that return no rows and hands back SQLite's code, leaving the log line to the
// caller. A failure is counted here unless the text is exactly BEGIN or ROLLBACK, so callers need
// not count it themselves; a failed BEGIN IMMEDIATE does count.
int OVStore::execute(const std::string &sql) const
{
    const int result = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    // Everything run here changes the database (rows, schema, the commit) except the plain
    // transaction brackets, which fail for reasons that lose nothing.
    if (result != SQLITE_OK && sql != "BEGIN" && sql != "ROLLBACK")
        countFailedWrite();
    return result;
}

uint64_t OVStore::failedWriteCount()
{
    return s_failedWrites.load();
}

void OVStore::countFailedWrite()
{
    ++s_failedWrites;
}

// A store that failed to open still exists as an object. Operations that start with this check log
// and give up instead of passing a null connection to SQLite.
bool OVStore::isOpen(const char *operation) const
{
    if (m_status == StatusOpen && m_db)
        return true;
    LOG(ERROR) << operation << ": cache not initialized for store " << m_tableName;
    return false;
}

bool OVStore::commitTransaction(const char *operation)
{
    if (execute("COMMIT") == SQLITE_OK)
        return true;
    LOG(ERROR) << operation << ": SQL error commiting changes to DB statement on store " << m_tableName
               << " : " << errorMessage();
    // Some errors end the transaction by themselves. The autocommit flag is zero only while one is
    // still open, and then it has to be rolled back, or the next BEGIN would fail inside it.
    if (!sqlite3_get_autocommit(m_db))
        execute("ROLLBACK");
    return false;
}

// Hands each row to onRow and returns true only if the read got to its end. On a failure midway
// onRow has already seen the earlier rows, so a caller that needs all or nothing must discard
// them. The callers hold m_mutex, so onRow must not call a method that takes it.
bool OVStore::runQuery(const char *operation, const std::string &sql, bool nameStore,
                       const std::function<void(sqlite3_stmt *)> &onRow) const
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        // A failed prepare leaves raw null, which sqlite3_finalize accepts.
        sqlite3_finalize(raw);
        if (nameStore)
            LOG(ERROR) << operation << ": error preparing SQL query on store " << m_tableName << " : " << errorMessage();
        else
            LOG(ERROR) << operation << ": error preparing SQL query: " << errorMessage();
        return false;
    }
    Statement statement(raw);
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW)
        onRow(raw);
    if (step != SQLITE_DONE) {
        LOG(ERROR) << operation << ": error reading SQL query result on store " << m_tableName << " : "
                   << errorMessage();
        return false;
    }
    return true;
}

// True means that the transaction was lost and a new one begun, which tells a batch that its
// uncommitted rows are gone. False means that the old one is still open and the batch can continue
// in it.
bool OVStore::restartRolledBackTransaction(const char *operation)
{
    // Some failures (a full disk, an I/O error, a trigger's RAISE(ROLLBACK)) roll back the whole
    // transaction, not only the statement; the rest of the batch would then run one autocommitted
    // row at a time and the closing COMMIT would fail for rows that are in fact stored.
    if (!sqlite3_get_autocommit(m_db))
        return false;
    LOG(ERROR) << operation << ": transaction rolled back on store " << m_tableName
               << ", the batch goes on in a new one";
    execute("BEGIN");
    return true;
}

// ---- Schema and versions ----

void OVStore::initialize()
{
    if (m_status == StatusError || !m_db)
        return;

    // The columns come first because the CREATE TABLE text is made from them. Without a table they
    // follow the declared list, otherwise the table itself.
    if (!initializeColumns()) {
        LOG(ERROR) << "Error initializing columns for " << m_tableName;
        m_status = StatusError;
        return;
    }

    // A new file needs no upgrade: it gets the current version at once and its table in the
    // current layout.
    if (m_status == StatusNew) {
        LOG(INFO) << "Initializing store " << m_tableName;
        if (!initializeItemsStoreVersionTable())
            LOG(ERROR) << "Store version init table failed for " << m_tableName;
        else if (!saveStoreVersion())
            LOG(ERROR) << "Store version save failed for " << m_tableName;
        if (!initializeTable())
            LOG(ERROR) << "Error initializing tables for " << m_tableName;
        m_status = StatusOpen;
        return;
    }

    // A crash between creating the file and its tables leaves an existing file without them;
    // such a file is completed here instead of staying broken.
    repairMissingTables();

    const unsigned int saved = getSavedStoreVersion();
    const unsigned int expected = getStoreVersion();
    // A folder table saved at version 2 with 3 expected calls upgrade(2), which adds link_id, and
    // then stores 3. If upgrade() fails, the short-circuit below leaves the old version in place,
    // so the upgrade is tried again at the next opening.
    if (saved < expected) {
        LOG(INFO) << "Performing " << m_tableName << " upgrade from : " << saved << " to " << expected;
        const bool upgraded = upgrade(saved);
        if (!upgraded || !updateStoreVersion())
            LOG(ERROR) << "Upgrade to version " << expected << " of store " << m_tableName << " failed";
        // Columns the upgrade added are read and written from now on, not only from the next
        // opening: a value set on them meanwhile would otherwise be dropped without a word.
        if (upgraded && !initializeColumns()) {
            LOG(ERROR) << "Error initializing columns for " << m_tableName;
            m_status = StatusError;
        }
    }
}

// Takes no lock itself, so that rewriteTextColumnOnce() can call it while holding m_mutex. A
// failed prepare answers false, just like a missing table.
bool OVStore::tableExists(const std::string &name) const
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &raw,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    Statement statement(raw);
    sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(raw) == SQLITE_ROW;
}

// A version table can exist without a row if the process stopped between creating and filling it;
// repairMissingTables() must then still write one. A failed query also answers false.
bool OVStore::hasVersionRow()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    sqlite3_stmt *raw = nullptr;
    const std::string sql = "SELECT count(*) FROM " + getStoreVersionTableName();
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    Statement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int64(raw, 0) > 0;
}

// Both tables are looked up before either is created, because the version written at the end
// depends on what the file held at the start, not on what this method has just added.
void OVStore::repairMissingTables()
{
    const std::string versionTable = getStoreVersionTableName();
    const bool itemTableFound = tableExists(m_tableName);
    const bool versionTableFound = tableExists(versionTable);

    if (!itemTableFound) {
        LOG(WARNING) << "initialize" << ": table " << m_tableName << " missing in an existing database, creating it";
        if (!initializeTable())
            LOG(ERROR) << "Error initializing tables for " << m_tableName;
    }
    if (!versionTableFound) {
        LOG(WARNING) << "initialize" << ": table " << versionTable << " missing in an existing database, creating it";
        if (!initializeItemsStoreVersionTable()) {
            LOG(ERROR) << "Store version init table failed for " << m_tableName;
            return;
        }
    }
    if (versionTableFound && hasVersionRow())
        return;
    // A table made now is at the expected version; one of unknown age gets version 0, so that
    // the upgrade runs (the upgrades only add what is missing).
    if (!insertStoreVersion(itemTableFound ? 0 : getStoreVersion()))
        LOG(ERROR) << "Store version save failed for " << m_tableName;
}

// Rebuilds m_columns in the order of the table on disk, or in declared order if there is no table
// yet. A declared column that the table lacks is left out until an upgrade adds it and this runs
// again; a table column that is not declared is an error. Reading by position depends on this
// order matching SELECT *.
bool OVStore::initializeColumns()
{
    // The prepared inserts are cached by which column positions are present, and those positions
    // are about to change.
    finalizeInsertStatements();
    m_columns.clear();
    m_readOrder.clear();
    m_columnByName.clear();
    m_keyColumnName.clear();
    m_textColumnCount = m_int32ColumnCount = m_int64ColumnCount = 0;

    const std::vector<ColumnDescriptor> declared = initializeColumnsList();
    if (declared.empty())
        return true;

    auto append = [this](const ColumnDescriptor &column) {
        ColumnDescriptor copy = column;
        // The index is the position in m_columns, which readEntry() and the sieve of
        // visitEntries() use as the column number in a SELECT * result.
        copy.index = static_cast<int32_t>(m_columns.size());
        copy.field = OVFieldName::intern(copy.name);
        if (copy.primaryKey)
            m_keyColumnName = copy.name;
        m_columnByName.emplace(copy.name, m_columns.size());
        // Inserting before the first larger name keeps m_readOrder sorted by field name. Appending
        // type, parent_id and device_name as columns 0, 1 and 2 gives first 0, then 1 0, then 2 1
        // 0.
        const auto at = std::find_if(m_readOrder.begin(), m_readOrder.end(),
                                     [&](std::size_t i) { return copy.field < m_columns[i].field; });
        m_readOrder.insert(at, m_columns.size());
        m_columns.push_back(copy);
        // The counts let readEntry() reserve room in a record before it sets the fields.
        switch (copy.type) {
        case ColumnInt32:
        case ColumnUInt32: ++m_int32ColumnCount; break;
        case ColumnInt64:
        case ColumnUInt64: ++m_int64ColumnCount; break;
        case ColumnText: ++m_textColumnCount; break;
        default: break;
        }
    };

    const std::string masterQuery = "SELECT * FROM sqlite_master WHERE name ='" + m_tableName + "' and type='table'";
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, masterQuery.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        LOG(ERROR) << "initializeColumns" << ": error preparing sqlite_master query on store " << m_tableName
                   << " : " << errorMessage();
        return false;
    }
    const bool tableFound = sqlite3_step(raw) == SQLITE_ROW;
    sqlite3_finalize(raw);

    if (!tableFound) {
        for (const ColumnDescriptor &column : declared)
            append(column);
        return true;
    }

    const std::string infoQuery = "PRAGMA table_info(" + m_tableName + ")";
    raw = nullptr;
    if (sqlite3_prepare_v2(m_db, infoQuery.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        LOG(ERROR) << "initializeColumns" << ": error preparing table_info query on store " << m_tableName
                   << " : " << errorMessage();
        return false;
    }
    Statement statement(raw);
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        // Column 1 of a table_info row is the column's name.
        const unsigned char *text = sqlite3_column_text(raw, 1);
        const std::string name = text ? reinterpret_cast<const char *>(text) : "";
        bool known = false;
        for (const ColumnDescriptor &column : declared) {
            if (!name.empty() && column.name == name) {
                append(column);
                known = true;
            }
        }
        if (!known) {
            LOG(ERROR) << "initializeColumns" << ": can't find colum name '" << name
                       << "' in columns initialization map on store " << m_tableName;
            // The lists are emptied so that a failed call leaves no half-built column set behind.
            m_columns.clear();
            m_readOrder.clear();
            m_columnByName.clear();
            m_keyColumnName.clear();
            return false;
        }
    }
    if (step != SQLITE_DONE) {
        // A column list cut short would silently leave columns out of every read and write.
        LOG(ERROR) << "initializeColumns" << ": error reading table_info of store " << m_tableName << " : "
                   << errorMessage();
        m_columns.clear();
        m_readOrder.clear();
        m_columnByName.clear();
        m_keyColumnName.clear();
        return false;
    }
    return true;
}

// SQLite stores integers of different widths in one class and accepts AUTOINCREMENT only on a key
// declared as INTEGER, so the four integer types share that one name.
void OVStore::printColumnNameType(const ColumnDescriptor &column, std::string &out) const
{
    out += column.name;
    out += " ";
    switch (column.type) {
    case ColumnText:
        out += "TEXT";
        break;
    case ColumnInt32:
    case ColumnUInt32:
    case ColumnInt64:
    case ColumnUInt64:
        out += "INTEGER";
        break;
    default:
        LOG(ERROR) << "printColumnNameType" << ": Unsupported type " << static_cast<int32_t>(column.type);
        break;
    }
}

// Writes the primary key first and then the other columns in list order. Columns id, a and b of
// table t give CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY AUTOINCREMENT,a TEXT,b TEXT).
// An empty result means that no usable key was found.
std::string OVStore::getCreateSqlStmt() const
{
    const ColumnDescriptor *key = nullptr;
    for (const ColumnDescriptor &column : m_columns) {
        if (column.primaryKey) {
            key = &column;
            break;
        }
    }
    if (!key || key->index < 0 || static_cast<std::size_t>(key->index) >= m_columns.size()) {
        LOG(ERROR) << "getCreateSqlStmt" << ": Missing key in table, the app cannot work";
        return std::string();
    }

    const ColumnDescriptor &keyColumn = m_columns[static_cast<std::size_t>(key->index)];
    std::string sql = "CREATE TABLE IF NOT EXISTS " + m_tableName + " (";
    printColumnNameType(keyColumn, sql);
    sql += " PRIMARY KEY ";
    if (keyColumn.autoincrement)
        sql += "AUTOINCREMENT";
    sql += ",";
    const int32_t last = static_cast<int32_t>(m_columns.size()) - 1;
    for (const ColumnDescriptor &column : m_columns) {
        if (column.primaryKey)
            continue;
        printColumnNameType(column, sql);
        // This counts on the last column not being the key, which the loop skips: a key in last
        // place would leave a comma before the closing bracket. The lists of the file and folder
        // stores begin with the key.
        if (column.index < last)
            sql += ",";
    }
    sql += ")";
    return sql;
}

bool OVStore::initializeTable()
{
    const std::string sql = getCreateSqlStmt();
    if (sql.empty())
        return false;
    return execute(sql) == SQLITE_OK;
}

// This and the other methods for the version table take m_mutex themselves, so initialize() and
// repairMissingTables() call them without holding it; one thread must not lock a std::mutex twice.
bool OVStore::initializeItemsStoreVersionTable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string versionTable = getStoreVersionTableName();
    const std::string sql = "CREATE TABLE IF NOT EXISTS " + versionTable + " (" + storeVersionFieldName + " INTEGER)";
    if (execute(sql) != SQLITE_OK) {
        LOG(ERROR) << "initializeItemsStoreVersionTable" << ": Cannot create " << versionTable << " table ("
                   << errorMessage() << ")";
        return false;
    }
    return true;
}

bool OVStore::insertStoreVersion(unsigned int version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string sql = "INSERT INTO " + getStoreVersionTableName() + " VALUES (" + std::to_string(version) + ")";
    if (execute(sql) != SQLITE_OK) {
        LOG(ERROR) << "saveStoreVersion" << ": error executing version update statement on store " << m_tableName;
        return false;
    }
    return true;
}

bool OVStore::saveStoreVersion()
{
    return insertStoreVersion(getStoreVersion());
}

// An empty version table and a failed read both give 0, which is below the versions of the file
// and folder stores and so makes initialize() run the upgrade. With several rows the last one read
// counts.
unsigned int OVStore::getSavedStoreVersion()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string sql = std::string("SELECT ") + storeVersionFieldName + " FROM " + getStoreVersionTableName();
    unsigned int version = 0;
    if (!runQuery("getSavedStoreVersion", sql, true,
                  [&](sqlite3_stmt *row) { version = static_cast<unsigned int>(sqlite3_column_int(row, 0)); }))
        return 0;
    return version;
}

// Sets the number in the rows that exist and inserts none, which is why repairMissingTables() sees
// to it that there is a row first.
bool OVStore::updateStoreVersion()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string sql = "UPDATE " + getStoreVersionTableName() + " SET " + storeVersionFieldName + "="
                            + std::to_string(getStoreVersion());
    if (execute(sql) != SQLITE_OK) {
        LOG(ERROR) << "updateStoreVersion" << ": error executing store version update statement";
        return false;
    }
    return true;
}

// Returns true at once if the column is there, so an upgrade can be repeated. Otherwise it runs a
// statement such as ALTER TABLE folder_items ADD COLUMN link_id INTEGER64 DEFAULT -1 in a
// transaction of its own, so it must not be called inside another one. m_columns is not touched;
// initialize() rebuilds it after the upgrade.
bool OVStore::addColumnIfMissing(const std::string &column, const std::string &sqlType,
                                 const std::string &defaultValue)
{
    const std::string infoQuery = "PRAGMA table_info(" + m_tableName + ")";
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, infoQuery.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    bool found = false;
    while (!found && sqlite3_step(raw) == SQLITE_ROW) {
        const unsigned char *name = sqlite3_column_text(raw, 1);
        found = name && column == reinterpret_cast<const char *>(name);
    }
    sqlite3_finalize(raw);
    if (found)
        return true;

    execute("BEGIN");
    std::string sql;
    StringsUtils::stdStringPrintf(sql, "ALTER TABLE %s ADD COLUMN %s %s", m_tableName.c_str(), column.c_str(),
                                  sqlType.c_str());
    if (!defaultValue.empty()) {
        sql += " DEFAULT ";
        // A text default has to become a quoted literal; other types go in as given, so -1 stays a
        // number.
        if (sqlType == "TEXT")
            appendQuoted(defaultValue, sql);
        else
            sql += defaultValue;
    }
    raw = nullptr;
    // A failed prepare leaves its error in result, which differs from SQLITE_DONE just as a failed
    // step does, so both lead to the same rollback.
    int result = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(raw);
    if (result != SQLITE_DONE)
        LOG(ERROR) << "addColumnIfMissing" << ": Cannot add column " << column << " because " << errorMessage();
    // Finalised after the message has been read and before the rollback, so that no statement is
    // left open when the transaction ends.
    sqlite3_finalize(raw);
    if (result != SQLITE_DONE) {
        countFailedWrite();
        execute("ROLLBACK");
        return false;
    }
    return commitTransaction("addColumnIfMissing");
}

// Runs at each opening and creates only what is missing; column c of table t gets the index
// t_c_index. A column the table lacks is passed over. A failure is logged as a warning and leaves
// the store open, since an index changes the speed of lookups and not their results.
void OVStore::ensureIndexes(const std::vector<std::string> &columns)
{
    if (m_status != StatusOpen || !m_db)
        return;
    for (const std::string &column : columns) {
        if (m_columnByName.find(column) == m_columnByName.end())
            continue;
        const std::string sql = "CREATE INDEX IF NOT EXISTS " + m_tableName + "_" + column + "_index ON "
                                + m_tableName + " (" + column + ")";
        if (execute(sql) != SQLITE_OK)
            LOG(WARNING) << "ensureIndexes" << ": cannot create index on " << column << " of store " << m_tableName
                         << " : " << errorMessage();
    }
}

// Passes the non-null values of a text column through convert and records the migration's name in
// the same transaction, so a crash leaves either both or neither. convert returns false to keep a
// row as it is; it runs with m_mutex held and must not call back into methods that lock it. True
// means that the rewrite is done, now or earlier.
bool OVStore::rewriteTextColumnOnce(const std::string &migration, const std::string &column,
                                    const std::function<bool(const std::string &, std::string &)> &convert)
{
    if (!isOpen("rewriteTextColumnOnce"))
        return false;
    // The name goes unquoted into the SQL below, so it has to be one of the known columns.
    if (m_columnByName.find(column) == m_columnByName.end()) {
        LOG(ERROR) << "rewriteTextColumnOnce" << ": no column " << column << " in store " << m_tableName;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto isDone = [this, &migration]() {
        if (!tableExists(migrationsTableName))
            return false;
        sqlite3_stmt *raw = nullptr;
        const std::string sql = std::string("SELECT 1 FROM ") + migrationsTableName + " WHERE name=?";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return false;
        }
        Statement statement(raw);
        sqlite3_bind_text(raw, 1, migration.c_str(), -1, SQLITE_TRANSIENT);
        return sqlite3_step(raw) == SQLITE_ROW;
    };
    // This first look spares later starts the database's write lock; it is repeated below once
    // that lock is held.
    if (isDone())
        return true;

    // The write lock is taken before the rows are read: the other program may open the same
    // database at the same time and must find either nothing done or everything.
    if (execute("BEGIN IMMEDIATE") != SQLITE_OK) {
        LOG(ERROR) << "rewriteTextColumnOnce" << ": cannot start " << migration << " on store " << m_tableName
                   << " : " << errorMessage();
        return false;
    }
    // For failures inside the transaction: the message is logged before a rollback can replace it,
    // and the rollback is left out if SQLite has already ended the transaction.
    auto fail = [this, &migration](const char *what) {
        LOG(ERROR) << "rewriteTextColumnOnce" << ": " << what << " during " << migration << " on store "
                   << m_tableName << " : " << errorMessage();
        countFailedWrite();
        if (!sqlite3_get_autocommit(m_db))
            execute("ROLLBACK");
        return false;
    };
    // Another program may have finished the rewrite between the first look and the lock. Nothing
    // has been written here yet, so ROLLBACK just releases the lock.
    if (isDone()) {
        execute("ROLLBACK");
        return true;
    }

    // The rows are read in full before the first UPDATE, so the SELECT does not run over a table
    // that is being changed. The price is that the whole column is held in memory.
    std::vector<std::pair<int64_t, std::string>> rows;
    const std::string select = "SELECT " + m_keyColumnName + "," + column + " FROM " + m_tableName + " WHERE "
                               + column + " IS NOT NULL";
    if (!runQuery("rewriteTextColumnOnce", select, true, [&rows](sqlite3_stmt *row) {
            const unsigned char *text = sqlite3_column_text(row, 1);
            const int length = sqlite3_column_bytes(row, 1);
            rows.emplace_back(sqlite3_column_int64(row, 0),
                              std::string(reinterpret_cast<const char *>(text), text ? length : 0));
        }))
        return fail("cannot read the rows");

    const std::string update = "UPDATE " + m_tableName + " SET " + column + "=? WHERE " + m_keyColumnName + "=?";
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, update.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return fail("cannot prepare the update");
    }
    Statement statement(raw);
    std::size_t changed = 0;
    for (const auto &row : rows) {
        std::string rewritten;
        // A value that comes back unchanged is not written, which saves the update and keeps the
        // logged count to real changes.
        if (!convert(row.second, rewritten) || rewritten == row.second)
            continue;
        sqlite3_bind_text(raw, 1, rewritten.c_str(), static_cast<int>(rewritten.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(raw, 2, row.first);
        const int step = sqlite3_step(raw);
        // Reset before the result is checked, so that a failure does not roll back under a running
        // statement and the next row can bind again.
        sqlite3_reset(raw);
        if (step != SQLITE_DONE)
            return fail("cannot update a row");
        ++changed;
    }
    statement.reset();

    const std::string createMarks = std::string("CREATE TABLE IF NOT EXISTS ") + migrationsTableName
                                    + " (name TEXT PRIMARY KEY)";
    char *mark = sqlite3_mprintf("INSERT OR IGNORE INTO %s (name) VALUES ('%q')", migrationsTableName,
                                 migration.c_str());
    if (!mark)
        throw std::bad_alloc();
    const std::string markSql(mark);
    sqlite3_free(mark);
    // The mark is written before the commit. Written after it, a crash in between would run
    // convert a second time on values already converted.
    if (execute(createMarks) != SQLITE_OK || execute(markSql) != SQLITE_OK)
        return fail("cannot mark the rewrite as done");
    if (!commitTransaction("rewriteTextColumnOnce"))
        return false;
    LOG(INFO) << "rewriteTextColumnOnce" << ": " << migration << " rewrote " << changed << " of " << rows.size()
              << " rows of store " << m_tableName;
    return true;
}

// sqlite3_db_readonly gives 1 for read-only, 0 for writable and -1 for an unknown database name;
// only 1 counts here. Without a connection the answer is false, so a store that failed to open is
// not reported as read-only.
bool OVStore::isReadOnly() const
{
    if (!m_db)
        return false;
    if (sqlite3_db_readonly(m_db, DB_NAME) == 1) {
        LOG(ERROR) << "Read-only db: " << m_tableName;
        return true;
    }
    return false;
}

bool OVStore::hasError() const
{
    return m_status == StatusError;
}

QueryFilter *OVStore::createQueryFilter()
{
    return new QueryFilter();
}

std::string OVStore::createSelectAllQuery(const std::vector<std::string> &columns, const std::string &orderColumn,
                                          bool descending, QueryFilter *filter) const
{
    if (filter)
        return filter->formatSelectAllStatement(columns, m_tableName, orderColumn, descending);
    return QueryFilter().formatSelectAllStatement(columns, m_tableName, orderColumn, descending);
}

// ---- Statements ----

int32_t OVStore::keyValue(const OVStoreEntry &entry) const
{
    return entry.getInt32Field(m_keyColumnName);
}

void OVStore::setKeyValue(OVStoreEntry &entry, uint64_t rowId) const
{
    // The key is an int32 field, so a row id is cut to its low 32 bits: 7 stays 7, and kFailedId
    // becomes -1.
    entry.setInt32Field(m_keyColumnName, static_cast<int32_t>(static_cast<uint32_t>(rowId)));
}

// Writes one value as SQL text, for statements that are run without bound parameters. For an
// unsigned column the field's bits are taken as unsigned: an int32 field of -1 is written as
// 4294967295.
void OVStore::appendColumnValue(const ColumnDescriptor &column, const OVStoreEntry &entry, std::string &out) const
{
    switch (column.type) {
    case ColumnText: {
        const auto &fields = entry.textFields();
        const auto it = fields.find(column.name);
        appendQuoted(it == fields.end() ? std::string_view() : it->second, out);
        break;
    }
    case ColumnInt32:
        out += std::to_string(entry.getInt32Field(column.name));
        break;
    case ColumnUInt32:
        out += std::to_string(static_cast<uint32_t>(entry.getInt32Field(column.name)));
        break;
    case ColumnInt64:
        out += std::to_string(static_cast<long long>(entry.getInt64Field(column.name)));
        break;
    case ColumnUInt64:
        out += std::to_string(static_cast<unsigned long long>(entry.getInt64Field(column.name)));
        break;
    }
}

// Columns the record lacks are left out, so SQLite fills in their defaults, and the autoincrement
// key is left out so that a new id is assigned. A record with a=5 and b='x' gives INSERT INTO t
// (a,b) VALUES (5,'x');
std::string OVStore::formatInsertItemStmt(const OVStoreEntry *entry) const
{
    if (!entry) {
        LOG(ERROR) << "formatInsertItemStmt" << ": invalid argument";
        return std::string();
    }
    std::string names;
    std::string values;
    for (const ColumnDescriptor &column : m_columns) {
        if (column.autoincrement || !entry->hasField(column.name))
            continue;
        if (!names.empty()) {
            names += ",";
            values += ",";
        }
        names += column.name;
        appendColumnValue(column, *entry, values);
    }
    return "INSERT INTO " + m_tableName + " (" + names + ") VALUES (" + values + ");";
}

// Sets only columns the record holds, so a record with few fields changes just those. Columns in
// m_writtenAlone are left out unless the record has nothing else to write: with checksum among
// them, a record holding url and checksum writes url, and one holding checksum alone writes it.
std::string OVStore::formatUpdateItemStmt(const OVStoreEntry *entry) const
{
    if (!entry) {
        LOG(ERROR) << "formatUpdateItemStmt" << ": invalid argument";
        return std::string();
    }
    std::string sql = "UPDATE " + m_tableName + " SET ";
    bool first = true;
    bool alone = true;
    for (const ColumnDescriptor &column : m_columns) {
        if (!column.autoincrement && entry->hasField(column.name) && !m_writtenAlone.count(column.name))
            alone = false;
    }
    for (const ColumnDescriptor &column : m_columns) {
        if (column.autoincrement || !entry->hasField(column.name) || (!alone && m_writtenAlone.count(column.name)))
            continue;
        if (!first)
            sql += ",";
        first = false;
        sql += column.name;
        sql += "=";
        appendColumnValue(column, *entry, sql);
    }
    sql += " WHERE id=" + std::to_string(static_cast<uint32_t>(keyValue(*entry)));
    return sql;
}

bool OVStore::addEntry(OVStoreEntry *entry)
{
    uint64_t id = 0;
    return addEntry(entry, id);
}

// Inserts one record outside a batch; on success id and the record's key hold the new row id.
// takeUniqueValues() then forgets other rows with the same unique values. If only that last step
// fails, the result is false although the record is stored and has its key.
bool OVStore::addEntry(OVStoreEntry *entry, uint64_t &id)
{
    if (!entry) {
        LOG(ERROR) << "addEntry" << ": invalid parameter";
        return false;
    }
    if (!isOpen("addEntry"))
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    // A record is added for each file as it starts uploading: the INSERT of formatInsertItemStmt
    // is prepared once and run with the record's values bound, not parsed again per record.
    std::vector<bool> present(m_columns.size());
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        present[c] = !m_columns[c].autoincrement && entry->hasField(m_columns[c].name);
    // A null statement means that the prepare failed; the insert is then tried once as plain text.
    if (sqlite3_stmt *statement = insertStatement(present)) {
        bindColumnValues(statement, present, *entry);
        const int step = sqlite3_step(statement);
        // The texts were bound without a copy, so the bindings are cleared while the record still
        // exists, and the reset makes the cached statement ready for the next record.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (step != SQLITE_DONE) {
            countFailedWrite();
            LOG(ERROR) << "addEntry" << ": error executing SQL statement on store " << m_tableName << " : "
                       << errorMessage();
            return false;
        }
    } else if (execute(formatInsertItemStmt(entry)) != SQLITE_OK) {
        LOG(ERROR) << "addEntry" << ": error executing SQL statement on store " << m_tableName << " : "
                   << errorMessage();
        return false;
    }
    // Must be read under the same lock as the insert, and before takeUniqueValues(), which may
    // itself insert into the table of forgotten values and so change this number.
    id = static_cast<uint64_t>(sqlite3_last_insert_rowid(m_db));
    setKeyValue(*entry, id);
    return takeUniqueValues(*entry, static_cast<uint32_t>(id), "addEntry");
}

// Appends one id per record to ids, in order, with kFailedId for a record that was not stored, and
// sets the same id as the record's key. A failure does not stop the run but makes the result
// false. Commits come per 250 records: 600 records commit after 250, 500 and 600.
bool OVStore::addEntries(std::vector<OVStoreEntry *> &entries, std::vector<uint64_t> &ids)
{
    if (!isOpen("addEntries"))
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    bool result = true;
    // ids may already hold values from the caller; record i belongs to ids[firstId + i].
    const std::size_t firstId = ids.size();
    ids.reserve(firstId + entries.size());
    // Records inserted since the last commit; their ids are withdrawn when that commit fails.
    std::size_t uncommittedFrom = 0;
    auto withdrawUncommitted = [&](std::size_t end) {
        for (std::size_t i = uncommittedFrom; i < end; ++i) {
            // Records already marked as failed are passed over, which also keeps a null entry from
            // being dereferenced.
            if (ids[firstId + i] != kFailedId) {
                setKeyValue(*entries[i], kFailedId);
                ids[firstId + i] = kFailedId;
            }
        }
    };
    // The INSERT of formatInsertItemStmt, prepared once per set of columns present and run
    // with each record's values bound: parsing a statement per row would cost more than the
    // insert itself.
    std::map<std::vector<bool>, Statement> prepared;
    std::vector<bool> present(m_columns.size());

    execute("BEGIN");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        OVStoreEntry *entry = entries[i];
        uint64_t id = kFailedId;
        if (!entry) {
            LOG(ERROR) << "addEntries" << ": cannot insert item with an empty SQL statement on store " << m_tableName;
            result = false;
        } else {
            for (std::size_t c = 0; c < m_columns.size(); ++c)
                present[c] = !m_columns[c].autoincrement && entry->hasField(m_columns[c].name);
            auto it = prepared.find(present);
            if (it == prepared.end()) {
                sqlite3_stmt *raw = nullptr;
                if (sqlite3_prepare_v2(m_db, insertStatementText(present).c_str(), -1, &raw, nullptr) == SQLITE_OK)
                    it = prepared.emplace(present, Statement(raw)).first;
                else
                    sqlite3_finalize(raw);
            }
            // Stays in place when the prepare failed, so that case takes the failure branch below.
            int step = SQLITE_ERROR;
            if (it != prepared.end()) {
                sqlite3_stmt *statement = it->second.get();
                bindColumnValues(statement, present, *entry);
                step = sqlite3_step(statement);
            }
            if (step == SQLITE_DONE) {
                id = static_cast<uint64_t>(sqlite3_last_insert_rowid(m_db));
                if (!takeUniqueValues(*entry, static_cast<uint32_t>(id), "addEntries"))
                    result = false;
            } else {
                LOG(ERROR) << "addEntries" << ": error executing SQL statement on store " << m_tableName << " : "
                           << errorMessage();
                countFailedWrite();
                result = false;
            }
            // The bindings need no clearing: a further use binds all parameters of this statement
            // again, and it is finalised when the method ends.
            if (it != prepared.end())
                sqlite3_reset(it->second.get());
            setKeyValue(*entry, id);
        }
        // Pushed before the checks below, because withdrawUncommitted() may look up the id of this
        // record as well.
        ids.push_back(id);
        // If record 3 of the first batch fails and takes the transaction with it, records 0 to 2
        // are marked as failed too, and the uncommitted range starts again at 4.
        if (id == kFailedId && restartRolledBackTransaction("addEntries")) {
            // The rows inserted before this one in the lost transaction are gone.
            withdrawUncommitted(i);
            uncommittedFrom = i + 1;
        }

        if ((i + 1) % kBatchSize == 0) {
            if (!commitTransaction("addEntries")) {
                withdrawUncommitted(i + 1);
                result = false;
            }
            uncommittedFrom = i + 1;
            execute("BEGIN");
        }
    }
    if (!commitTransaction("addEntries")) {
        withdrawUncommitted(entries.size());
        result = false;
    }
    return result;
}

// Returns the cached insert for this pattern of columns, or prepares and caches it. The store
// keeps ownership, so callers reset the statement but must not finalise it, and they hold m_mutex
// while using it. Null means that the prepare failed; nothing is cached then, and the next call
// tries again.
sqlite3_stmt *OVStore::insertStatement(const std::vector<bool> &present)
{
    const auto known = m_insertStatements.find(present);
    if (known != m_insertStatements.end())
        return known->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, insertStatementText(present).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    m_insertStatements.emplace(present, statement);
    return statement;
}

// Drops the prepared inserts and the lookups of takeUniqueValues(). The lookup pointers are set to
// null so that they are prepared again on their next use. The destructor runs this before it
// closes the connection.
void OVStore::finalizeInsertStatements()
{
    for (const auto &[present, statement] : m_insertStatements)
        sqlite3_finalize(statement);
    m_insertStatements.clear();
    for (auto &[column, statement] : m_uniqueColumns) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
}

// The given list replaces the earlier one. formatUpdateItemStmt() then keeps these columns out of
// updates that also write others.
void OVStore::setColumnsWrittenAlone(const std::vector<std::string> &columns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writtenAlone = std::set<std::string>(columns.begin(), columns.end());
}

// Names the columns in which two rows should not share a non-empty value, and the column whose
// value is kept when a row is forgotten. The lookups start as null and are prepared by
// takeUniqueValues(). A further call replaces these settings; rows already stored are not compared
// here.
void OVStore::setUniqueColumns(const std::vector<std::string> &columns, const std::string &rememberedColumn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &[column, statement] : m_uniqueColumns)
        sqlite3_finalize(statement);
    m_uniqueColumns.clear();
    for (const std::string &column : columns)
        m_uniqueColumns.emplace_back(column, nullptr);
    m_rememberedColumn = rememberedColumn;
    // The kept values outlive their rows in a side table, whose primary key holds each value once.
    if (m_status == StatusOpen && m_db && !m_rememberedColumn.empty()
        && execute("CREATE TABLE IF NOT EXISTS " + forgottenTable() + " (value TEXT PRIMARY KEY)") != SQLITE_OK)
        LOG(ERROR) << "setUniqueColumns" << ": cannot create " << forgottenTable() << " : " << errorMessage();
}

// Deletes rows but first keeps the remembered value of each; the copy selects from the row, so it
// cannot come after the DELETE, and if it fails the row stays. One failed record does not stop the
// others. The caller holds m_mutex and decides whether a transaction surrounds the work.
bool OVStore::forgetRows(const std::vector<uint32_t> &ids, const char *operation)
{
    bool result = true;
    for (const uint32_t id : ids) {
        const std::string key = std::to_string(id);
        // The comparison with '' leaves out empty values and also NULL, for which it is not true.
        // OR IGNORE accepts a value that is already kept.
        if (!m_rememberedColumn.empty()
            && execute("INSERT OR IGNORE INTO " + forgottenTable() + " (value) SELECT " + m_rememberedColumn + " FROM "
                       + m_tableName + " WHERE " + m_keyColumnName + " = " + key + " AND " + m_rememberedColumn
                       + " <> ''")
                   != SQLITE_OK) {
            LOG(ERROR) << operation << ": cannot keep the server id of record " << id << " of store " << m_tableName
                       << " : " << errorMessage();
            result = false;
            continue;
        }
        if (execute("DELETE FROM " + m_tableName + " WHERE " + m_keyColumnName + " = " + key) != SQLITE_OK) {
            LOG(ERROR) << operation << ": cannot remove record " << id << " from store " << m_tableName << " : "
                       << errorMessage();
            result = false;
            continue;
        }
        // Noted so that addBackIfForgotten() can tell a record removed here from an id that
        // matches no row for another reason.
        m_forgottenRows.insert(id);
    }
    return result;
}

// An empty list is a success with nothing to do, unlike in removeEntries(). The kept values and
// the deletions share one transaction, so a crash cannot leave a row deleted without its value.
bool OVStore::forgetEntries(const std::vector<uint32_t> &ids)
{
    if (ids.empty())
        return true;
    if (!isOpen("forgetEntries"))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    execute("BEGIN");
    bool result = forgetRows(ids, "forgetEntries");
    if (!commitTransaction("forgetEntries"))
        result = false;
    return result;
}

// Lists the values that forgetRows() kept. They stay in the table until clearForgottenIds() is
// called with them.
std::vector<std::string> OVStore::getForgottenIds() const
{
    std::vector<std::string> ids;
    if (m_rememberedColumn.empty() || !isOpen("getForgottenIds"))
        return ids;
    std::lock_guard<std::mutex> lock(m_mutex);
    runQuery("getForgottenIds", "SELECT value FROM " + forgottenTable(), true, [&](sqlite3_stmt *row) {
        const unsigned char *text = sqlite3_column_text(row, 0);
        if (text)
            ids.emplace_back(reinterpret_cast<const char *>(text));
    });
    return ids;
}

// Takes the values to drop instead of emptying the table, so one that was forgotten after the
// caller read the list is kept. A value that cannot be deleted makes the result false, and the
// others are still tried.
bool OVStore::clearForgottenIds(const std::vector<std::string> &ids)
{
    if (ids.empty() || m_rememberedColumn.empty())
        return true;
    if (!isOpen("clearForgottenIds"))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    execute("BEGIN");
    bool result = true;
    for (const std::string &id : ids) {
        char *sql = sqlite3_mprintf("DELETE FROM %s WHERE value = '%q'", forgottenTable().c_str(), id.c_str());
        if (!sql)
            throw std::bad_alloc();
        if (execute(sql) != SQLITE_OK) {
            LOG(ERROR) << "clearForgottenIds" << ": " << errorMessage();
            result = false;
        }
        sqlite3_free(sql);
    }
    if (!commitTransaction("clearForgottenIds"))
        result = false;
    return result;
}

// Must directly follow the UPDATE: sqlite3_changes counts the rows of the latest insert, update or
// delete on the connection. If the UPDATE hit no row and this id was forgotten earlier, the record
// is inserted again. If a row was hit, or the id was not forgotten, there is nothing to do and the
// result is true.
bool OVStore::addBackIfForgotten(const OVStoreEntry &entry, const char *operation)
{
    const int32_t key = keyValue(entry);
    if (sqlite3_changes(m_db) != 0 || !m_forgottenRows.count(static_cast<uint32_t>(key)))
        return true;
    // A record with one of its unique values empty stays forgotten, and that is not reported as an
    // error.
    for (const auto &[column, statement] : m_uniqueColumns) {
        if (entry.getTextView(OVFieldName::find(column)).empty())
            return true;
    }
    std::vector<bool> present(m_columns.size());
    // Unlike in addEntry(), the autoincrement key counts as present, so the record comes back
    // under its old id and not a new one.
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        present[c] = entry.hasField(m_columns[c].name);
    sqlite3_stmt *statement = insertStatement(present);
    int step = SQLITE_ERROR;
    if (statement) {
        bindColumnValues(statement, present, entry);
        step = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (step != SQLITE_DONE) {
        countFailedWrite();
        LOG(ERROR) << operation << ": cannot add back record " << key << " to store " << m_tableName << " : "
                   << errorMessage();
        return false;
    }
    // Taken off the list once it is back, so that a later removal of the row by removeEntry() is
    // not undone by another update.
    m_forgottenRows.erase(static_cast<uint32_t>(key));
    LOG(INFO) << operation << ": record " << key << " of store " << m_tableName
              << " forgotten earlier is written again where its item now is";
    return true;
}

// Makes this record the only holder of its unique values by forgetting the other rows that have
// them. If record 7 is saved with a path that row 4 holds, row 4 is deleted and its remembered
// value kept. Empty values are not compared. Runs under the caller's m_mutex; false means that a
// lookup or a removal failed.
bool OVStore::takeUniqueValues(const OVStoreEntry &entry, uint32_t id, const char *operation)
{
    if (m_uniqueColumns.empty())
        return true;
    std::vector<uint32_t> others;
    bool result = true;
    for (auto &[column, statement] : m_uniqueColumns) {
        const std::string_view value = entry.getTextView(OVFieldName::find(column));
        if (value.empty())
            continue;
        const auto known = m_columnByName.find(column);
        // A configured column that this table lacks, or that does not hold text, is passed over.
        if (known == m_columnByName.end() || m_columns[known->second].type != ColumnText)
            continue;
        // Prepared on first use and kept in m_uniqueColumns, since statement is a reference into
        // it. The second parameter excludes the record itself, which after an insert is already in
        // the table.
        if (!statement) {
            const std::string sql = "SELECT " + m_keyColumnName + " FROM " + m_tableName + " WHERE " + column
                                    + " = ?1 AND " + m_keyColumnName + " <> ?2";
            if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
                LOG(ERROR) << operation << ": cannot look up " << column << " on store " << m_tableName << " : "
                           << errorMessage();
                sqlite3_finalize(statement);
                statement = nullptr;
                result = false;
                continue;
            }
        }
        // SQLITE_STATIC makes no copy: value points into the record and has to stay valid until
        // the bindings are cleared below.
        sqlite3_bind_text(statement, 1, value.data(), int(value.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, id);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const uint32_t other = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
            LOG(WARNING) << operation << ": record " << other << " of store " << m_tableName << " gives its "
                         << column << " to record " << id << " and is forgotten: "
                         << (column == "local_item_path" ? Obfuscator::filePath(std::string(value)) : std::string(value));
            // The ids are only collected here, so that no row is deleted while the SELECT on the
            // same table is still running.
            others.push_back(other);
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (step != SQLITE_DONE) {
            LOG(ERROR) << operation << ": cannot look up " << column << " on store " << m_tableName << " : "
                       << errorMessage();
            result = false;
        }
    }
    // One row may match in two columns: 4, 9, 4 becomes 4, 9, so that each row is forgotten once.
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    if (!forgetRows(others, operation))
        result = false;
    if (!result)
        countFailedWrite();
    return result;
}

// Builds the parameter form of formatInsertItemStmt(). With columns id, a and b, of which a and b
// are present, it gives INSERT INTO t (a,b) VALUES (?,?); and bindColumnValues() relies on the
// marks being in column order.
std::string OVStore::insertStatementText(const std::vector<bool> &present) const
{
    std::string names;
    std::string values;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (!present[c])
            continue;
        if (!names.empty()) {
            names += ",";
            values += ",";
        }
        names += m_columns[c].name;
        values += "?";
    }
    return "INSERT INTO " + m_tableName + " (" + names + ") VALUES (" + values + ");";
}

// present must be the pattern the statement was built from, since only the present columns have
// parameters. Texts are bound without a copy, so entry must stay alive and unchanged until the
// statement has been stepped.
void OVStore::bindColumnValues(sqlite3_stmt *statement, const std::vector<bool> &present,
                               const OVStoreEntry &entry) const
{
    // The same values appendColumnValue writes into a statement's text.
    int parameter = 0;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (!present[c])
            continue;
        // SQLite numbers parameters from 1, so the count goes up before the bind. With id absent
        // and a and b present, a is parameter 1 and b is 2.
        ++parameter;
        const ColumnDescriptor &column = m_columns[c];
        switch (column.type) {
        case ColumnText: {
            const auto &fields = entry.textFields();
            const auto it = fields.find(column.name);
            if (it == fields.end())
                sqlite3_bind_text(statement, parameter, "", 0, SQLITE_STATIC);
            else
                sqlite3_bind_text(statement, parameter, it->second.data(), int(it->second.size()), SQLITE_STATIC);
            break;
        }
        case ColumnInt32:
            sqlite3_bind_int64(statement, parameter, entry.getInt32Field(column.name));
            break;
        case ColumnUInt32:
            sqlite3_bind_int64(statement, parameter, static_cast<uint32_t>(entry.getInt32Field(column.name)));
            break;
        case ColumnInt64:
            sqlite3_bind_int64(statement, parameter, entry.getInt64Field(column.name));
            break;
        case ColumnUInt64: {
            // Written as an unsigned literal, a value beyond the signed range is read as a real.
            const uint64_t value = static_cast<uint64_t>(entry.getInt64Field(column.name));
            // INT64_MAX is 9223372036854775807; a field holding one more does not fit
            // sqlite3_int64 and is bound as the double 9223372036854775808.
            if (value > static_cast<uint64_t>(INT64_MAX))
                sqlite3_bind_double(statement, parameter, static_cast<double>(value));
            else
                sqlite3_bind_int64(statement, parameter, static_cast<sqlite3_int64>(value));
            break;
        }
        }
    }
}

// For callers that do not need the list of ids; the records themselves still receive their keys.
bool OVStore::addEntries(std::vector<OVStoreEntry *> &entries)
{
    std::vector<uint64_t> ids;
    const bool result = addEntries(entries, ids);
    if (ids.size() != entries.size()) {
        LOG(ERROR) << "addEntries" << ": Size mismatch, missing inserted entries id (" << ids.size() << ","
                   << entries.size() << ")";
    }
    return result;
}

// Other holders of the unique values are removed before the UPDATE, and addBackIfForgotten()
// follows it directly because it asks how many rows it changed. An id that matches no row and was
// not forgotten still gives true.
bool OVStore::updateEntry(const OVStoreEntry *entry)
{
    if (!entry) {
        LOG(ERROR) << "updateEntry" << ": invalid parameter";
        return false;
    }
    if (!isOpen("updateEntry"))
        return false;
    const std::string sql = formatUpdateItemStmt(entry);
    if (sql.empty()) {
        LOG(ERROR) << "updateEntry" << ": error formatting cache update item statement";
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!takeUniqueValues(*entry, static_cast<uint32_t>(keyValue(*entry)), "updateEntry"))
        return false;
    if (execute(sql) != SQLITE_OK) {
        LOG(ERROR) << "updateEntry" << ": error executing SQL statement on store " << m_tableName << " : "
                   << errorMessage();
        return false;
    }
    return addBackIfForgotten(*entry, "updateEntry");
}

// Runs the updates in one transaction, without the batch commits of addEntries(). A record that
// fails is skipped and the others go on, with false as the result.
bool OVStore::updateEntries(const std::vector<OVStoreEntry *> &entries)
{
    if (!isOpen("updateEntries"))
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    bool result = true;
    execute("BEGIN");
    for (const OVStoreEntry *entry : entries) {
        const std::string sql = formatUpdateItemStmt(entry);
        // formatUpdateItemStmt() returns an empty text for a null entry, so the branches below can
        // dereference entry.
        if (sql.empty()) {
            LOG(ERROR) << "updateEntries" << ": cannot insert item with an empty SQL statement";
            result = false;
        } else if (!takeUniqueValues(*entry, static_cast<uint32_t>(keyValue(*entry)), "updateEntries")) {
            result = false;
            // The answer is not needed, as there are no ids to withdraw here; what matters is that
            // a transaction is open for the records that follow.
            restartRolledBackTransaction("updateEntries");
        } else if (execute(sql) != SQLITE_OK) {
            LOG(ERROR) << "updateEntries" << ": error executing SQL statement on store " << m_tableName << " : "
                       << errorMessage();
            result = false;
            restartRolledBackTransaction("updateEntries");
        } else if (!addBackIfForgotten(*entry, "updateEntries")) {
            result = false;
            restartRolledBackTransaction("updateEntries");
        }
    }
    if (!commitTransaction("updateEntries"))
        result = false;
    return result;
}

// Returns false both on an SQL error and when no row had this key. Unlike forgetEntries(), it
// keeps no value in the table of forgotten ones.
bool OVStore::removeEntry(const OVStoreEntry *entry)
{
    if (!entry) {
        LOG(ERROR) << "removeEntry" << ": invalid parameter";
        return false;
    }
    if (!isOpen("removeEntry"))
        return false;

    const int32_t key = keyValue(*entry);
    std::string sql;
    StringsUtils::stdStringPrintf(sql, "DELETE FROM %s WHERE %s = %lu", m_tableName.c_str(), m_keyColumnName.c_str(),
                                  static_cast<unsigned long>(static_cast<uint32_t>(key)));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (execute(sql) != SQLITE_OK) {
        LOG(ERROR) << "removeEntry" << ": error executing SQL statement on store " << m_tableName << " : "
                   << errorMessage();
        return false;
    }
    if (sqlite3_changes(m_db) == 0) {
        LOG(INFO) << "removeEntry" << ": cannot remove item " << key;
        return false;
    }
    return true;
}

// An id that matches no row makes the result false but does not stop the rest. An empty list is
// refused with an error, so callers have to check for it first.
bool OVStore::removeEntries(const std::vector<uint32_t> &ids)
{
    if (ids.empty()) {
        LOG(ERROR) << "removeEntries" << ": invalid parameter";
        return false;
    }
    if (!isOpen("removeEntries"))
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    bool result = true;
    std::size_t removedInBatch = 0;
    execute("BEGIN");
    for (const uint32_t id : ids) {
        std::string sql;
        StringsUtils::stdStringPrintf(sql, "DELETE FROM %s WHERE %s = %lu", m_tableName.c_str(),
                                      m_keyColumnName.c_str(), static_cast<unsigned long>(id));
        if (execute(sql) != SQLITE_OK) {
            LOG(ERROR) << "removeEntries" << ": error executing SQL statement on store " << m_tableName << " : "
                       << errorMessage();
            result = false;
            // The deletions counted so far were undone with the lost transaction, so the batch
            // starts again from zero.
            if (restartRolledBackTransaction("removeEntries"))
                removedInBatch = 0;
        } else if (sqlite3_changes(m_db) == 0) {
            LOG(INFO) << "removeEntries" << ": cannot remove item " << id << " from store " << m_tableName;
            result = false;
        } else if (++removedInBatch == kBatchSize) {
            // Only ids whose row was really deleted are counted, so a commit comes after 250
            // deletions however many other ids matched nothing.
            if (!commitTransaction("removeEntries"))
                result = false;
            execute("BEGIN");
            removedInBatch = 0;
        }
    }
    if (!commitTransaction("removeEntries"))
        result = false;
    return result;
}

// Empties the table but leaves its schema, the saved version and the forgotten values as they are.
bool OVStore::removeAllEntries()
{
    if (!isOpen("removeAllEntries"))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (execute("DELETE FROM " + m_tableName) != SQLITE_OK) {
        LOG(ERROR) << "removeAllEntries" << ": error executing SQL statement on store " << m_tableName << " : "
                   << errorMessage();
        return false;
    }
    return true;
}

// ---- Queries ----

OVStoreEntry *OVStore::getEntry(unsigned long id) const
{
    if (!isOpen("getEntry"))
        return nullptr;
    std::string sql;
    StringsUtils::stdStringPrintf(sql, "SELECT * from %s WHERE %s = %lu", m_tableName.c_str(), m_keyColumnName.c_str(),
                                  id);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Holds the record until the read has ended well, so a failure after the row frees it.
    // release() then passes it to the caller, who owns it, or gives null if no row matched.
    std::unique_ptr<OVStoreEntry> entry;
    if (!runQuery("getEntry", sql, false, [&](sqlite3_stmt *row) { entry.reset(readEntry(row, nullptr)); }))
        return nullptr;
    return entry.release();
}

// The value is quoted, but column goes into the SQL as it is and must be a real column name. If
// several rows match, each replaces the one before and the last is returned. Null means either no
// match or a failed read.
OVStoreEntry *OVStore::getEntry(const std::string &column, const std::string &value) const
{
    if (!isOpen("getEntry"))
        return nullptr;
    char *formatted = sqlite3_mprintf("SELECT * from %s WHERE %s = '%q'", m_tableName.c_str(), column.c_str(),
                                      value.c_str());
    if (!formatted)
        throw std::bad_alloc();
    const std::string sql(formatted);
    sqlite3_free(formatted);

    std::lock_guard<std::mutex> lock(m_mutex);
    std::unique_ptr<OVStoreEntry> entry;
    if (!runQuery("getEntry", sql, true, [&](sqlite3_stmt *row) { entry.reset(readEntry(row, nullptr)); }))
        return nullptr;
    return entry.release();
}

// Fetches in groups of 129 ids, so 300 ids make statements of 129, 129 and 42. Records are
// appended in the order of ids, and an id without a row is left out with the result still true. If
// a group fails, entries stays as it was.
bool OVStore::getEntries(const std::vector<uint32_t> &ids, std::vector<OVStoreEntry *> &entries) const
{
    if (!isOpen("getEntries"))
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    // Owns the records until the groups have been read, so an early return frees them. Keyed by id
    // because SQL may return the rows in another order than asked.
    std::unordered_map<uint32_t, std::unique_ptr<OVStoreEntry>> found;
    found.reserve(ids.size());

    auto runGroup = [&](const std::string &sql) {
        return runQuery("getEntries", sql, false, [&](sqlite3_stmt *row) {
            std::unique_ptr<OVStoreEntry> entry(readEntry(row, nullptr));
            if (entry) {
                const uint32_t key = static_cast<uint32_t>(keyValue(*entry));
                found[key] = std::move(entry);
            }
        });
    };

    const std::string head = "SELECT * FROM " + m_tableName + " WHERE ";
    std::string sql;
    std::size_t inGroup = 0;
    for (const uint32_t id : ids) {
        // The first id of a group opens the statement and the others are added to it, as in SELECT
        // * FROM t WHERE id=3 OR id=8.
        sql += inGroup == 0 ? head : " OR ";
        sql += m_keyColumnName + "=" + std::to_string(static_cast<int32_t>(id));
        if (++inGroup == kIdsPerQuery) {
            if (!runGroup(sql))
                return false;
            sql.clear();
            inGroup = 0;
        }
    }
    if (inGroup > 0 && !runGroup(sql))
        return false;

    // Each record is handed out once: a repeated id adds nothing more, since the caller owns
    // every record it receives.
    for (const uint32_t id : ids) {
        const auto it = found.find(id);
        if (it != found.end() && it->second)
            entries.push_back(it->second.release());
    }
    return true;
}

// Overwrites the fields of an existing record with those of its row. If the row is gone, the
// record stays as it was and the result is still true, so true does not prove that the row exists.
bool OVStore::reloadEntry(OVStoreEntry *entry)
{
    if (!entry) {
        LOG(ERROR) << "reloadEntry" << ": invalid parameter";
        return false;
    }
    if (!isOpen("reloadEntry"))
        return false;
    std::string sql;
    StringsUtils::stdStringPrintf(sql, "SELECT * from %s WHERE %s = %lu", m_tableName.c_str(), m_keyColumnName.c_str(),
                                  static_cast<unsigned long>(static_cast<uint32_t>(keyValue(*entry))));
    std::lock_guard<std::mutex> lock(m_mutex);
    return runQuery("reloadEntry", sql, false, [&](sqlite3_stmt *row) { readEntry(row, entry); });
}

bool OVStore::getAllEntries(CacheItemsList &entries, const std::string &orderColumn, bool descending,
                            QueryFilter *filter)
{
    std::vector<std::string> allColumns;
    if (!isOpen("getAllEntries"))
        return false;
    // SQLite sorts a whole table through a temporary file as large as the table. Without a filter
    // the rows come in table order and are put in the order asked for here, on an integer
    // column, ties in table order.
    const ColumnDescriptor *sortColumn = nullptr;
    if (!filter && !orderColumn.empty()) {
        const auto it = m_columnByName.find(orderColumn);
        if (it != m_columnByName.end() && m_columns[it->second].type != ColumnText)
            sortColumn = &m_columns[it->second];
    }
    // With sortColumn set, no order is asked of SQL and the rows are sorted below. A text column,
    // an unknown name or a filter leaves the order to the statement.
    const std::string sql = createSelectAllQuery(allColumns, sortColumn ? std::string() : orderColumn, descending, filter);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!sortColumn) {
        CacheItemsList read;
        if (!runQuery("getAllEntries", sql, false, [&](sqlite3_stmt *row) {
                if (OVStoreEntry *entry = readEntry(row, nullptr))
                    read.addItem(entry);
            }))
            return false;
        handOver(read, entries);
        return true;
    }
    // NULL reads as the smallest value, which sorts it where SQL does in either direction.
    std::vector<std::pair<int64_t, OVStoreEntry *>> keys;
    const bool done = runQuery("getAllEntries", sql, false, [&](sqlite3_stmt *row) {
        if (OVStoreEntry *entry = readEntry(row, nullptr)) {
            const bool isNull = sqlite3_column_type(row, sortColumn->index) == SQLITE_NULL;
            keys.emplace_back(isNull ? INT64_MIN : sqlite3_column_int64(row, sortColumn->index), entry);
        }
    });
    if (!done) {
        // Nothing else owns these records yet, so after a failed read they have to be deleted
        // here.
        for (const auto &key : keys)
            delete key.second;
        return false;
    }
    const auto before = [descending](const std::pair<int64_t, OVStoreEntry *> &a,
                                     const std::pair<int64_t, OVStoreEntry *> &b) {
        // Swapping the operands, rather than reversing an ascending result, keeps ties in table
        // order: keys 5, 3, 5 in descending order give the first row, the third and then the
        // second.
        return descending ? b.first < a.first : a.first < b.first;
    };
    // Rows mostly come in that order already; a sort would take a buffer as large as the list.
    if (!std::is_sorted(keys.begin(), keys.end(), before))
        std::stable_sort(keys.begin(), keys.end(), before);
    entries.reserve(entries.size() + keys.size());
    for (const auto &key : keys)
        entries.addItem(key.second);
    return true;
}

// Reads just the named columns. readEntry() takes result position i for columns[i], so the
// statement has to list them in that order. Sorting is left to SQL in this overload.
bool OVStore::getAllEntries(std::vector<std::string> &columns, const std::string &orderColumn, bool descending,
                            QueryFilter *filter, CacheItemsList &entries)
{
    if (!isOpen("getAllEntries"))
        return false;
    const std::string sql = createSelectAllQuery(columns, orderColumn, descending, filter);
    std::lock_guard<std::mutex> lock(m_mutex);
    CacheItemsList read;
    if (!runQuery("getAllEntries", sql, false, [&](sqlite3_stmt *row) {
            if (OVStoreEntry *entry = readEntry(columns, row, nullptr))
                read.addItem(entry);
        }))
        return false;
    handOver(read, entries);
    return true;
}

namespace {

// A scan reads each page of the table once, so a page cache of megabytes serves it nothing while
// its new memory costs a page fault per page: for the scan, the connection keeps a small one, and
// the size it had comes back after.
class SmallPageCache
{
public:
    // Reads the present size before shrinking it. If that fails, m_known stays false and the cache
    // is left alone, since there would be no size to go back to.
    explicit SmallPageCache(sqlite3 *db)
        : m_db(db)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA cache_size", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            m_size = sqlite3_column_int64(statement, 0);
            m_known = true;
        }
        sqlite3_finalize(statement);
        // A negative cache_size counts in KiB, so this is 256 KiB whatever the page size.
        if (m_known)
            sqlite3_exec(m_db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    }
    // Writes back the very number that was read, because its sign carries the unit: -2000 goes
    // back as -2000 KiB, and a positive number as a count of pages.
    ~SmallPageCache()
    {
        if (m_known)
            sqlite3_exec(m_db, ("PRAGMA cache_size=" + std::to_string(m_size)).c_str(), nullptr, nullptr, nullptr);
    }
    // A copy would restore the size a second time, perhaps in the middle of a later scan.
    SmallPageCache(const SmallPageCache &) = delete;
    SmallPageCache &operator=(const SmallPageCache &) = delete;

private:
    sqlite3 *m_db;
    int64_t m_size = 0;
    bool m_known = false;
};

} // namespace

bool OVStore::visitEntries(QueryFilter *filter, const EntryVisitor &visit)
{
    return visitEntries(filter, visit, RowSieve());
}

bool OVStore::visitEntries(QueryFilter *filter, const EntryVisitor &visit, const RowSieve &sieve)
{
    if (!isOpen("visitEntries"))
        return false;
    const std::string sql = createSelectAllQuery({}, std::string(), false, filter);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Declared after the lock and so destroyed before it, which means the old cache size returns
    // while the lock is still held.
    const SmallPageCache smallCache(m_db);
    // The columns the sieve asks for, where "SELECT *" puts them.
    const ColumnDescriptor *status = nullptr;
    std::vector<const ColumnDescriptor *> sifted;
    if (sieve.passes) {
        const auto found = m_columnByName.find(sieve.column);
        status = found == m_columnByName.end() ? nullptr : &m_columns[found->second];
        for (const std::string &name : sieve.columns) {
            const auto column = m_columnByName.find(name);
            // One unknown column turns the sieve off for the whole scan, so rows go to visit in
            // full and passes is not given a record that lacks a field it asked for.
            if (column == m_columnByName.end())
                status = nullptr;
            else
                sifted.push_back(&m_columns[column->second]);
        }
    }
    return runQuery("visitEntries", sql, false, [&](sqlite3_stmt *row) {
        // A row whose column equals sieve.value is first offered as a light record. If passes
        // returns true, the row is finished; otherwise the full record is read and visited. NULL
        // reads as 0 here, so it matches a value of 0.
        if (status && sqlite3_column_int64(row, status->index) == sieve.value) {
            // The light record starts from createEntry(), so for folders it also holds the
            // constructor's defaults, which say nothing about the row unless their column was
            // asked for.
            std::unique_ptr<OVStoreEntry> light(createEntry());
            for (const ColumnDescriptor *column : sifted)
                readEntryField(column->index, column->field, column->type, row, light.get());
            if (sieve.passes(std::move(light)))
                return;
        }
        if (OVStoreEntry *entry = readEntry(row, nullptr))
            visit(std::unique_ptr<OVStoreEntry>(entry));
    });
}

OVStoreEntry *OVStore::readEntry(sqlite3_stmt *statement, OVStoreEntry *entry) const
{
    // The column list is in table order with each index its position, so reading by index
    // matches "SELECT *" exactly as reading the full name list would.
    static const std::vector<std::string> allColumns;
    return readEntry(allColumns, statement, entry);
}

// columns names the result's columns by position, and an empty list stands for SELECT *. A null
// entry makes a new record, which the caller then owns; a given one is filled in place and
// returned.
OVStoreEntry *OVStore::readEntry(const std::vector<std::string> &columns, sqlite3_stmt *statement,
                                 OVStoreEntry *entry) const
{
    if (!statement) {
        LOG(ERROR) << "readEntry" << ": null sql statement";
        return nullptr;
    }
    if (!entry)
        entry = createEntry();
    constexpr std::size_t maxColumns = 64;
    // This path keeps its texts in fixed arrays on the stack, hence the limit; the file and folder
    // stores declare 21 columns each.
    if (columns.empty() && m_columns.size() <= maxColumns) {
        // The texts first, so that the record's buffer is allocated once; a longer text equal to
        // an earlier one is held once. Each value is asked of SQLite once: every call takes the
        // connection's lock.
        std::string_view texts[maxColumns];
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const ColumnDescriptor &column = m_columns[i];
            if (column.type != ColumnText)
                continue;
            // The pointer stays valid until the next step or a conversion of the same column, so
            // the views can be used in the loops below without a copy. The byte count is asked for
            // after the text, so that it is the length of the UTF-8 form.
            const unsigned char *text = sqlite3_column_text(statement, column.index);
            texts[i] = text ? std::string_view(reinterpret_cast<const char *>(text),
                                               std::size_t(sqlite3_column_bytes(statement, column.index)))
                            : std::string_view("", 0);
        }
        // In name order, each field goes after the last of its kind.
        const bool ordered = m_readOrder.size() == m_columns.size();
        // In the order they are set, as the record shares them: a value equal to one set before,
        // or the end of one (a name, of its path), takes no bytes of its own.
        std::size_t textBytes = 0;
        std::string_view set[maxColumns];
        std::size_t setCount = 0;
        for (std::size_t n = 0; n < m_columns.size(); ++n) {
            const std::size_t i = ordered ? m_readOrder[n] : n;
            if (m_columns[i].type != ColumnText)
                continue;
            const std::string_view value = texts[i];
            // After /docs/report.txt has added 16 bytes, a later report.txt of 10 bytes adds none,
            // being the end of it. A value under 8 bytes is counted each time, even if it repeats.
            const bool shared = value.size() >= 8 && std::any_of(set, set + setCount, [value](std::string_view earlier) {
                                    return earlier.size() >= value.size()
                                           && earlier.substr(earlier.size() - value.size()) == value;
                                });
            if (!shared)
                textBytes += value.size();
            set[setCount++] = value;
        }
        // Room is reserved before a field is set, with the column counts from initializeColumns()
        // and the bytes summed above, plus m_readTextRoom on top.
        entry->reserveFields(m_textColumnCount, m_int32ColumnCount, m_int64ColumnCount, textBytes + m_readTextRoom);
        for (std::size_t n = 0; n < m_columns.size(); ++n) {
            // This has to be the same order as in the loop above, since textBytes depends on which
            // of two related texts is set first.
            const std::size_t i = ordered ? m_readOrder[n] : n;
            const ColumnDescriptor &column = m_columns[i];
            if (column.type == ColumnText)
                entry->setTextField(column.field, texts[i].data(), texts[i].size());
            else
                readEntryField(column.index, column.field, column.type, statement, entry);
        }
        return entry;
    }
    // Reached only for a table of more than 64 columns, whose fields are then read one by one in
    // table order.
    if (columns.empty()) {
        for (const ColumnDescriptor &column : m_columns)
            readEntryField(column.index, column.field, column.type, statement, entry);
        return entry;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto it = m_columnByName.find(columns[i]);
        if (it == m_columnByName.end()) {
            LOG(ERROR) << "readEntry" << ": cannot find column " << columns[i] << " in query result";
            // The unknown name is skipped, but i still moves on, so the later columns keep their
            // positions in the result.
            continue;
        }
        const ColumnDescriptor &column = m_columns[it->second];
        // The value is found at i, its place in this query's result; column.index is its place in
        // the table and would be wrong here.
        readEntryField(static_cast<int>(i), column.field, column.type, statement, entry);
    }
    return entry;
}

// index counts the columns of the query's result. NULL becomes 0 in an integer field and an empty
// text in a text field, so after a read the field is present either way and the record no longer
// shows that the column was NULL.
void OVStore::readEntryField(int index, OVFieldName name, ColumnType type, sqlite3_stmt *statement,
                             OVStoreEntry *entry) const
{
    switch (type) {
    case ColumnInt32:
    case ColumnUInt32:
        // sqlite3_column_int keeps the low 32 bits, so a stored 4294967295 comes back as -1, the
        // same bits that bindColumnValues() wrote as unsigned.
        entry->setInt32Field(name, sqlite3_column_int(statement, index));
        break;
    case ColumnInt64:
    case ColumnUInt64:
        entry->setInt64Field(name, sqlite3_column_int64(statement, index));
        break;
    case ColumnText: {
        const unsigned char *text = sqlite3_column_text(statement, index);
        const int length = sqlite3_column_bytes(statement, index);
        entry->setTextField(name, text ? reinterpret_cast<const char *>(text) : "", text ? std::size_t(length) : 0);
        break;
    }
    default:
        LOG(ERROR) << "readEntryField" << ": internal error, unkwnon field name";
        break;
    }
}

} // namespace Corvane
