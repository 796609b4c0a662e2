/*
 * Starts the editor: it sets file-size behaviour, reads the font configuration around creating the
 * application, titles it and sets its icon, then builds and shows the main window and runs the
 * event loop.
 */
#include "mainwindow.h"

#include "platform/system/files.h"
#include "platform/widgets/buttonkeys.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/fonts.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    platform::failWritesPastFileSizeLimit();
    platform::FontConfigurationReader fonts;
    QApplication application(argc, argv);
    fonts.wait();
    platform::installButtonKeys(application);
    platform::setApplicationTitle(QStringLiteral("Parvenel New"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vellix.ico")));

    // Declared before the window so it outlives it: the window keeps a reference to this desktop.
    platform::QtDesktop desktop;
    editor::TfmMain fmMain(desktop);
    fmMain.show();
    return QApplication::exec();
}
