#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A small stand-in for a program that the tray starts: a shell script that appends its arguments
// to "<name>.log" beside it, waits `<PREFIX>_DELAY` seconds, and exits with `<PREFIX>_EXIT`
// (both read from the environment when it runs; 0 by default). A negative exit code makes it kill
// itself with that signal.
class FakeProgram
{
public:
    FakeProgram(const QTemporaryDir &folder, const QString &name, const QString &prefix)
        : m_path(folder.path() + "/" + name)
    {
        QFile script(m_path);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$*\" >> \"$0.log\"\n"
                                    "sleep \"${%1_DELAY:-0}\"\n"
                                    "code=\"${%1_EXIT:-0}\"\n"
                                    "case \"$code\" in -*) kill \"$code\" $$; sleep 5 ;; esac\n"
                                    "exit \"$code\"\n")
                         .arg(prefix)
                         .toUtf8());
        script.close();
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    const QString &path() const { return m_path; }
    // One line per run, with the arguments it was given.
    QStringList runs() const
    {
        QFile log(m_path + ".log");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString m_path;
};
