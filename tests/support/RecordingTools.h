#pragma once

#include "components/utils/PlatformToolTable.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

// Fake tools for the tool table: each one is a shell script that appends "<tool> <arguments>" to
// one shared log, runs an optional shell snippet and exits with the code given. The table gets its
// built-in tools back when this goes.
class RecordingTools
{
public:
    RecordingTools() = default;
    ~RecordingTools()
    {
        for (const auto &entry : m_names)
            PlatformToolTable::setProgram(entry.first, QString());
    }
    RecordingTools(const RecordingTools &) = delete;
    RecordingTools &operator=(const RecordingTools &) = delete;

    // "hdiutil", "open", "umount", "pluginkit".
    void fake(PlatformToolTable::Tool tool, int exitCode = 0, const QString &snippet = QString())
    {
        const QString name = QFileInfo(PlatformToolTable::toolPath(tool)).fileName();
        const QString path = m_folder.path() + "/" + name;
        QFile script(path);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"%1 $*\" >> \"%2\"\n"
                                    "%3\n"
                                    "exit %4\n")
                         .arg(name, logPath(), snippet, QString::number(exitCode))
                         .toUtf8());
        script.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        PlatformToolTable::setProgram(tool, path);
        m_names[tool] = name;
    }

    QString logPath() const { return m_folder.path() + "/tools.log"; }
    // One line per call, in the order the tools ran.
    QStringList calls() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_folder;
    std::map<PlatformToolTable::Tool, QString> m_names;
};
