/*
 * Gathers the log files of one folder into a zip and uploads it in a single blocking call. A
 * header with user and device details is first written into that folder, so it travels inside the
 * archive. Failures go to the log and come back only as false.
 */
#include "widgets/sendLog/LogSender.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "core/coreFactory/CoreFactory.h"

#include <easylogging++.h>

#include <JlCompress.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

const QString kSummaryFile = QStringLiteral("summary.txt");
const QString kArchiveFile = QStringLiteral("logs.zip");

} // namespace

LogSender::LogSender(ClientConfig &config, std::string logsFolder)
    : m_config(config)
    , m_logsFolder(std::move(logsFolder))
{
}

std::string LogSender::createLogHeader() const
{
    return "******************** LOG HEADER ******************\r\n"
           "username: " + m_config.getUsername() + "\r\n"
           "userId: " + m_config.getUserId() + "\r\n"
           "syncURL:\t" + m_config.getSyncURL() + "\r\n"
           "userAgent:\t" + m_config.getUserAgent() + "\r\n"
           "devID:\t" + m_config.getDevID() + "\r\n"
           "************** ENDING LOG HEADER *****************\r\n";
}

bool LogSender::sendLog()
{
    const QString folder = QString::fromStdString(m_logsFolder);
    // A failure to write this file is logged but does not stop the upload.
    const QString summaryPath = folder + "/" + kSummaryFile;
    QFile summary(summaryPath);
    // Truncated: a longer summary left from an earlier run must not keep stale lines.
    if (summary.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        QTextStream stream(&summary);
        stream << QString::fromStdString(createLogHeader());
        stream.flush();
        summary.close();
    } else {
        LOG(ERROR) << "Could not create log summary file";
    }

    bool result = false;
    // The archive lies beside the logs folder, not in it, so it cannot become part of its own
    // content.
    const QString archivePath = folder + "/../" + kArchiveFile;
    if (QDir(folder).entryList(QDir::Files).isEmpty()) {
        LOG(ERROR) << "No log files found...";
    } else if (!JlCompress::compressDir(archivePath, folder, true)) {
        LOG(ERROR) << "Error creating zip archive";
        // A failed run may leave a partial archive behind.
        QFile::remove(archivePath);
    } else {
        {
            // The inner block destroys the request manager and then the factory before the archive
            // is deleted, so neither is still alive when its file goes.
            KVX::CoreFactory factory(m_config);
            std::unique_ptr<Corvane::OVMediaRequestManager> requests = factory.getMediaRequestManager();
            const Corvane::OVRequestStatus status = requests->sendLog(archivePath.toStdString());
            result = status == Corvane::Success;
            if (!result)
                LOG(ERROR) << "Send log failed with code " << int(status);
        }
        QFile::remove(archivePath);
    }
    QFile::remove(summaryPath);
    return result;
}
