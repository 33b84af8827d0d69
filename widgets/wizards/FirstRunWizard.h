#pragma once

#include <QDialog>

#include <string>
#include <vector>

class BrandingInterface;
class ClientConfig;
class QLabel;
class QLineEdit;
class RootFolderManagerInterface;

// The first run of a new account in its simplest form: the user confirms or changes where the
// root folder goes, and it is created there; every remote folder is selected. The pages of the
// full wizard (welcome, folder selection, finish) come with it.
class FirstRunWizard : public QDialog
{
    Q_OBJECT

public:
    FirstRunWizard(const BrandingInterface *brand, ClientConfig &config, const std::string &defaultRootFolderPath,
                   std::vector<std::string> remoteFolders, RootFolderManagerInterface &rootFolderManager,
                   QWidget *parent = nullptr);

    // Empty unless the wizard was finished with a root folder.
    std::string getRootFolderPath() const { return m_rootFolderPath; }
    std::vector<std::string> getSelectedFolders() const { return m_remoteFolders; }

private:
    void finish();

    RootFolderManagerInterface &m_rootFolderManager;
    std::vector<std::string> m_remoteFolders;
    std::string m_rootFolderPath;
    QLineEdit *m_path = nullptr;
    QLabel *m_error = nullptr;
};
