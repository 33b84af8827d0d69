#pragma once

#include "common/orvium/store/ColumnDescriptor.h"
#include "common/orvium/store/OVStoreInterface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Corvane {

// The records of one table in one SQLite database file. A subclass declares the columns, the
// schema version and its version table, the upgrade of an older table and the record type; its
// constructor calls initialize() once. Every store serialises its own SQL work with one mutex;
// between processes SQLite's file locking with a 5 s busy timeout is the only protection.
class OVStore : public virtual OVStoreInterface
{
public:
    enum Status : int32_t { StatusNew = 0, StatusOpen = 1, StatusError = 2 };

    ~OVStore() override;
    OVStore(const OVStore &) = delete;
    OVStore &operator=(const OVStore &) = delete;

    bool addEntry(OVStoreEntry *entry) override;
    bool addEntries(std::vector<OVStoreEntry *> &entries, std::vector<uint64_t> &ids) override;
    bool addEntries(std::vector<OVStoreEntry *> &entries) override;
    bool updateEntry(const OVStoreEntry *entry) override;
    bool updateEntries(const std::vector<OVStoreEntry *> &entries) override;
    bool removeEntry(const OVStoreEntry *entry) override;
    bool removeEntries(const std::vector<uint32_t> &ids) override;
    bool removeAllEntries() override;
    bool getAllEntries(CacheItemsList &entries, const std::string &orderColumn, bool descending,
                       QueryFilter *filter) override;
    bool getAllEntries(std::vector<std::string> &columns, const std::string &orderColumn, bool descending,
                       QueryFilter *filter, CacheItemsList &entries) override;
    bool visitEntries(QueryFilter *filter, const EntryVisitor &visit) override;
    bool visitEntries(QueryFilter *filter, const EntryVisitor &visit, const RowSieve &sieve) override;
    OVStoreEntry *getEntry(unsigned long id) const override;
    OVStoreEntry *getEntry(const std::string &column, const std::string &value) const override;
    bool getEntries(const std::vector<uint32_t> &ids, std::vector<OVStoreEntry *> &entries) const override;
    bool reloadEntry(OVStoreEntry *entry) override;
    QueryFilter *createQueryFilter() override;
    bool isReadOnly() const override;
    bool hasError() const override;
    void setReadTextRoom(std::size_t bytes) override { m_readTextRoom = bytes; }

    virtual unsigned int getStoreVersion() const = 0;
    virtual std::string getStoreVersionTableName() const = 0;
    // A new, empty record of the store's record type; the caller owns it.
    virtual OVStoreEntry *createEntry() const = 0;
    virtual std::string createSelectAllQuery(const std::vector<std::string> &columns,
                                             const std::string &orderColumn, bool descending,
                                             QueryFilter *filter) const;
    // Stores the new row id in id and in the record's key field.
    virtual bool addEntry(OVStoreEntry *entry, uint64_t &id);
    virtual std::string formatInsertItemStmt(const OVStoreEntry *entry) const;
    virtual std::string formatUpdateItemStmt(const OVStoreEntry *entry) const;

    // Rewrites every value of a text column once per database: the rows and the mark that the
    // rewrite named `migration` is done go into one transaction, so a process ended at any point
    // leaves either the old values without the mark or the new values with it. `convert` gives
    // the new value, or false to keep a value. True when the rewrite is done, now or earlier.
    bool rewriteTextColumnOnce(const std::string &migration, const std::string &column,
                               const std::function<bool(const std::string &value, std::string &rewritten)> &convert);

    // Text columns whose non-empty values no two records share: the item cache holds one record
    // per local path and per server id. A write that gives a record such a value takes it from
    // any other record, which is removed and logged: of two records at one path the cache could
    // show only one, and the hidden one would be read as an item deleted here. A removed record
    // leaves its item unknown, never deleted; the next refresh meets it as new on either side.
    // Not for the incoming stores: the server may hold two items at one path.
    // Forgotten records leave their value of `rememberedColumn` (the server id) in a table of
    // their own until clearForgottenIds.
    void setUniqueColumns(const std::vector<std::string> &columns, const std::string &rememberedColumn);
    // Columns another process writes on its own (the tray's share link id of a folder): a whole
    // record written over a row leaves them as they are, since its values were read earlier and
    // may be older than that writer's; a record that carries nothing else writes them.
    void setColumnsWrittenAlone(const std::vector<std::string> &columns);
    bool forgetEntries(const std::vector<uint32_t> &ids) override;
    std::vector<std::string> getForgottenIds() const override;
    bool clearForgottenIds(const std::vector<std::string> &ids) override;

    const std::string &getTableName() const { return m_tableName; }
    const std::string &getDatabasePath() const { return m_databasePath; }
    const std::string &getKeyColumnName() const { return m_keyColumnName; }
    const std::vector<ColumnDescriptor> &getColumns() const { return m_columns; }
    int32_t getStatus() const { return m_status; }

    // Writes (rows added, updated or removed, or a commit) that failed in this process, in any
    // store. A caller that goes on after a failed write compares the count from before its work
    // with the one after, so that it cannot report success over a cache that was not written.
    static uint64_t failedWriteCount();

protected:
    OVStore(const std::string &tableName, const std::string &databasePath);

