#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace platform {

enum class MessageIcon
{
    None,
    Error,
    Warning,
    Information
};
enum class MessageButtons
{
    Ok,
    OkCancel
};
enum class MessageResult
{
    Ok,
    Cancel
};

// Everything the windows ask of the desktop that a test must answer instead of a person:
// modal message boxes, the folder chooser and opening things with the desktop's handlers.
// Windows receive it in their constructor; tests pass a fake (tests/support/fakedesktop.h).
class Desktop
{
public:
    virtual ~Desktop() = default;

    // A modal box; Esc and closing the box answer Cancel.
    virtual MessageResult messageBox(QWidget *owner, const QString &caption, const QString &text,
                                     MessageIcon icon, MessageButtons buttons) = 0;

    // The folder dialog: the chosen folder without a trailing "/" (except "/"), or nothing on
    // Cancel. Only a real folder can be confirmed.
    virtual std::optional<QString> chooseFolder(QWidget *owner, const QString &prompt) = 0;

    // Starts an executable file directly, without arguments; anything else (a document, a
    // folder, a web or mailto: address) goes to the desktop's default handler. The outcome is
    // not reported: callers never look at it.
    virtual void openWithShell(const QString &target) = 0;
};

// The real desktop: QMessageBox, our folder dialog, QProcess / QDesktopServices.
class QtDesktop : public Desktop
{
public:
    MessageResult messageBox(QWidget *owner, const QString &caption, const QString &text,
                             MessageIcon icon, MessageButtons buttons) override;
    std::optional<QString> chooseFolder(QWidget *owner, const QString &prompt) override;
    void openWithShell(const QString &target) override;
};

// The application's title: the caption of every error box and of the editor's notices.
void setApplicationTitle(const QString &title);
QString applicationTitle();

// Sets a window's caption; an empty caption leaves the title bar empty, where Qt would show the
// application's name.
void setWindowCaption(QWidget &window, const QString &caption);

} // namespace platform
