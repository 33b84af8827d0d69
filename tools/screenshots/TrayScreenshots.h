#pragma once

#include <QString>

class BrandingInterface;
class ClientConfig;

// The tray panel with one row of each kind (virus detected, validating, updated with a thumbnail
// from a test server started for it, in transfer at 40 %) and a quota bar, and the about box.
bool saveTrayScreenshots(const BrandingInterface *brand, ClientConfig &config, const QString &folder);
