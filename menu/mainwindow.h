#pragma once

#include "menu/catalogue.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;

namespace platform {
class Desktop;
}

namespace Ui {
class Form1;
}

// The menu's main window. Its whole start-up (disc title, disc search, first program) runs in
// the constructor, before the window is shown; a failure there is shown at once and the window
// opens all the same.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // programFolder: where autorun.ini is read and the disc search starts, ending with "/".
    // arguments: the command line after the program's own path; only the first is looked at.
    TForm1(platform::Desktop &desktop, const QString &programFolder, const QStringList &arguments,
           menu::CatalogueReader reader = menu::CatalogueReader::disc(), QWidget *parent = nullptr);
    ~TForm1() override;

    // The full path of the selected program's file: empty until a program has been applied.
    const QString &targetPath() const { return TargetPath; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void ShowWaitWindow(bool show);
    void ShowPicture(const QString &path, bool exists);
    void applySelection(const menu::SelectionValues &values);
    void setMemoText(const QString &text);

    void ComboBox1Change();
    void ListBox1Click();
    void ListBox1DblClick();
    void btInstallClick();
    void btFolderClick();
    void btCopyToClick();
    void btAboutClick();
    void btExitClick();
    void intaractivelabel1Click();
    void intaractivelabel1MouseMove();
    void intaractivelabel1MouseLeave();

    // Runs a handler so that its failure goes to the default error display.
    void run(void (TForm1::*handler)());

    std::unique_ptr<Ui::Form1> m_ui;
    platform::Desktop &m_desktop;
    const QString m_programFolder;
    const QStringList m_arguments;
    menu::Catalogue m_catalogue;
    QString TargetPath;
    bool m_linkPressed = false;

    // Declared in this order so that the label goes before its window.
    std::unique_ptr<QWidget> WaitWindow;
    std::unique_ptr<QLabel> WaitLabel;
};
