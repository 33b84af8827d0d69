#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QItemDelegate>
#include <QList>
#include <QString>
#include <QStringList>

// One folder of the selective-sync tree; owns its children.
class SelectiveSyncItem
{
public:
    SelectiveSyncItem(const QString &name, SelectiveSyncItem *parent);
    ~SelectiveSyncItem();
    SelectiveSyncItem(const SelectiveSyncItem &) = delete;
    SelectiveSyncItem &operator=(const SelectiveSyncItem &) = delete;

    void appendChild(SelectiveSyncItem *item);
    SelectiveSyncItem *child(int row) const;
    // The first child of exactly that name.
    SelectiveSyncItem *child(const QString &name) const;
    QString getName() const { return m_name; }
    int childCount() const { return m_children.size(); }
    SelectiveSyncItem *parentItem() const { return m_parent; }
    int row() const;
    // The root's path is its name; every other path is the parent's path and the name.
    QString getPath() const;

private:
    QList<SelectiveSyncItem *> m_children;
    QString m_name;
    SelectiveSyncItem *m_parent;
    // Name lookups while the tree is built, and rows, without walking long child lists.
    QHash<QString, SelectiveSyncItem *> m_byName;
    int m_row = 0;
};

// The folder tree with a check box per folder. Ticking a folder ticks its parents and what is
// below it; unticking it unticks its children. The enabled and disabled lists follow every change.
class SelectiveSyncModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    SelectiveSyncModel(const QString &rootPath, const QStringList &enabled, const QStringList &disabled,
                       const QStringList &invalid, QObject *parent = nullptr);
    ~SelectiveSyncModel() override;

    const QStringList &getEnabledDirList() const { return m_enabled; }
    const QStringList &getDisabledDirList() const { return m_disabled; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void changed();

private:
    void setupModelData();
    void checkWithParents(const QModelIndex &index);
    void uncheckWithChildren(const QModelIndex &index);
    SelectiveSyncItem *itemOf(const QModelIndex &index) const;
    // Takes every occurrence of the paths off one list and appends them to the other, in the
    // order given; a path the other list holds already is appended again only with appendPresent.
    static void moveTo(QStringList &from, QHash<QString, int> &fromCount, QStringList &to, QHash<QString, int> &toCount,
                       const QStringList &paths, bool appendPresent);

    SelectiveSyncItem *m_rootItem;
    QStringList m_disabled;
    QStringList m_enabled;
    QStringList m_invalid;
    // Occurrence counts of the lists, so membership tests do not scan them.
    QHash<QString, int> m_enabledCount;
    QHash<QString, int> m_disabledCount;
    QHash<QString, int> m_invalidCount;
};

// Paints check box, name and decoration at their natural sizes one after another, so the
// selection covers the name only.
class SelectiveSyncItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit SelectiveSyncItemDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

QRect textLayoutBounds(const QStyleOptionViewItem &option);
