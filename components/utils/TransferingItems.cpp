/*
 * Keeps a name and two sizes per key in an ordered map. An item has to be added before its sizes
 * are set, as the setters ignore an unknown key. Lookups return copies, so changing one leaves the
 * stored item as it is.
 */
#include "components/utils/TransferingItems.h"

TransferingItems::ItemInfo::ItemInfo(const QString &key, const QString &name)
    : m_key(key)
    , m_name(name)
{
}

int TransferingItems::ItemInfo::percentage() const
{
    if (m_totalSize == 0)
        return 0;
    // Multiplied as double, so large sizes cannot overflow; 2 of 3 bytes give 66.
    return static_cast<int>(double(m_transfered) * 100.0 / double(m_totalSize));
}

void TransferingItems::addItem(const QString &key, const QString &name)
{
    // A key already present keeps its first name and its sizes, as emplace does not overwrite.
    m_items.emplace(key, ItemInfo(key, name));
}

int TransferingItems::removeItem(const QString &key)
{
    // 1 when the key was there, else 0.
    return static_cast<int>(m_items.erase(key));
}

void TransferingItems::setItemTotalSize(const QString &key, qint64 size)
{
    const auto it = m_items.find(key);
    if (it != m_items.end())
        it->second.setTotalSize(size);
}

void TransferingItems::setItemTransferedSize(const QString &key, qint64 size)
{
    const auto it = m_items.find(key);
    if (it != m_items.end())
        it->second.setTransfered(size);
}

bool TransferingItems::hasItem(const QString &key) const
{
    return m_items.count(key) > 0;
}

TransferingItems::ItemInfo TransferingItems::getItem(const QString &key) const
{
    const auto it = m_items.find(key);
    return it == m_items.end() ? ItemInfo() : it->second;
}

QList<TransferingItems::ItemInfo> TransferingItems::getItems() const
{
    QList<ItemInfo> items;
    for (const auto &entry : m_items)
        items.append(entry.second);
    return items;
}

void TransferingItems::clear()
{
    m_items.clear();
}
