#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class BrandingInterface;
class ClientConfig;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

// Shown once when the configuration of the older client is taken over: explains that only the
// root folder is kept in sync now and offers to move the older client's watch folders into it.
class UpgradeWizard : public QDialog
{
    Q_OBJECT

public:
    UpgradeWizard(const BrandingInterface &brand, const std::vector<std::string> &watchFolders,
                  const std::string &rootFolderPath, ClientConfig &config, QWidget *parent = nullptr);
    ~UpgradeWizard() override;

    // The absolute paths of the checked folders, in list order.
    std::vector<std::string> getCheckedFolders() const;
    bool isLastPage(int page) const { return page + 1 == m_pageCount; }

public slots:
    void next();
    void itemChanged(QListWidgetItem *item);

private:
    struct Form;

    void init(const BrandingInterface &brand);
    void setupFolderList(const std::vector<std::string> &watchFolders);
    void importWatchFolders();

    std::unique_ptr<Form> m_form;
    const BrandingInterface &m_brand;
    ClientConfig &m_config;
    int m_pageCount;
    std::string m_rootFolderPath;
};
