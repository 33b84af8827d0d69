#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <vector>

// The name the kernel keeps for the process ("comm"); empty once it is gone or a zombie.
inline QString processName(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const int open = text.indexOf('(');
    const int close = text.lastIndexOf(')');
    if (open < 0 || close < open || text.mid(close + 2, 1) == "Z")
        return {};
    return QString::fromUtf8(text.mid(open + 1, close - open - 1));
}

// The web login's browser window program (syncclient-weblogin) and the browser's helper processes
// (QtWebEngineProcess) below the given process, children of children included, read from /proc.
inline std::vector<pid_t> webEngineProcesses(pid_t root = getpid())
{
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, QString> nameOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ..."; the name may hold blanks and brackets.
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        nameOf[pid] = QString::fromUtf8(text.mid(open + 1, close - open - 1));
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1)
            parentOf[pid] = pid_t(rest[1].toInt());
    }
    std::vector<pid_t> found;
    for (const auto &entry : parentOf) {
        const QString &name = nameOf[entry.first];
        if (!name.startsWith(QLatin1String("QtWebEngineProc")) && !name.startsWith(QLatin1String("syncclient-webl")))
            continue;
        for (pid_t parent = entry.second; parent > 1; parent = parentOf.count(parent) ? parentOf[parent] : 0) {
            if (parent == root) {
                found.push_back(entry.first);
                break;
            }
        }
    }
    return found;
}
