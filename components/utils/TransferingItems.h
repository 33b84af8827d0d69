#pragma once

#include <QList>
#include <QString>

#include <map>

// The items in transfer during a refresh, by item identifier, in ascending key order.
class TransferingItems
{
public:
    class ItemInfo
    {
    public:
        ItemInfo() = default;
        ItemInfo(const QString &key, const QString &name);

        QString itemKey() const { return m_key; }
        QString itemName() const { return m_name; }
        qint64 totalSize() const { return m_totalSize; }
        qint64 transfered() const { return m_transfered; }
        void setTotalSize(const qint64 &size) { m_totalSize = size; }
        void setTransfered(const qint64 &size) { m_transfered = size; }
        // Truncated; 0 for an unknown total; more than 100 when more arrived than announced.
        int percentage() const;

    private:
        QString m_key;
        QString m_name;
        qint64 m_totalSize = 0;
        qint64 m_transfered = 0;
    };

    void addItem(const QString &key, const QString &name);
    int removeItem(const QString &key);
    void setItemTotalSize(const QString &key, qint64 size);
    void setItemTransferedSize(const QString &key, qint64 size);
    bool hasItem(const QString &key) const;
    ItemInfo getItem(const QString &key) const;
    QList<ItemInfo> getItems() const;
    void clear();

private:
    std::map<QString, ItemInfo> m_items;
};
