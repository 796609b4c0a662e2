/*
 * Builds the modal folder chooser: a wrapped prompt, a FolderTree filled from the standard roots,
 * and OK and Cancel buttons. OK is enabled only while the tree's selection is a folder, and it is
 * updated on each folderChanged signal. accept() checks again that the path is a directory on disk
 * before it closes the dialog. runFolderDialog runs the dialog and, on acceptance, reads the path
 * back through chosenFolder.
 */
#include "platform/widgets/folderdialog.h"

#include "platform/widgets/foldertree.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {

constexpr int kDialogWidth = 320;
constexpr int kDialogHeight = 360;

} // namespace

FolderDialog::FolderDialog(QWidget *owner, const QString &prompt, const FolderRoots &roots)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("folderDialog"));
    setWindowTitle(QStringLiteral("Обзор папок"));
    resize(kDialogWidth, kDialogHeight);

    auto *layout = new QVBoxLayout(this);
    auto *promptLabel = new QLabel(prompt, this);
    promptLabel->setObjectName(QStringLiteral("prompt"));
    promptLabel->setWordWrap(true);
    layout->addWidget(promptLabel);

    m_tree = new FolderTree(this);
    m_tree->setObjectName(QStringLiteral("folders"));
    layout->addWidget(m_tree, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK follows each selection change, so the button cannot confirm an item that has no folder.
    connect(m_tree, &FolderTree::folderChanged, this,
            [this] { m_ok->setEnabled(m_tree->selectedIsFolder()); });

    // The tree is filled only after the connection is made, so any folderChanged signal it emits
    // already reaches OK.
    m_tree->createRoot(roots);
    m_tree->setFocus();
}

std::optional<QString> FolderDialog::chosenFolder() const
{
    if (!m_tree->selectedIsFolder())
        return std::nullopt;
    // cleanPath keeps "/" for the root and drops every other trailing "/".
    return QDir::cleanPath(m_tree->selectedPath());
}

void FolderDialog::accept()
{
    // A non-folder item, or a folder removed from disk since it was selected, leaves the dialog
    // open instead of closing it.
    if (m_tree->selectedIsFolder() && QFileInfo(m_tree->selectedPath()).isDir())
        QDialog::accept();
}

std::optional<QString> runFolderDialog(QWidget *owner, const QString &prompt)
{
    FolderDialog dialog(owner, prompt, FolderRoots::standard());
    // Any result other than acceptance, including Esc or closing the window, answers nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenFolder();
}

} // namespace platform
