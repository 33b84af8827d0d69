/*
 * Turns three flat lists of folder paths into a tree that a Qt view shows with a check box per
 * folder. The constructor counts the lists and splits their paths into items; from then on the
 * tree keeps its shape, and a tick only moves paths between the enabled and disabled lists. Ticks
 * arrive in setData, which picks one of two walks; both pass the collected paths to moveTo, which
 * changes each list together with its counts, and then announce the rows. No item stores a check
 * state: data looks its full path up in the enabled counts. The delegate at the end paints one
 * row.
 */
#include "widgets/selectiveSync/SelectiveSyncModel.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QSet>
#include <QStyle>

#include <algorithm>

SelectiveSyncItem::SelectiveSyncItem(const QString &name, SelectiveSyncItem *parent)
    : m_name(name)
    , m_parent(parent)
{
}

SelectiveSyncItem::~SelectiveSyncItem()
{
    qDeleteAll(m_children);
}

void SelectiveSyncItem::appendChild(SelectiveSyncItem *item)
{
    // Taken before the append, so the row equals the index the item is about to get. Rows are not
    // renumbered later, so children may only be added at the end.
    item->m_row = m_children.size();
    m_children.append(item);
    if (!m_byName.contains(item->m_name))
        m_byName.insert(item->m_name, item);
}

SelectiveSyncItem *SelectiveSyncItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

SelectiveSyncItem *SelectiveSyncItem::child(const QString &name) const
{
    return m_byName.value(name, nullptr);
}

int SelectiveSyncItem::row() const
{
    return m_parent ? m_row : 0;
}

QString SelectiveSyncItem::getPath() const
{
    if (!m_parent)
        return m_name;
    // The result is matched against list entries as text, so entries must be written the same way:
    // root "/r" and child "a" give "/r/a", and a root ending in a slash gets no second one.
    QString path = m_parent->getPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + m_name;
}

namespace {

QHash<QString, int> counts(const QStringList &list)
{
    QHash<QString, int> result;
    // A path listed twice counts 2; operator[] starts a new path at 0.
    for (const QString &path : list)
        ++result[path];
    return result;
}

} // namespace

SelectiveSyncModel::SelectiveSyncModel(const QString &rootPath, const QStringList &enabled,
                                       const QStringList &disabled, const QStringList &invalid, QObject *parent)
    : QAbstractItemModel(parent)
    , m_rootItem(new SelectiveSyncItem(rootPath, nullptr))
    , m_disabled(disabled)
    , m_enabled(enabled)
    , m_invalid(invalid)
    , m_enabledCount(counts(enabled))
    , m_disabledCount(counts(disabled))
    , m_invalidCount(counts(invalid))
{
    // No view can be attached while the constructor runs, so rows are added without the insert
    // signals.
    setupModelData();
}

SelectiveSyncModel::~SelectiveSyncModel()
{
    // Each item deletes its own children, so this frees the whole tree.
    delete m_rootItem;
}

void SelectiveSyncModel::setupModelData()
{
    const QString rootPath = m_rootItem->getPath();
    QStringList work = m_enabled + m_disabled + m_invalid;
    // The sorted order decides the order in which siblings are created, and so their rows.
    work.sort(Qt::CaseInsensitive);
    for (const QString &entry : work) {
        // Only the leading root path goes: the same text further on is part of a folder's path.
        QString rest = entry;
        // An entry equal to the root adds no item. Testing it first also keeps at(rootPath.size())
        // below in range. With root "/r/a", "/r/a/x" becomes "/x", while "/r/ab" is left whole
        // because a "b" follows the root text.
        if (rest == rootPath)
            rest.clear();
        else if (rest.startsWith(rootPath) && (rootPath.endsWith(QLatin1Char('/')) || rest.at(rootPath.size()) == QLatin1Char('/')))
            rest = rest.mid(rootPath.size());
        SelectiveSyncItem *current = m_rootItem;
        // Skipping empty parts drops the leading slash. Parts found by name are reused, so "/x"
        // and "/x/y" share one item x; a folder on the way that is in no list still gets an item.
        for (const QString &part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            SelectiveSyncItem *next = current->child(part);
            if (!next) {
                next = new SelectiveSyncItem(part, current);
                current->appendChild(next);
            }
            current = next;
        }
    }
}

