// The peer of the programs' start-up: an empty Qt Widgets window of the menu's size, built with
// the same compiler flags and Qt libraries as the programs.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(566, 426);
    window.show();
    return QApplication::exec();
}
