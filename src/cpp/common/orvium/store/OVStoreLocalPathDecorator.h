#pragma once

#include "common/orvium/store/OVStoreInterface.h"
#include "common/orvium/store/RelativeItemLocalPathConverter.h"

#include <memory>
#include <string>

namespace Corvane {

// A store that keeps the local path of its records relative to the root folder ("./Docs/a.txt")
// while its callers read and write full paths. Records are converted on their way in and back on
// their way out, lookups and query filters by path in the stored form. Opening it migrates a
// table written with full paths, once and in one transaction. Paths outside the root are kept as
// they are. Statuses and counts of the wrapped store pass through unchanged.
class OVStoreLocalPathDecorator : public virtual OVStoreInterface
{
public:
    OVStoreLocalPathDecorator(std::unique_ptr<OVStoreInterface> store, const std::string &rootPath,
                              const std::string &localPathField);
    ~OVStoreLocalPathDecorator() override;
    OVStoreLocalPathDecorator(const OVStoreLocalPathDecorator &) = delete;
    OVStoreLocalPathDecorator &operator=(const OVStoreLocalPathDecorator &) = delete;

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
    bool forgetEntries(const std::vector<uint32_t> &ids) override;
    std::vector<std::string> getForgottenIds() const override;
    bool clearForgottenIds(const std::vector<std::string> &ids) override;

    OVStoreInterface *decoratedStore() const { return m_store.get(); }
    const RelativeItemLocalPathConverter &converter() const { return m_converter; }
    // False while the table may still hold full paths of the root (its migration failed).
    bool isMigrated() const { return m_migrated; }

private:
    void migrate();
    std::string toStored(const std::string &fullPath) const;
    void convertLocalItemPathToRelative(OVStoreEntry *entry) const;
    void convertLocalItemPathToRelative(std::vector<OVStoreEntry *> &entries) const;
    void restoreLocalItemPathFromRelative(OVStoreEntry *entry) const;
    void restoreLocalItemPathFromRelative(std::vector<OVStoreEntry *> &entries) const;
    void restoreLocalItemPathFromRelative(CacheItemsList &entries, std::size_t from) const;
    std::unique_ptr<OVStoreEntry> getTmpStoreEntryWithSubstitutedPath(const OVStoreEntry *entry) const;

    std::unique_ptr<OVStoreInterface> m_store;
    RelativeItemLocalPathConverter m_converter;
    std::string m_localPathField;
    bool m_migrated = false;
};

} // namespace Corvane
