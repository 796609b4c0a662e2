#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// Whether a running process has the signal in one of the masks its status shows: "SigCgt" for a
// signal it handles, "SigIgn" for one it ignores. False when the process cannot be looked at.
inline bool signalInMask(qint64 pid, const char *mask, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray prefix = QByteArray(mask) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const qulonglong bits = line.mid(prefix.size()).trimmed().toULongLong(&ok, 16);
            return ok && (bits & (1ull << (signal - 1))) != 0;
        }
    }
    return false;
}

} // namespace testsupport
