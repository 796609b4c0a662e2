#pragma once

#include <QFile>
#include <QString>

// A file that opens but cannot be read: this process's own memory from address 0, which Linux
// refuses with an I/O error. Tests that need a failing read link to it, after checking that the
// system behaves so (some sandboxes hide /proc).
inline const QString kUnreadableFile = QStringLiteral("/proc/self/mem");

inline bool unreadableFileFailsToRead()
{
    QFile file(kUnreadableFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char byte = 0;
    return file.read(&byte, 1) < 0;
}
