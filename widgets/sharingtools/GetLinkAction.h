#pragma once

#include "widgets/sharingtools/GetLinkActionInterface.h"

// Stand-in for the three get-link actions: it keeps the item and which action it stands for,
// logs that the window is not built yet and counts the calls. The link request and its windows
// come with the real actions behind the same interface.
class GetLinkAction : public GetLinkActionInterface
{
    Q_OBJECT

public:
    enum Kind { FileLink, FolderLink, SecureFolderLink };

    GetLinkAction(const QString &path, Kind kind, QObject *parent = nullptr);

    void execute() override;
    void closeWidgets() override;

    const QString &path() const { return m_path; }
    Kind kind() const { return m_kind; }
    int executeCount() const { return m_executed; }
    int closeCount() const { return m_closed; }

private:
    QString m_path;
    Kind m_kind;
    int m_executed = 0;
    int m_closed = 0;
};
