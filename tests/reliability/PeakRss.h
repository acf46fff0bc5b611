#pragma once

#include <QFile>

namespace velkarin::test {

// The process's peak resident memory so far (VmHWM), in MB; -1 if unknown.
inline qint64 peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

} // namespace velkarin::test
