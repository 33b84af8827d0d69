/*
 * Builds the controller for the login view, which keeps it for its whole life and drives it
 * through the WebViewController interface alone.
 */
#include "widgets/login/webview/WebViewControllerFactory.h"

#include "app/common/BrandingInterface.h"
#include "widgets/login/webview/MobileConnectWebViewController.h"
#include "widgets/login/webview/OAuth2WebViewController.h"

std::unique_ptr<WebViewController> WebViewControllerFactory::getWebViewController(LoginWebView *view,
                                                                                  const BrandingInterface *brand,
                                                                                  ClientConfig &config)
{
    // The pointer is tested before the switch is read; OAuth2 is the default.
    if (brand && brand->isMobileConnectEnabled())
        return std::make_unique<MobileConnectWebViewController>(view, brand, config);
    return std::make_unique<OAuth2WebViewController>(view, brand, config);
}
