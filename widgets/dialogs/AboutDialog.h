#pragma once

#include "widgets/dialogs/RaiseDialog.h"

#include <QString>

class BrandingInterface;
class QLabel;

// The application's identity from the brand: logo, name and version, build, notice, web link and
// the licensing document shipped with the application. Built once, hidden; shown on request.
class AboutDialog : public RaiseDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(const BrandingInterface *brand, QWidget *parent = nullptr);
    ~AboutDialog() override;

    QString getLicensePath() const;
    // The licensing document for an application folder: inside a bundle ("<bundle>/Contents/...")
    // its Resources folder; in the install tree ("<prefix>/bin") "<prefix>/Resources".
    static QString licensePathFor(const QString &applicationDirPath);
    // "Build nr. 1234 (5)" for a label "1234.5"; a label without "." is shown alone.
    static QString buildLine(const QString &buildLabel);

private:
    QLabel *m_logoIcon = nullptr;
    QLabel *m_nameVersionLabel = nullptr;
    QLabel *m_buildNum = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QLabel *m_licenses = nullptr;
    QLabel *m_linkWebSite = nullptr;
};
