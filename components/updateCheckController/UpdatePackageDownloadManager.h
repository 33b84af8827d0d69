#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

class QNetworkReply;
class QSaveFile;
class UpdatePackageSpoolManager;
struct UpdateCheckReceipt;

// Streams one package into its spool path. The file appears there only when every byte was
// written, their count is the announced size and the signature verifies; anything else leaves no
// file.
class UpdatePackageDownloadManager : public QObject
{
    Q_OBJECT

public:
    // The package is kept only when the receipt's signature verifies with the public key.
    UpdatePackageDownloadManager(const UpdateCheckReceipt &receipt, const UpdatePackageSpoolManager &spool,
                                 const QString &publicKey, QObject *parent = nullptr);
    ~UpdatePackageDownloadManager() override;

    // False when the download cannot begin; after true exactly one completed or canceled follows.
    bool start();
    void stop();

    const std::string &getPackagePath() const { return m_packagePath; }

signals:
    void updatePackageDownloadStarted();
    void updatePackageDownloadCompleted(bool success);
    void updatePackageDownloadCanceled();

private slots:
    void onDownloadCompleted();
    void onDataAvailable();

private:
    QNetworkAccessManager m_network;
    QNetworkReply *m_currentReply = nullptr;
    std::string m_downloadUrl;
    std::string m_packagePath;
    std::string m_signature;
    QString m_publicKey;
    std::unique_ptr<QSaveFile> m_file;
    bool m_cancelled = false;
    // -1 when the size text holds no number: then no download can be confirmed.
    long long m_announcedSize = -1;
    long long m_written = 0;
    bool m_writeFailed = false;
};
