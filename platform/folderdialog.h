#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace platform {

// The modal folder chooser: the prompt above a folder tree, OK and Cancel. Only a real folder
// can be confirmed; the path comes back without a trailing "/" except for "/".
std::optional<QString> runFolderDialog(QWidget *owner, const QString &prompt);

} // namespace platform
