/*
 * Records each desktop call a test makes and answers from the queues the test filled, falling back
 * to Ok for boxes and to Cancel for the folder dialog when a queue is empty.
 */
#include "fakedesktop.h"

namespace testsupport {

platform::MessageResult FakeDesktop::messageBox(QWidget *, const QString &caption,
                                                const QString &text, platform::MessageIcon icon,
                                                platform::MessageButtons buttons)
{
    // The box is stored before the hook runs, so whileBoxOpen and errors() already see it.
    boxes.push_back({caption, text, icon, buttons});
    if (whileBoxOpen)
        whileBoxOpen(boxes.back());
    if (boxAnswers.empty())
        return platform::MessageResult::Ok;
    // Each call takes one answer from the front, so answers queued as Yes, No go to the first and
    // second boxes.
    const platform::MessageResult answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
}

std::optional<QString> FakeDesktop::chooseFolder(QWidget *, const QString &prompt)
{
    folderPrompts.append(prompt);
    if (whileFolderDialogOpen)
        whileFolderDialogOpen();
    if (folderAnswers.empty())
        return std::nullopt;
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    // A null string queued as an answer stands for Cancel and also takes its turn in the queue.
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

void FakeDesktop::openWithShell(const QString &target)
{
    opened.append(target);
}

// Only error-icon boxes count, so questions and notices shown on the way are left out.
QStringList FakeDesktop::errors() const
{
    QStringList texts;
    for (const Box &box : boxes) {
        if (box.icon == platform::MessageIcon::Error)
            texts.append(box.text);
    }
    return texts;
}

} // namespace testsupport