SelectiveSyncItem *SelectiveSyncModel::itemOf(const QModelIndex &index) const
{
    // An invalid index stands for the root, as is usual in Qt models. Callers that must not act on
    // the root test the index first.
    return index.isValid() ? static_cast<SelectiveSyncItem *>(index.internalPointer()) : m_rootItem;
}

QModelIndex SelectiveSyncModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // The index carries the bare item pointer, which stays good as long as the model, since items
    // are deleted only with it.
    SelectiveSyncItem *child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex SelectiveSyncModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    SelectiveSyncItem *parentItem = itemOf(index)->parentItem();
    // The root has no row of its own, so top-level folders report an invalid parent.
    if (!parentItem || parentItem == m_rootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int SelectiveSyncModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemOf(parent)->childCount();
}

int SelectiveSyncModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SelectiveSyncModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return itemOf(index)->getName();
    // A folder in no list, or only in the invalid one, shows unticked.
    if (role == Qt::CheckStateRole)
        return m_enabledCount.contains(itemOf(index)->getPath()) ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

Qt::ItemFlags SelectiveSyncModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractItemModel::flags(index);
    // This test wins over the others: an invalid folder stays disabled even if its path is enabled
    // as well.
    if (m_invalidCount.contains(itemOf(index)->getPath()))
        return base & ~Qt::ItemIsEnabled;
    return base | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

bool SelectiveSyncModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole)
        return QAbstractItemModel::setData(index, value, role);
    // Every value other than Checked unticks.
    if (value == QVariant(Qt::Checked))
        checkWithParents(index);
    else
        uncheckWithChildren(index);
    // Sent once both lists are final, and also when the tick moved nothing.
    emit changed();
    return true;
}

void SelectiveSyncModel::moveTo(QStringList &from, QHash<QString, int> &fromCount, QStringList &to,
                                QHash<QString, int> &toCount, const QStringList &paths, bool appendPresent)
{
    // One pass over the list it leaves, however many folders move: a large tree unticked at its
    // top moves tens of thousands.
    QSet<QString> leaving;
    for (const QString &path : paths) {
        // Removing the hash entry drops the whole count, matching the erase below of every
        // occurrence. A path the source does not hold is still appended to the target.
        if (fromCount.remove(path))
            leaving.insert(path);
    }
    if (!leaving.isEmpty()) {
        from.erase(std::remove_if(from.begin(), from.end(), [&](const QString &path) { return leaving.contains(path); }),
                   from.end());
    }
    // With the target holding a, the paths a and b give a, a, b with appendPresent and a, b
    // without.
    for (const QString &path : paths) {
        if (!appendPresent && toCount.contains(path))
            continue;
        to.append(path);
        ++toCount[path];
    }
}

void SelectiveSyncModel::checkWithParents(const QModelIndex &index)
{
    // The folder and what is below it come back, as the next refresh brings them back; a
    // subfolder stays out only when unticked afterwards. Walked without recursion: deep trees
    // must not exhaust the stack.
    QStringList up;
    QList<QModelIndex> upRows;
    // Ticking y in x/y collects y, then x. The climb ends at the top-level folder, so the root's
    // path is not added.
    for (QModelIndex current = index; current.isValid(); current = parent(current)) {
        up.append(itemOf(current)->getPath());
        upRows.append(current);
    }
    // Appended even when listed already: the dialog's change test counts entries.
    moveTo(m_disabled, m_disabledCount, m_enabled, m_enabledCount, up, true);
    QStringList below;
    QList<QModelIndex> changedRows;
    QList<QModelIndex> pending;
    for (int row = rowCount(index) - 1; row >= 0; --row)
        pending.append(this->index(row, 0, index));
    while (!pending.isEmpty()) {
        const QModelIndex current = pending.takeLast();
        const QString path = itemOf(current)->getPath();
        // Only disabled folders move. Steps in no list stay out of both, but the walk goes on
        // below them.
        if (m_disabledCount.contains(path)) {
            below.append(path);
            changedRows.append(current);
        }
        for (int row = rowCount(current) - 1; row >= 0; --row)
            pending.append(this->index(row, 0, current));
    }
    moveTo(m_disabled, m_disabledCount, m_enabled, m_enabledCount, below, false);

    // Sent after both moves, so a view that reads data in response sees the final state.
    for (const QModelIndex &row : upRows + changedRows)
        emit dataChanged(row, row, {});
}

