#pragma once

#include <QObject>

#include <string>

class BrandingInterface;
class ClientConfig;
class LoginWebView;

// One login protocol behind the web login view: which page to load, which page changes carry the
// answer, and how the answer becomes credentials for the view's online login.
class WebViewController : public QObject
{
    Q_OBJECT

public:
    WebViewController(LoginWebView *view, const BrandingInterface *brand, ClientConfig &config)
        : m_view(view)
        , m_brand(brand)
        , m_config(config)
    {
    }

    virtual void connectToPage() = 0;
    virtual void navigateToLoginUrl() = 0;
    virtual void parseAuthResponse(const std::string &response) = 0;

protected:
    LoginWebView *m_view = nullptr;
    const BrandingInterface *m_brand = nullptr;
    ClientConfig &m_config;
};
