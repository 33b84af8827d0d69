#pragma once

#include "common/orvium/codec/OVUserProfile.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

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

    // Forgets the e-mail state told last, so that a new user starts with none; a check still
    // running for the previous user tells nothing.
    void clearInfo();
    // True while the server is asked whether the address may be changed.
    bool isBusy() const { return m_checking; }

public slots:
    // Names and terms at once; the e-mail state once the server has told whether the address is
    // the user's to change, asked on a pool thread: a slow server must not freeze the interface.
    // A profile that comes meanwhile is judged with that answer instead.
    void profileChanged(const Corvane::OVUserProfile &profile);

signals:
    void emailValid(const QString &emailAddress);
    void emailPendingValidation(const QString &emailAddress);
    void emailNotYetValidated(const QString &emailAddress);
    void emailMissing();
    void termsNotAccepted();

private:
    void startEmailCheck();
    void tellEmailState(const Corvane::OVUserProfile &profile);

    const BrandingInterface *m_brand;
    ClientConfig &m_config;
    Corvane::UserEmailInfo m_emailInfo;
    // Shared with the pool task, which may outlive the handler (not the application).
    std::shared_ptr<ProfileFieldsHelper> m_profileFieldsHelper;
    bool m_checking = false;
    // The last profile that came while a check ran.
    std::optional<Corvane::OVUserProfile> m_waiting;
    // Counts the users: an answer for a previous one is not told.
    int m_generation = 0;
};
