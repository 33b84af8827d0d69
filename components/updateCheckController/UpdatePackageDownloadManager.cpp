/*
 * Downloads one update package to its spool path and keeps it only if it proves complete and
 * correctly signed. start() checks the preconditions, clears earlier files and sends the request;
 * onDataAvailable() then writes the body piece by piece into a QSaveFile. onDownloadCompleted()
 * judges the result, stores or removes the file and emits the closing signal. m_currentReply is
 * non-null while a transfer runs, and m_cancelled decides whether that signal is canceled or
 * completed.
 */
#include "components/updateCheckController/UpdatePackageDownloadManager.h"

#include "common/utils/Obfuscator.h"
#include "components/updateCheckController/UpdateCheckReceipt.h"
#include "components/updateCheckController/UpdatePackageSpoolManager.h"
#include "components/upgradeManager/UpdatePackageSignature.h"

#include "qt/http/QNetworkHttpRequestManager.h"

#include <easylogging++.h>

#include <chrono>

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

UpdatePackageDownloadManager::UpdatePackageDownloadManager(const UpdateCheckReceipt &receipt,
                                                           const UpdatePackageSpoolManager &spool,
                                                           const QString &publicKey, QObject *parent)
    : QObject(parent)
    , m_downloadUrl(receipt.portalUrl + receipt.downloadPath)
    , m_packagePath(spool.getPackagePath())
    , m_signature(receipt.signature)
    , m_publicKey(publicKey)
{
    // The count of written bytes starts at 0 and only grows, so it can never equal -1 and such a
    // download cannot succeed.
    if (!UpdatePackageSpoolManager::announcedSize(receipt.size, &m_announcedSize))
        m_announcedSize = -1;
}

UpdatePackageDownloadManager::~UpdatePackageDownloadManager()
{
    if (m_currentReply) {
        // abort() emits finished at once. Without disconnecting first, onDownloadCompleted() would
        // run and emit signals in the middle of destruction.
        m_currentReply->disconnect(this);
        m_currentReply->abort();
        m_currentReply->deleteLater();
    }
}

bool UpdatePackageDownloadManager::start()
{
    if (m_downloadUrl.empty()) {
        LOG(ERROR) << "Can't start download for upgrade package: request url is missing";
        return false;
    }
    if (m_packagePath.empty()) {
        LOG(ERROR) << "Can't start download for upgrade package: download path is missing";
        return false;
    }
    // Code from the network: only over https (loopback aside, for tests), and only when signed.
    if (!UpdatePackageSignature::isAcceptedDownloadUrl(QString::fromStdString(m_downloadUrl))) {
        LOG(ERROR) << "Can't start download for upgrade package: not an https address: " << m_downloadUrl;
        return false;
    }
    if (m_signature.empty()) {
        LOG(ERROR) << "Can't start download for upgrade package: the update answer carries no signature";
        return false;
    }
    const QString path = QString::fromUtf8(m_packagePath.c_str());
    // The old package and its signature file go before the transfer starts, so an interrupted
    // download cannot leave an earlier package to be found at this path.
    if (QFile::exists(path))
        QFile::remove(path);
    QFile::remove(UpdatePackageSignature::signaturePathOf(path));
    // QSaveFile writes to a temporary file and moves it to the target path on commit(), so a
    // half-written package does not appear under the final name.
    m_file = std::make_unique<QSaveFile>(path);
    m_written = 0;
    m_writeFailed = false;
    if (!m_file->open(QIODevice::WriteOnly)) {
        LOG(ERROR) << "Can't open upgrade download destination file for writing";
        m_file.reset();
        return false;
    }

    QNetworkRequest request(QUrl(QString::fromStdString(m_downloadUrl), QUrl::TolerantMode));
    // The request layer's limit on silence: a stalled download ends instead of holding every later
    // check back.
    request.setTransferTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       Corvane::QNetworkHttpRequestManager::watchdogLimits().idle)
                                       .count()));
    LOG(INFO) << "Starting upgrade package download from " << m_downloadUrl << " with local spool folder "
              << Obfuscator::filePath(m_packagePath);
    m_currentReply = m_network.get(request);
    // Limits what Qt holds in memory to 16384 bytes. The transfer waits once this buffer is full,
    // so onDataAvailable() has to keep emptying it.
    m_currentReply->setReadBufferSize(16384);
    connect(m_currentReply, &QNetworkReply::finished, this, &UpdatePackageDownloadManager::onDownloadCompleted);
    connect(m_currentReply, &QNetworkReply::readyRead, this, &UpdatePackageDownloadManager::onDataAvailable);
    emit updatePackageDownloadStarted();
    return true;
}

