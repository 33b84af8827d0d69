#pragma once

#include "widgets/trayicon/TrayNotifyableInterface.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

// The items the last refresh did not sync, each with its reason: the panel's "items not synced"
// link opens it.
class NotSyncedItemsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NotSyncedItemsDialog(QWidget *parent = nullptr);

    void setItems(const std::vector<NotSyncedItem> &items);

private:
    QTreeWidget *m_itemsList = nullptr;
};
