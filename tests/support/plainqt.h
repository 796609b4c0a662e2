#pragma once

#include "platform/picture/picture.h"

#include <QComboBox>
#include <QDir>
#include <QStringList>

namespace testsupport {

// The editor's folder load done plainly with Qt, the peer that the timing test and the folder
// benchmark compare the load with: one listing of the folder, its files and its pictures into two
// editable combo boxes.
inline void plainFolderLoad(const QString &folder, QComboBox &files, QComboBox &pictures)
{
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QStringList pictureNames;
    for (const QString &name : names) {
        if (platform::IsPictureFile(name))
            pictureNames.append(name);
    }
    files.addItems(names);
    pictures.addItems(pictureNames);
}

} // namespace testsupport
