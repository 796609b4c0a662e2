#include "platform/widgets/desktop.h"

#include "platform/widgets/folderdialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace platform {

MessageResult QtDesktop::messageBox(QWidget *owner, const QString &caption, const QString &text,
                                    MessageIcon icon, MessageButtons buttons)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    if (buttons == MessageButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        // The interface is Russian; Qt ships no translation of its own here.
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return box.exec() == QMessageBox::Ok ? MessageResult::Ok : MessageResult::Cancel;
}

std::optional<QString> QtDesktop::chooseFolder(QWidget *owner, const QString &prompt)
{
    return runFolderDialog(owner, prompt);
}

void QtDesktop::openWithShell(const QString &target)
{
    if (target.isEmpty())
        return;
    const bool isAddress = target.contains(QLatin1String("://")) ||
                           target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (isAddress) {
        QDesktopServices::openUrl(QUrl(target));
        return;
    }
    const QFileInfo info(target);
    if (info.isFile() && info.isExecutable()) {
        // No arguments and the menu's own current folder, as a started installer expects.
        if (QProcess::startDetached(info.absoluteFilePath(), {}))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void setApplicationTitle(const QString &title)
{
    // applicationName, not applicationDisplayName: the latter would be appended to every
    // window caption by some window systems.
    QCoreApplication::setApplicationName(title);
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

void setWindowCaption(QWidget &window, const QString &caption)
{
    window.setWindowTitle(caption);
    if (caption.isEmpty()) {
        // Qt puts the application's name on the title bar of a window without a caption; a
        // zero-width space keeps the bar empty while the caption itself stays empty.
        window.winId();
        if (QWindow *handle = window.windowHandle())
            handle->setTitle(QString(QChar(0x200B)));
    }
}

} // namespace platform
