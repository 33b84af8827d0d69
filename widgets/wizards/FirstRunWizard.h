#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BrandingInterface;
class ClientConfig;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeView;
class RootFolderManagerInterface;

namespace Sync {
class LocalScannerInterface;
}

// Shown after the first login of an account on this computer: a welcome page, the choice and
// creation of the root folder, and, for an empty new root folder, the choice of the server
// folders to keep here. Only Next ends it.
class FirstRunWizard : public QDialog
{
    Q_OBJECT

public:
    // Asks for a folder: (caption, start folder) -> the chosen folder, empty when cancelled.
    using FolderChooser = std::function<QString(const QString &, const QString &)>;

    // The server folders are relative to the root folder ("./..." paths, as the login lists them).
    FirstRunWizard(const BrandingInterface *brand, ClientConfig &config, const std::string &defaultRootFolderPath,
                   std::vector<std::string> serverFolders, RootFolderManagerInterface &rootFolderManager,
                   std::unique_ptr<Sync::LocalScannerInterface> localScanner, QWidget *parent = nullptr);
    ~FirstRunWizard() override;

    // Empty unless a root folder was created.
    std::string getRootFolderPath() const { return m_rootFolderPath; }
    // The folders chosen on the last page, else the root folder and every folder already in it.
    std::vector<std::string> getSelectedFolders() const { return m_selectedFolders; }

    // Replaces the system's folder chooser of the Browse button.
    void setFolderChooser(FolderChooser chooser);

public slots:
    void next();
    // Neither Escape nor the window's close request leave the wizard.
    void reject() override;

private:
    struct Form;

    bool createRootFolderPath(const std::string &path);
    bool setupSelectiveSyncPage(const std::vector<std::string> &serverFolders, const std::string &rootFolderPath);
    void fitPages();
    void saveSelectedFolders();
    void showErrorMessage(const QString &text);
    void checkRootFolder(const QString &chosen);
    void browse();
    QString text(const char *source) const;

    std::unique_ptr<Form> m_form;
    const BrandingInterface *m_brand;
    ClientConfig &m_config;
    std::string m_rootFolderPath;
    std::vector<std::string> m_serverFolders;
    RootFolderManagerInterface &m_rootFolderManager;
    std::vector<std::string> m_selectedFolders;
    std::unique_ptr<Sync::LocalScannerInterface> m_localScanner;
    FolderChooser m_folderChooser;
};