    // Brings a table of the given saved version to getStoreVersion(); true on success.
    virtual bool upgrade(unsigned int savedVersion) = 0;
    // The declared columns in table order; exactly one primary key, not the last column.
    virtual std::vector<ColumnDescriptor> initializeColumnsList() const = 0;
    virtual OVStoreEntry *readEntry(sqlite3_stmt *statement, OVStoreEntry *entry) const;
    virtual OVStoreEntry *readEntry(const std::vector<std::string> &columns, sqlite3_stmt *statement,
                                    OVStoreEntry *entry) const;
    virtual void readEntryField(int index, OVFieldName name, ColumnType type, sqlite3_stmt *statement,
                                OVStoreEntry *entry) const;

    void initialize();
    bool initializeColumns();
    bool initializeTable();
    std::string getCreateSqlStmt() const;
    void printColumnNameType(const ColumnDescriptor &column, std::string &out) const;
    bool initializeItemsStoreVersionTable();
    bool saveStoreVersion();
    unsigned int getSavedStoreVersion();
    bool updateStoreVersion();
    bool addColumnIfMissing(const std::string &column, const std::string &sqlType,
                            const std::string &defaultValue);
    // Lookup indexes ("CREATE INDEX IF NOT EXISTS"): the caches are searched by path and guid
    // for every item of a sync, which must not scan the whole table each time.
    void ensureIndexes(const std::vector<std::string> &columns);

private:
    bool isOpen(const char *operation) const;
    static void countFailedWrite();
    int execute(const std::string &sql) const;
    // COMMIT; a failed commit is logged and rolled back so the connection never stays inside a
    // transaction.
    bool commitTransaction(const char *operation);
    // After a failed statement of a batch: when SQLite rolled back the whole transaction, logs it,
    // begins a new one and returns true.
    bool restartRolledBackTransaction(const char *operation);
    bool tableExists(const std::string &name) const;
    bool hasVersionRow();
    bool insertStoreVersion(unsigned int version);
    void repairMissingTables();
    std::string insertStatementText(const std::vector<bool> &present) const;
    // The INSERT for a record with these columns present, prepared at its first use and kept
    // (null when it cannot be prepared). Called under the mutex.
    sqlite3_stmt *insertStatement(const std::vector<bool> &present);
    void finalizeInsertStatements();
    // Removes every other record that holds one of the record's unique values (see
    // setUniqueColumns). Called under the mutex; false when a statement failed.
    bool takeUniqueValues(const OVStoreEntry &entry, uint32_t id, const char *operation);
    // Removes the rows, keeping their remembered values. Called under the mutex.
    bool forgetRows(const std::vector<uint32_t> &ids, const char *operation);
    // After an UPDATE that found no row: a whole record of the item cache (one carrying every
    // unique value) whose row was forgotten meanwhile in this refresh is added back under its
    // id, since the writer has just decided where its item is. Called under the mutex.
    bool addBackIfForgotten(const OVStoreEntry &entry, const char *operation);
    std::string forgottenTable() const { return m_tableName + "_forgotten"; }
    void bindColumnValues(sqlite3_stmt *statement, const std::vector<bool> &present, const OVStoreEntry &entry) const;
    void appendColumnValue(const ColumnDescriptor &column, const OVStoreEntry &entry, std::string &out) const;
    int32_t keyValue(const OVStoreEntry &entry) const;
    void setKeyValue(OVStoreEntry &entry, uint64_t rowId) const;
    std::string errorMessage() const;
    // Prepares the query, hands every row to the reader and finalises it. A query that cannot be
    // prepared, or whose step fails before the last row (a busy or damaged database), gives false
    // after one error line under the operation's name: a partial answer is never taken for a
    // whole one. The preparing message names the store when nameStore is set.
    bool runQuery(const char *operation, const std::string &sql, bool nameStore,
                  const std::function<void(sqlite3_stmt *)> &onRow) const;

    sqlite3 *m_db = nullptr;
    std::string m_tableName;
    std::string m_databasePath;
    int32_t m_status = StatusOpen;
    mutable std::mutex m_mutex;
    std::vector<ColumnDescriptor> m_columns;
    // Positions in m_columns in byte-wise order of the names: the order a record keeps its fields in.
    std::vector<std::size_t> m_readOrder;
    // Prepared INSERTs by the columns a record has, kept while the column list stays the same.
    std::map<std::vector<bool>, sqlite3_stmt *> m_insertStatements;
    std::string m_keyColumnName;
    // The unique text columns, each with its look-up of the other records holding a value
    // (prepared at its first use, null until then).
    std::vector<std::pair<std::string, sqlite3_stmt *>> m_uniqueColumns;
    std::string m_rememberedColumn;
    std::set<std::string> m_writtenAlone;
    // Rows forgotten by this store object, which a writer may still add back.
    std::set<uint32_t> m_forgottenRows;
    std::unordered_map<std::string, std::size_t> m_columnByName;
    // How many columns of the table fill each of a record's three field lists: a record read
    // from a row gets its lists sized once instead of growing them field by field.
    std::size_t m_textColumnCount = 0;
    std::size_t m_readTextRoom = 0;
    std::size_t m_int32ColumnCount = 0;
    std::size_t m_int64ColumnCount = 0;
};

} // namespace Corvane