void UpdatePackageDownloadManager::stop()
{
    if (!m_currentReply)
        return;
    LOG(INFO) << "Stopping upgrade package download";
    // Has to be set before abort(), which emits finished immediately: onDownloadCompleted() reads
    // the flag during that call.
    m_cancelled = true;
    m_currentReply->abort();
}

void UpdatePackageDownloadManager::onDataAvailable()
{
    if (!m_file || !m_currentReply)
        return;
    // Read even after a write has failed, because an unread buffer would stall the transfer and
    // hold back its finished signal. Those bytes are then dropped.
    const QByteArray bytes = m_currentReply->readAll();
    if (m_writeFailed || bytes.isEmpty())
        return;
    if (m_file->write(bytes) != bytes.size())
        m_writeFailed = true;
    m_written += bytes.size();
}

void UpdatePackageDownloadManager::onDownloadCompleted()
{
    // The member stays set until the final onDataAvailable() call below has run, since that method
    // does nothing without a current reply.
    QNetworkReply *reply = m_currentReply;
    if (!reply)
        return;
    // What the last readyRead did not hand over yet.
    onDataAvailable();
    const int code = int(reply->error());
    if (code != 0 && m_cancelled)
        LOG(INFO) << "Upgrade package download request has been canceled by user";
    else if (code != 0)
        LOG(ERROR) << "Upgrade package download request failed";
    else
        LOG(INFO) << "Upgrade package download request completed successfully";

    // The flag is tested as well as the error code, so a download that was stopped just as it
    // finished does not count as a success.
    bool success = code == 0 && !m_cancelled;
    // With an announced size of 1048576, a body that ends without a network error after 1048000
    // bytes is still refused.
    if (success && (m_writeFailed || m_written != m_announcedSize)) {
        // A short write, a cut body or another size than announced is no package to install.
        LOG(ERROR) << "Upgrade package download incomplete: " << m_written << " bytes received, "
                   << m_announcedSize << " announced" << (m_writeFailed ? ", writing failed" : "");
        success = false;
    }
    if (m_file) {
        // The order matters: commit() puts the file at its path, and verify() reads it from there.
        // If the signature check or the writing of the signature file fails, the cleanup below
        // removes the committed file again.
        if (success && !m_file->commit()) {
            LOG(ERROR) << "Upgrade package download: storing the file failed: " << m_file->errorString().toStdString();
            success = false;
        } else if (success
                   && (!UpdatePackageSignature::verify(QString::fromUtf8(m_packagePath.c_str()),
                                                       QByteArray::fromStdString(m_signature), m_publicKey)
                       || !UpdatePackageSignature::writeBeside(QString::fromUtf8(m_packagePath.c_str()),
                                                               QByteArray::fromStdString(m_signature)))) {
            success = false;
        } else if (!success) {
            // After cancelWriting(), commit() discards the temporary file instead of moving it to
            // the package path.
            m_file->cancelWriting();
            m_file->commit();
        }
    }
    if (!success) {
        // No partial or earlier file may remain to be taken for a package.
        QFile leftover(QString::fromUtf8(m_packagePath.c_str()));
        if (leftover.exists() && !leftover.remove())
            LOG(WARNING) << "remove failed: " << leftover.errorString().toStdString();
        QFile::remove(UpdatePackageSignature::signaturePathOf(leftover.fileName()));
    }
    // Released, and the reply cleared, before any signal goes out, so that a slot finds no
    // transfer in progress.
    m_file.reset();
    reply->deleteLater();
    m_currentReply = nullptr;

    if (m_cancelled) {
        // Reset so that a later start() on the same object is not taken for a cancelled one.
        m_cancelled = false;
        emit updatePackageDownloadCanceled();
    } else {
        emit updatePackageDownloadCompleted(success);
    }
}
