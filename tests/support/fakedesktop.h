#pragma once

#include "platform/widgets/desktop.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

// Stands in for message boxes, the folder dialog and the shell: records every call and answers
// as the test has queued (Ok for boxes and Cancel for the folder dialog when nothing is queued).
class FakeDesktop : public platform::Desktop
{
public:
    struct Box
    {
        QString caption;
        QString text;
        platform::MessageIcon icon;
        platform::MessageButtons buttons;
    };

    platform::MessageResult messageBox(QWidget *owner, const QString &caption, const QString &text,
                                       platform::MessageIcon icon,
                                       platform::MessageButtons buttons) override;
    std::optional<QString> chooseFolder(QWidget *owner, const QString &prompt) override;
    void openWithShell(const QString &target) override;

    // Answers, used in order; each is taken by one call.
    std::deque<platform::MessageResult> boxAnswers;
    // A null QString answers Cancel.
    std::deque<QString> folderAnswers;

    std::vector<Box> boxes;
    QStringList folderPrompts;
    QStringList opened;

    // Runs inside each messageBox call, before it returns: lets a test look at the windows while
    // a box would be open, or let events run as a real modal loop does.
    std::function<void(const Box &)> whileBoxOpen;
    // Runs inside each chooseFolder call, before it answers: a test can take the focus away as
    // the real modal dialog does.
    std::function<void()> whileFolderDialogOpen;

    // The texts of the boxes shown with the error icon.
    QStringList errors() const;
};

} // namespace testsupport
