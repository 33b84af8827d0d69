#include "widgets/trayicon/NotSyncedItemsDialog.h"

#include "components/utils/LocalizableStrings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

NotSyncedItemsDialog::NotSyncedItemsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("NotSyncedItemsDialog");
    setWindowTitle(QObject::tr(LocalizableStrings::NOT_SYNCED_TITLE));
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
    m_itemsList->setUniformRowHeights(true);
    m_itemsList->setAlternatingRowColors(true);
    m_itemsList->setSelectionMode(QAbstractItemView::NoSelection);
    m_itemsList->setFocusPolicy(Qt::NoFocus);
    m_itemsList->header()->setStretchLastSection(true);
    m_itemsList->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_itemsList->setColumnWidth(0, 200);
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
        row->setToolTip(0, item.name);
        row->setToolTip(1, item.reason);
        rows << row;
    }
    m_itemsList->addTopLevelItems(rows);
}
