/*
 * Wraps Qt's folder chooser, turning the empty path Qt returns on cancel into no result.
 */
#include "folderdialog.h"

#include <QFileDialog>

namespace platform {

std::optional<QString> runFolderDialog(QWidget *owner, const QString &prompt)
{
    const QString folder = QFileDialog::getExistingDirectory(owner, prompt);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace platform
