#pragma once

#include "common/orvium/codec/OVUserProfile.h"

#include <QObject>
#include <QString>

#include <memory>

class BrandingInterface;
class ClientConfig;
class ProfileFieldsHelper;

// Decides what a profile fetched from the server means for the user: the terms of use still to
// accept, or the state of the e-mail address, told once per change (a missing one every time).
class ProfileHandler : public QObject
{
    Q_OBJECT

public:
    ProfileHandler(const BrandingInterface *brand, ClientConfig &config,
                   std::unique_ptr<ProfileFieldsHelper> profileFieldsHelper);
    ~ProfileHandler() override;

    // Forgets the e-mail state told last, so that a new user starts with none.
    void clearInfo();

public slots:
    void profileChanged(const Corvane::OVUserProfile &profile);

signals:
    void emailValid(const QString &emailAddress);
    void emailPendingValidation(const QString &emailAddress);
    void emailNotYetValidated(const QString &emailAddress);
    void emailMissing();
    void termsNotAccepted();

private:
    const BrandingInterface *m_brand;
    ClientConfig &m_config;
    Corvane::UserEmailInfo m_emailInfo;
    std::unique_ptr<ProfileFieldsHelper> m_profileFieldsHelper;
};
