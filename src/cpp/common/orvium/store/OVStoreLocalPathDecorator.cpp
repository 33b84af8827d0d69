/*
 * Wraps an item store so that callers see full local paths while the table holds paths relative to
 * a root folder. Construction converts paths already stored, where the store allows it. From then
 * on, records written go through the converter on their way in, and records read are restored
 * before the caller or visitor gets them. Query filters take full paths too, since a converter is
 * attached to them for the length of one query. A path outside the root stays full in both
 * directions, and calls that carry no path are passed straight on.
 */
#include "common/orvium/store/OVStoreLocalPathDecorator.h"

#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVStore.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <atomic>

namespace Corvane {

namespace {

const char kMigration[] = "relative_local_item_path";
// Paths outside the root are logged, but not without end when a whole cache lies elsewhere.
const int kOutsideRootLogLines = 20;
// Shared by every decorator in the process, so the cap on log lines holds for all stores together;
// atomic because stores may be used from several threads.
std::atomic<int> outsideRootLogged{0};

void logOutsideRoot(const char *operation, const std::string &path)
{
    // fetch_add returns the count before the call: counts 0 to 19 log the path, count 20 logs the
    // closing notice, and from 21 on nothing is written.
    const int logged = outsideRootLogged.fetch_add(1);
    if (logged < kOutsideRootLogLines)
        LOG(WARNING) << operation << ": local path outside the root folder kept as it is: "
                     << Obfuscator::filePath(path);
    else if (logged == kOutsideRootLogLines)
        LOG(WARNING) << operation << ": more local paths outside the root folder, no longer logged";
}

// Puts the caller's filter back as it was, whatever the query did.
class FilterConverterScope
{
public:
    // A null filter, or one of another type, gives a null m_filter, and the scope then does
    // nothing. The converter is captured by reference, so it must outlive the scope.
    FilterConverterScope(QueryFilter *filter, const std::string &field, const RelativeItemLocalPathConverter &converter)
        : m_filter(dynamic_cast<ItemsStoreQueryFilter *>(filter))
        , m_field(field)
    {
        if (m_filter) {
            m_filter->setTextValueConverter(
                field, [&converter](const std::string &value) { return converter.convertToRelativePath(value); });
        }
    }
    ~FilterConverterScope()
    {
        if (m_filter)
            m_filter->setTextValueConverter(m_field, nullptr);
    }
    // A copy would clear the converter when it is destroyed, while the query of the first scope
    // may still need it.
    FilterConverterScope(const FilterConverterScope &) = delete;
    FilterConverterScope &operator=(const FilterConverterScope &) = delete;

private:
    ItemsStoreQueryFilter *m_filter;
    std::string m_field;
};

} // namespace

// The parameter is empty once moved from, so the body works on m_store. With root "/data",
// "./a.txt" (7 characters) becomes "/data/a.txt" (11): the growth of 4 fits into the 5 bytes asked
// for.
OVStoreLocalPathDecorator::OVStoreLocalPathDecorator(std::unique_ptr<OVStoreInterface> store,
                                                     const std::string &rootPath, const std::string &localPathField)
    : m_store(std::move(store))
    , m_converter(rootPath)
    , m_localPathField(localPathField)
{
    // The stored "./" becomes the root and its "/".
    if (m_store)
        m_store->setReadTextRoom(rootPath.size());
    // Runs last because it uses the converter and the field name set above.
    migrate();
}

OVStoreLocalPathDecorator::~OVStoreLocalPathDecorator() = default;

// Does nothing for a store that is not an OVStore, has an error, or has no root to be relative to.
// m_migrated is set only when the rewrite was tried, and getEntry relies on it to decide whether
// full paths may still be in the table.
void OVStoreLocalPathDecorator::migrate()
{
    auto *store = dynamic_cast<OVStore *>(m_store.get());
    if (!store || m_converter.rootPath().empty() || store->hasError())
        return;
    // A read-only cache is left as it is; lookups by path then also try the full form.
    if (store->isReadOnly()) {
        LOG(ERROR) << "OVStoreLocalPathDecorator" << ": cannot make local paths relative in read-only store "
                   << store->getTableName();
        return;
    }
    std::size_t outside = 0;
    // The callback returns false to leave a value alone and true to have it replaced by
    // `rewritten`. With root "/data", "/data/a" becomes "./a", while "/other/b" is counted and
    // kept.
    m_migrated = store->rewriteTextColumnOnce(
        kMigration, m_localPathField, [this, &outside](const std::string &value, std::string &rewritten) {
            // Values already relative are skipped, so a repeated run does not convert them twice.
            // compare() accepts a value shorter than two characters; it just does not match.
            if (value.empty() || value.compare(0, 2, "./") == 0)
                return false;
            if (!m_converter.isBelowRoot(value)) {
                // Counts every such value, so the summary below gives the full number even when
                // the single lines have reached their cap.
                ++outside;
                logOutsideRoot("migrate", value);
                return false;
            }
            rewritten = m_converter.convertToRelativePath(value);
            return true;
        });
    if (outside > 0)
        LOG(WARNING) << "OVStoreLocalPathDecorator" << ": " << outside << " local paths of store "
                     << store->getTableName() << " lie outside the root folder and stay full paths";
    if (!m_migrated)
        LOG(ERROR) << "OVStoreLocalPathDecorator" << ": local paths of store " << store->getTableName()
                   << " stay full paths until the next opening";
}

// An unchanged result is taken to mean that the path lies outside the root, except where the path
// or the root is empty and there was nothing to convert.
std::string OVStoreLocalPathDecorator::toStored(const std::string &fullPath) const
{
    const std::string stored = m_converter.convertToRelativePath(fullPath);
    if (stored == fullPath && !fullPath.empty() && !m_converter.rootPath().empty())
        logOutsideRoot("convertLocalItemPathToRelative", fullPath);
    return stored;
}

// Changes the record in place. A record without the path field is left without it, so a partly
// filled record does not gain an empty path.
void OVStoreLocalPathDecorator::convertLocalItemPathToRelative(OVStoreEntry *entry) const
{
    if (entry && entry->hasTextField(m_localPathField))
        entry->setTextField(m_localPathField, toStored(entry->getTextField(m_localPathField)));
}

void OVStoreLocalPathDecorator::convertLocalItemPathToRelative(std::vector<OVStoreEntry *> &entries) const
{
    for (OVStoreEntry *entry : entries)
        convertLocalItemPathToRelative(entry);
}

void OVStoreLocalPathDecorator::restoreLocalItemPathFromRelative(OVStoreEntry *entry) const
{
    if (!entry)
        return;
    // Read in place: a copy of every path read from the cache would only be thrown away.
    const auto &fields = entry->textFields();
    // The value found is a view into the record, so it is copied into a string and converted
    // before replaceTextField moves the texts it points to.
    const auto stored = fields.find(m_localPathField);
    if (stored != fields.end())
        entry->replaceTextField(m_localPathField, m_converter.convertToFullPath(std::string(stored->second)));
}

void OVStoreLocalPathDecorator::restoreLocalItemPathFromRelative(std::vector<OVStoreEntry *> &entries) const
{
    for (OVStoreEntry *entry : entries)
        restoreLocalItemPathFromRelative(entry);
}

// Starts at `from`, the list's size before the query, so records the caller already had are not
// touched: with 3 in the list and 2 appended, only indexes 3 and 4 are restored.
void OVStoreLocalPathDecorator::restoreLocalItemPathFromRelative(CacheItemsList &entries, std::size_t from) const
{
    for (std::size_t i = from; i < entries.size(); ++i)
        restoreLocalItemPathFromRelative(entries.at(i));
}

// For records the caller passed as const: the conversion happens on a clone, which keeps the
// dynamic type. Null gives null.
std::unique_ptr<OVStoreEntry> OVStoreLocalPathDecorator::getTmpStoreEntryWithSubstitutedPath(
    const OVStoreEntry *entry) const
{
    if (!entry)
        return nullptr;
    std::unique_ptr<OVStoreEntry> copy(entry->clone());
    convertLocalItemPathToRelative(copy.get());
    return copy;
}

// The caller's own record is converted, not a copy, because the store writes the new row id into
// it. It holds the relative path while the store runs and is restored on failure too. Text views
// taken from it earlier are no longer valid afterwards.
bool OVStoreLocalPathDecorator::addEntry(OVStoreEntry *entry)
{
    convertLocalItemPathToRelative(entry);
    const bool result = m_store->addEntry(entry);
    restoreLocalItemPathFromRelative(entry);
    return result;
}

bool OVStoreLocalPathDecorator::addEntries(std::vector<OVStoreEntry *> &entries, std::vector<uint64_t> &ids)
{
    convertLocalItemPathToRelative(entries);
    const bool result = m_store->addEntries(entries, ids);
    restoreLocalItemPathFromRelative(entries);
    return result;
}

bool OVStoreLocalPathDecorator::addEntries(std::vector<OVStoreEntry *> &entries)
{
    convertLocalItemPathToRelative(entries);
    const bool result = m_store->addEntries(entries);
    restoreLocalItemPathFromRelative(entries);
    return result;
}

// Null is handed on, leaving the answer to the wrapped store.
bool OVStoreLocalPathDecorator::updateEntry(const OVStoreEntry *entry)
{
    if (!entry)
        return m_store->updateEntry(entry);
    const std::unique_ptr<OVStoreEntry> copy = getTmpStoreEntryWithSubstitutedPath(entry);
    return m_store->updateEntry(copy.get());
}

bool OVStoreLocalPathDecorator::updateEntries(const std::vector<OVStoreEntry *> &entries)
{
    // Owns the clones until the store returns; `converted` only points to them. A null entry stays
    // null at the same index, so positions match the caller's list.
    std::vector<std::unique_ptr<OVStoreEntry>> copies;
    std::vector<OVStoreEntry *> converted;
    copies.reserve(entries.size());
    converted.reserve(entries.size());
    for (const OVStoreEntry *entry : entries) {
        copies.push_back(getTmpStoreEntryWithSubstitutedPath(entry));
        converted.push_back(copies.back().get());
    }
    return m_store->updateEntries(converted);
}

bool OVStoreLocalPathDecorator::removeEntry(const OVStoreEntry *entry)
{
    return m_store->removeEntry(entry);
}

bool OVStoreLocalPathDecorator::removeEntries(const std::vector<uint32_t> &ids)
{
    return m_store->removeEntries(ids);
}

bool OVStoreLocalPathDecorator::removeAllEntries()
{
    return m_store->removeAllEntries();
}

bool OVStoreLocalPathDecorator::getAllEntries(CacheItemsList &entries, const std::string &orderColumn,
                                              bool descending, QueryFilter *filter)
{
    const std::size_t from = entries.size();
    bool result;
    {
        // The inner block ends the scope right after the query, so the filter leaves with no
        // converter attached. Records are restored even when the query fails, since some may have
        // been appended by then.
        FilterConverterScope scope(filter, m_localPathField, m_converter);
        result = m_store->getAllEntries(entries, orderColumn, descending, filter);
    }
    restoreLocalItemPathFromRelative(entries, from);
    return result;
}

bool OVStoreLocalPathDecorator::getAllEntries(std::vector<std::string> &columns, const std::string &orderColumn,
                                              bool descending, QueryFilter *filter, CacheItemsList &entries)
{
    const std::size_t from = entries.size();
    bool result;
    {
        FilterConverterScope scope(filter, m_localPathField, m_converter);
        result = m_store->getAllEntries(columns, orderColumn, descending, filter, entries);
    }
    // Records read without the path column have no such field and pass through unchanged.
    restoreLocalItemPathFromRelative(entries, from);
    return result;
}

bool OVStoreLocalPathDecorator::visitEntries(QueryFilter *filter, const EntryVisitor &visit)
{
    return visitEntries(filter, visit, RowSieve());
}

bool OVStoreLocalPathDecorator::visitEntries(QueryFilter *filter, const EntryVisitor &visit, const RowSieve &sieve)
{
    // A copy, since `passes` has to be wrapped to show the sieve full paths. An empty `passes`
    // stays empty, so the store can still tell that there is no sieve. The lambdas capture by
    // reference and are meant for this call only.
    RowSieve sifting = sieve;
    if (sieve.passes) {
        sifting.passes = [&](std::unique_ptr<OVStoreEntry> entry) {
            restoreLocalItemPathFromRelative(entry.get());
            return sieve.passes(std::move(entry));
        };
    }
    // Stays in force while the visitor runs, so the visitor should not use the same filter for
    // another query.
    FilterConverterScope scope(filter, m_localPathField, m_converter);
    return m_store->visitEntries(
        filter,
        [&](std::unique_ptr<OVStoreEntry> entry) {
            restoreLocalItemPathFromRelative(entry.get());
            visit(std::move(entry));
        },
        sifting);
}

OVStoreEntry *OVStoreLocalPathDecorator::getEntry(unsigned long id) const
{
    OVStoreEntry *entry = m_store->getEntry(id);
    restoreLocalItemPathFromRelative(entry);
    return entry;
}

// Only a lookup by the path column needs its value converted. With root "/data", "/data/a" is
// looked up as "./a" and, if that finds nothing in a table not migrated, as "/data/a". A path the
// converter leaves unchanged is not looked up twice.
OVStoreEntry *OVStoreLocalPathDecorator::getEntry(const std::string &column, const std::string &value) const
{
    if (column != m_localPathField) {
        OVStoreEntry *entry = m_store->getEntry(column, value);
        restoreLocalItemPathFromRelative(entry);
        return entry;
    }
    const std::string stored = m_converter.convertToRelativePath(value);
    OVStoreEntry *entry = m_store->getEntry(column, stored);
    // A table whose migration has not happened yet still holds full paths.
    if (!entry && !m_migrated && stored != value)
        entry = m_store->getEntry(column, value);
    restoreLocalItemPathFromRelative(entry);
    return entry;
}

bool OVStoreLocalPathDecorator::getEntries(const std::vector<uint32_t> &ids, std::vector<OVStoreEntry *> &entries) const
{
    const std::size_t from = entries.size();
    const bool result = m_store->getEntries(ids, entries);
    for (std::size_t i = from; i < entries.size(); ++i)
        restoreLocalItemPathFromRelative(entries[i]);
    return result;
}

// Converted first so that the restore starts from the stored form either way: whether the store
// overwrote the fields from the row, or left them because the row is gone.
bool OVStoreLocalPathDecorator::reloadEntry(OVStoreEntry *entry)
{
    convertLocalItemPathToRelative(entry);
    const bool result = m_store->reloadEntry(entry);
    restoreLocalItemPathFromRelative(entry);
    return result;
}

QueryFilter *OVStoreLocalPathDecorator::createQueryFilter()
{
    return m_store->createQueryFilter();
}

bool OVStoreLocalPathDecorator::isReadOnly() const
{
    return m_store->isReadOnly();
}

bool OVStoreLocalPathDecorator::hasError() const
{
    return m_store->hasError();
}

// The base class versions of this and the next two calls only remove rows and report no ids, so
// they are forwarded to keep the wrapped store's own record of forgotten ids in use.
bool OVStoreLocalPathDecorator::forgetEntries(const std::vector<uint32_t> &ids)
{
    return m_store->forgetEntries(ids);
}

std::vector<std::string> OVStoreLocalPathDecorator::getForgottenIds() const
{
    return m_store->getForgottenIds();
}

bool OVStoreLocalPathDecorator::clearForgottenIds(const std::vector<std::string> &ids)
{
    return m_store->clearForgottenIds(ids);
}

} // namespace Corvane
