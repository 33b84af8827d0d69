#pragma once

#include <QDialog>
#include <QStringList>

#include <string>
#include <vector>

class BrandingInterface;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTreeView;
class QVBoxLayout;
class RefreshState;
class SelectiveSyncModel;

// The window in which the user ticks the cloud folders to sync to this computer. OK is enabled
// only while the choice differs from what setup gave; OK waits for a running refresh to end.
class SelectiveSyncDialog : public QDialog
{
    Q_OBJECT

public:
    SelectiveSyncDialog(const BrandingInterface *brand, const RefreshState &refreshState, QWidget *parent = nullptr);
    ~SelectiveSyncDialog() override;

    void setup(const std::string &rootPath, const std::vector<std::string> &enabled,
               const std::vector<std::string> &disabled, const std::vector<std::string> &invalid);
    std::vector<std::string> getEnabledDirList() const;
    std::vector<std::string> getDisabledDirList() const;
    std::vector<std::string> getInvalidDirList() const;
    void enableOkButton(bool enable);
    void translateUI();

public slots:
    void changed();
    void applyChanges();

signals:
    void syncFoldersChanged();
    void refreshCancelRequest();

private:
    struct Form
    {
        QVBoxLayout *verticalLayout;
        QLabel *m_descriptionLabel;
        QTreeView *m_foldersTreeView;
        QDialogButtonBox *m_buttonBox;
    };
    bool allowIfRefresh();
    SelectiveSyncModel *model() const;

    Form *m_form;
    QStringList m_disabled;
    QStringList m_enabled;
    QStringList m_invalid;
    QStringList m_disabledGiven;
    QStringList m_enabledGiven;
    QStringList m_invalidGiven;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    const BrandingInterface *m_brand;
    const RefreshState &m_refreshState;
    // The model of the current set-up; the view does not own it.
    SelectiveSyncModel *m_model = nullptr;
};
