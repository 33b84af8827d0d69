#pragma once

#include "widgets/trayicon/TrayNotifyableInterface.h"

#include <QDialog>

#include <vector>

class BrandingInterface;
class QTreeWidget;

// The items the last refresh did not sync, each with its reason: the panel's "items not synced"
// link opens it.
class NotSyncedItemsDialog : public QDialog
{
    Q_OBJECT

public:
    // The title and icon are the brand's, as on the application's other windows.
    explicit NotSyncedItemsDialog(const BrandingInterface *brand = nullptr, QWidget *parent = nullptr);

    void setItems(const std::vector<NotSyncedItem> &items);

private:
    // A name longer than its column shows its start and its end around an ellipsis; the whole
    // name is in its tool tip.
    void fitNames();

    QTreeWidget *m_itemsList = nullptr;
};
