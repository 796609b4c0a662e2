#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QPushButton;
class QWidget;

namespace platform {

class FolderTree;
struct FolderRoots;

// The prompt above a folder tree, OK and Cancel. OK confirms only a folder that exists on disk.
class FolderDialog : public QDialog
{
    Q_OBJECT
public:
    FolderDialog(QWidget *owner, const QString &prompt, const FolderRoots &roots);

    // The selected folder without a trailing "/" (except "/"), or nothing for an item without
    // a folder on disk.
    std::optional<QString> chosenFolder() const;

public slots:
    void accept() override;

private:
    FolderTree *m_tree = nullptr;
    QPushButton *m_ok = nullptr;
};

// The modal folder chooser: the chosen folder, or nothing on Cancel.
std::optional<QString> runFolderDialog(QWidget *owner, const QString &prompt);

} // namespace platform
