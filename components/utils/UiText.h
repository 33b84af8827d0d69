#pragma once

#include <QPixmap>
#include <QString>

#include <string>

class BrandingInterface;

// A user-visible text: translated in the QObject context, then "{APPNAME}" and "{CLOUDSERVICE}"
// replaced by the brand's names and "{SERVER_URL}" by the given server URL.
QString uiText(const char *source, const BrandingInterface *brand, const std::string &serverUrl = std::string());

// The informative text of the question that offers a downloaded update: the offered version beside
// the one that runs, then whether to upgrade now.
QString updateQuestionText(const BrandingInterface *brand, const QString &offeredVersion);

// The brand's picture at the path it gives; a null picture for an empty path or a missing file.
QPixmap brandPicture(const QString &path);
