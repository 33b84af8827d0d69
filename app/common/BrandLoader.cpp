#include "app/common/BrandLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPluginLoader>

BrandingInterface *retrieveBrand(const QString &folderName)
{
    QDir folder(QCoreApplication::applicationDirPath());
    // A missing step leaves the folder where it was.
    folder.cdUp();
    folder.cd(QStringLiteral("PlugIns"));
    folder.cd(folderName);
    return loadBrand(folder.absolutePath());
}

BrandingInterface *loadBrand(const QString &folderPath)
{
    const QDir folder(folderPath);
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // The loader is dropped without unloading: the brand object must stay valid.
        QPluginLoader loader(file.absoluteFilePath());
        QObject *root = loader.instance();
        if (!root)
            continue;
        if (auto *brand = qobject_cast<BrandingInterface *>(root))
            return brand;
    }
    return nullptr;
}
