// The disc menu: opens on the disc that holds this program.
#include "formats/description.h"
#include "menu/mainwindow.h"
#include "platform/system/files.h"
#include "platform/widgets/buttonkeys.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/terminate.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    platform::failWritesPastFileSizeLimit();
    platform::FontConfigurationReader fonts;
    QApplication app(argc, argv);
    fonts.wait();
    platform::installButtonKeys(app);
    // Every message box is captioned with the built-in title, whatever the disc's own title.
    platform::setApplicationTitle(formats::kBuiltInTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vellix.ico")));

    platform::QtDesktop desktop;
    TForm1 form(desktop, platform::applicationFolder(), QCoreApplication::arguments().mid(1));
    platform::closeOnTerminate(form);
    form.show();
    return app.exec();
}
