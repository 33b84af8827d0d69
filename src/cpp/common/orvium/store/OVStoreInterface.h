#pragma once

#include "common/orvium/store/ItemsList.h"
#include "common/orvium/store/OVStoreEntryTmpl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvane {

class QueryFilter;

// Takes one record read; it is the visitor's to keep or drop.
using EntryVisitor = std::function<void(std::unique_ptr<OVStoreEntry>)>;

// Rows a visit may let pass without reading them whole: a row whose integer `column` holds
// `value` is first read with the `columns` alone and handed to `passes`; only a row it does not
// take is read whole and visited. A store may also visit every row whole.
struct RowSieve
{
    std::string column;
    int64_t value = 0;
    std::vector<std::string> columns;
    std::function<bool(std::unique_ptr<OVStoreEntry>)> passes;
};

// What callers see of a one-table item store. Records passed in stay the caller's; records
// handed out (getEntry, getEntries, getAllEntries) and filters from createQueryFilter belong to
// the caller.
class OVStoreInterface
{
public:
    virtual ~OVStoreInterface() = default;

    // Writes the new row id into the record's key field.
    virtual bool addEntry(OVStoreEntry *entry) = 0;
    // Appends one id per record, 18446744073709551615 for a record that was not stored.
    virtual bool addEntries(std::vector<OVStoreEntry *> &entries, std::vector<uint64_t> &ids) = 0;
    virtual bool addEntries(std::vector<OVStoreEntry *> &entries) = 0;
    virtual bool updateEntry(const OVStoreEntry *entry) = 0;
    virtual bool updateEntries(const std::vector<OVStoreEntry *> &entries) = 0;
    virtual bool removeEntry(const OVStoreEntry *entry) = 0;
    virtual bool removeEntries(const std::vector<uint32_t> &ids) = 0;
    virtual bool removeAllEntries() = 0;
    // An empty order column means no ORDER BY; the filter may be null and stays the caller's.
    virtual bool getAllEntries(CacheItemsList &entries, const std::string &orderColumn, bool descending,
                               QueryFilter *filter) = 0;
    // Reads only the given columns into each record.
    virtual bool getAllEntries(std::vector<std::string> &columns, const std::string &orderColumn,
                               bool descending, QueryFilter *filter, CacheItemsList &entries) = 0;
    // Each record the filter selects, in no particular order, handed over as it is read, so that
    // many records are never held at once. The visitor must not use the store meanwhile.
    virtual bool visitEntries(QueryFilter *filter, const EntryVisitor &visit) = 0;
    virtual bool visitEntries(QueryFilter *filter, const EntryVisitor &visit, const RowSieve & /*sieve*/)
    {
        return visitEntries(filter, visit);
    }
    virtual OVStoreEntry *getEntry(unsigned long id) const = 0;
    virtual OVStoreEntry *getEntry(const std::string &column, const std::string &value) const = 0;
    // Appends the records found, in the order of the ids; each record at most once.
    virtual bool getEntries(const std::vector<uint32_t> &ids, std::vector<OVStoreEntry *> &entries) const = 0;
    // Overwrites the record's fields with its row's; true also when the row is gone.
    virtual bool reloadEntry(OVStoreEntry *entry) = 0;
    virtual QueryFilter *createQueryFilter() = 0;
    virtual bool isReadOnly() const = 0;
    // Bytes of text to leave free in each record read, for a value a caller lengthens right
    // after the read (a path made absolute), so that it is not moved at once.
    virtual void setReadTextRoom(std::size_t /*bytes*/) {}
    virtual bool hasError() const = 0;

    // Records that break the store's one-record-per-value rule (see OVStore::setUniqueColumns)
    // are forgotten: removed, their server ids kept so that the next look at the server asks for
    // those items again, as new to this device. A store without the rule removes them only.
    virtual bool forgetEntries(const std::vector<uint32_t> &ids) { return ids.empty() || removeEntries(ids); }
    // The server ids of forgotten records not yet asked for again.
    virtual std::vector<std::string> getForgottenIds() const { return {}; }
    // Once the server was asked for them.
    virtual bool clearForgottenIds(const std::vector<std::string> & /*ids*/) { return true; }
};

} // namespace Corvane