void SelectiveSyncModel::uncheckWithChildren(const QModelIndex &index)
{
    QStringList leaving;
    QList<QModelIndex> visited;
    QList<QModelIndex> pending{index};
    // With x enabled, x/y disabled and x/y/z enabled, unticking x moves x alone: the walk stops at
    // y, and z stays enabled.
    while (!pending.isEmpty()) {
        const QModelIndex current = pending.takeLast();
        const QString path = itemOf(current)->getPath();
        // A folder switched off already keeps the state of its subfolders.
        if (m_disabledCount.contains(path))
            continue;
        // A folder in neither list (a step towards a listed one) joins neither.
        if (m_enabledCount.contains(path))
            leaving.append(path);
        visited.append(current);
        // Children in row order: pushed in reverse onto the stack.
        for (int row = rowCount(current) - 1; row >= 0; --row)
            pending.append(this->index(row, 0, current));
    }
    // Parents were popped before their children, so the disabled list receives them in that order.
    moveTo(m_enabled, m_enabledCount, m_disabled, m_disabledCount, leaving, true);
    for (const QModelIndex &row : visited)
        emit dataChanged(row, row, {});
}

SelectiveSyncItemDelegate::SelectiveSyncItemDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QRect textLayoutBounds(const QStyleOptionViewItem &option)
{
    QRect rect = option.rect;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const bool wrap = option.features & QStyleOptionViewItem::WrapText;
    // A frame margin of 3 gives 2 * (3 + 1) = 8, so a wrapped row 200 wide leaves 192 for text.
    // Without wrapping the width is made so large that the text is measured unbroken.
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    switch (option.decorationPosition) {
    case QStyleOptionViewItem::Left:
    case QStyleOptionViewItem::Right:
        rect.setWidth(wrap && option.rect.isValid() ? option.rect.width() - margin : 8388607);
        break;
    case QStyleOptionViewItem::Top:
    case QStyleOptionViewItem::Bottom:
        rect.setWidth(wrap ? option.decorationSize.width() - margin : 8388607);
        break;
    }
    return rect;
}

void SelectiveSyncItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // Changed on a copy, since the option is const; it puts the decoration after the name.
    opt.decorationPosition = QStyleOptionViewItem::Right;
    opt = setOptions(index, opt);

    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    QRect decorationRect(QPoint(0, 0), icon.actualSize(opt.decorationSize, QIcon::Normal, QIcon::Off));

    // A row without a check state reads as 0, which is Qt::Unchecked.
    const int checkValue = index.model() ? index.data(Qt::CheckStateRole).toInt() : 0;
    QRect checkRect = doCheck(opt, opt.rect, QVariant(checkValue));
    const Qt::CheckState checkState = Qt::CheckState(checkValue);

    const QString text = index.data(Qt::DisplayRole).toString();
    const QFont font = qvariant_cast<QFont>(index.data(Qt::FontRole)).resolve(opt.font);
    QRect textRect = textRectangle(nullptr, textLayoutBounds(opt), font, text);

    // The last argument asks for the size-hint layout, which keeps the text from being stretched
    // over the row.
    doLayout(opt, &checkRect, &decorationRect, &textRect, true);

    drawBackground(painter, opt, index);
    drawCheck(painter, opt, checkRect, checkState);
    if (!icon.isNull())
        icon.paint(painter, decorationRect, opt.decorationAlignment, QIcon::Normal, QIcon::Off);
    drawDisplay(painter, opt, textRect, text);
    drawFocus(painter, opt, textRect);
}
