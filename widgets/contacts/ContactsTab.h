#pragma once

#include <QWidget>

class BrandingInterface;
class ClientConfig;
class QCheckBox;
class QLabel;
class RefreshState;

// The contacts page of the settings window.
class ContactsTabInterface : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setup() = 0;

signals:
    void refreshCancelRequest();
    void refreshRequest();
};

// Turns the address-book sync on or off; refused during a refresh unless the user cancels it.
class ContactsTab : public ContactsTabInterface
{
    Q_OBJECT

public:
    ContactsTab(const BrandingInterface *brand, const RefreshState &refreshState, ClientConfig &config,
                QWidget *parent = nullptr);
    ~ContactsTab() override;

    void setup() override;
    bool allowIfRefresh();
    bool isContactSyncAvailable() const;

public slots:
    void enableContacts(bool enable);

private:
    QLabel *m_contactAppUnavailableLabel;
    QCheckBox *m_enableContactsCheckBox;
    QLabel *m_contactsDescriptionLabel;
    QWidget *m_outlookSetupWidget;
    const BrandingInterface *m_brand;
    const RefreshState &m_refreshState;
    ClientConfig &m_config;
};
