#include "widgets/trayicon/NotSyncedItemsDialog.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The tree asks its rows' heights without their columns' widths: a text that wraps would get one
// line. This delegate gives each cell its column's width first.
class WrappingDelegate : public QStyledItemDelegate
{
public:
    explicit WrappingDelegate(QTreeView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell(option);
        cell.rect = QRect(0, 0, m_view->columnWidth(index.column()), option.fontMetrics.height());
        return QStyledItemDelegate::sizeHint(cell, index);
    }

private:
    QTreeView *m_view;
};

} // namespace

NotSyncedItemsDialog::NotSyncedItemsDialog(const BrandingInterface *brand, QWidget *parent)
    : QDialog(parent)
{
    setObjectName("NotSyncedItemsDialog");
    const QString title = QObject::tr(LocalizableStrings::NOT_SYNCED_TITLE);
    setWindowTitle(brand ? brand->getAppName() + " - " + title : title);
    if (brand)
        setWindowIcon(brandPicture(brand->getAppIconPicture()));
    resize(640, 320);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QObject::tr(LocalizableStrings::NOT_SYNCED_INTRO), this);
    intro->setObjectName("m_introLabel");
    layout->addWidget(intro);
    m_itemsList = new QTreeWidget(this);
    m_itemsList->setObjectName("m_itemsList");
    m_itemsList->setColumnCount(2);
    m_itemsList->setHeaderLabels(
        {QObject::tr(LocalizableStrings::NOT_SYNCED_ITEM), QObject::tr(LocalizableStrings::NOT_SYNCED_REASON)});
    m_itemsList->setRootIsDecorated(false);
    // A reason longer than its column, as many are in German, goes on over more lines instead of
    // being cut: rows take the height their text needs.
    m_itemsList->setWordWrap(true);
    m_itemsList->setTextElideMode(Qt::ElideNone);
    m_itemsList->setUniformRowHeights(false);
    m_itemsList->setAlternatingRowColors(true);
    m_itemsList->setSelectionMode(QAbstractItemView::NoSelection);
    m_itemsList->setFocusPolicy(Qt::NoFocus);
    m_itemsList->header()->setStretchLastSection(true);
    m_itemsList->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_itemsList->setColumnWidth(0, 200);
    m_itemsList->setItemDelegate(new WrappingDelegate(m_itemsList));
    // Row heights follow the columns' widths, once per burst of resizes (a window being dragged).
    auto *relayout = new QTimer(this);
    relayout->setSingleShot(true);
    relayout->setInterval(0);
    connect(relayout, &QTimer::timeout, this, [this] {
        fitNames();
        m_itemsList->doItemsLayout();
    });
    connect(m_itemsList->header(), &QHeaderView::sectionResized, relayout, qOverload<>(&QTimer::start));
    layout->addWidget(m_itemsList);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *close = new QPushButton(QObject::tr(LocalizableStrings::NOT_SYNCED_CLOSE), this);
    close->setObjectName("m_defaultButton");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void NotSyncedItemsDialog::setItems(const std::vector<NotSyncedItem> &items)
{
    m_itemsList->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(int(items.size()));
    for (const NotSyncedItem &item : items) {
        auto *row = new QTreeWidgetItem({item.name, item.reason});
        row->setData(0, Qt::UserRole, item.name);
        row->setToolTip(0, item.name);
        row->setToolTip(1, item.reason);
        rows << row;
    }
    m_itemsList->addTopLevelItems(rows);
    fitNames();
}

void NotSyncedItemsDialog::fitNames()
{
    // The text of a cell has the style's focus margin and one pixel on either side.
    const int margin = m_itemsList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_itemsList) + 1;
    const int width = m_itemsList->columnWidth(0) - 2 * margin;
    const QFontMetrics metrics(m_itemsList->font());
    for (int index = 0; index < m_itemsList->topLevelItemCount(); ++index) {
        QTreeWidgetItem *row = m_itemsList->topLevelItem(index);
        row->setText(0, metrics.elidedText(row->data(0, Qt::UserRole).toString(), Qt::ElideMiddle, width));
    }
}
