#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// A memory figure of a running process from /proc/<pid>/status, in bytes: `field` is "VmRSS:" for
// its resident memory now or "VmHWM:" for the peak of it so far. `pid` 0 reads this process.
// -1 when the figure cannot be read.
inline qint64 processMemory(qint64 pid, QByteArrayView field)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}
