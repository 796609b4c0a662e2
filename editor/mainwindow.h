#pragma once

#include "editorstate.h"

#include "platform/widgets/desktop.h"
#include "platform/widgets/foldertree.h"

#include <QMainWindow>
#include <memory>

namespace Ui {
class TfmMain;
}

namespace editor {

class TfmAbout;

// The editor's main window: the folder tree on the left with the three fields and the buttons
// under it, the picture preview, the two file fields and the long description on the right.
// Every click in the tree and every move of its selection loads the selected folder's
// description from disk, dropping unsaved edits; only Save, Add and Delete write.
class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the window and runs the folder load once for the desktop, before it is shown.
    explicit TfmMain(platform::Desktop &desktop,
                     const platform::FolderRoots &roots = platform::FolderRoots::standard(),
                     QWidget *parent = nullptr);
    ~TfmMain() override;

    const EditorState &state() const { return m_state; }

    // The folder load.
    void stvPathClick();
    void stvPathChange();
    // The change of any field but the picture field: the description counts as modified.
    void leTypeChange();
    void cbScreenshotEnter();
    // The picture field's change test against its entry text, then the preview.
    void cbScreenshotExit();
    void btSaveClick();
    void btAddClick();
    void btDelClick();
    void mmMainFileExitClick();
    void mmMainHelpAboutClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the folder itself when no listing comes with the call.
    void loadFolder(const std::vector<platform::FolderEntry> *listing);
    void ShowPicture();
    void SaveDescription();
    void UpdateSaveButton();
    void setMemoText(const QString &text);
    QString memoText() const;

    std::unique_ptr<Ui::TfmMain> ui;
    platform::Desktop &m_desktop;
    EditorState m_state;
    // While the load fills the two file fields: what the program sets there is no edit.
    bool m_fillingFileFields = false;
    // The picture field gave the focus to the menu bar (Alt alone) and has not had it back.
    bool m_screenshotLentToMenuBar = false;
    TfmAbout *fmAbout = nullptr;
};

} // namespace editor
