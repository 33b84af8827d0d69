/*
 * Declares the one static function through which the login view gets its controller; the returned
 * unique_ptr makes the caller its owner.
 */
#pragma once

#include "widgets/login/webview/WebViewController.h"

#include <memory>

// The brand's mobile-connect switch chooses the protocol.
class WebViewControllerFactory
{
public:
    static std::unique_ptr<WebViewController> getWebViewController(LoginWebView *view,
                                                                   const BrandingInterface *brand,
                                                                   ClientConfig &config);
};
