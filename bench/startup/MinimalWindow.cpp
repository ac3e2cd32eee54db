// The yardstick for start-up: a Qt program that shows one empty window and ends once it is on the
// screen.
#include "QuitWhenShown.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallQuitWhenShown();
    QWidget window;
    window.resize(656, 484);
    window.show();
    return QApplication::exec();
}
