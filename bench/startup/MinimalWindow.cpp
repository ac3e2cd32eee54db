// The yardstick for start-up: a Qt program that shows one empty window and ends once it is on the
// screen. "--report" as the last argument prints what it used (see QuitWhenShown.h).
#include "QuitWhenShown.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    const bool report = TakeReportOption(argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        InstallQuitWhenShown();
        QWidget window;
        window.resize(656, 484);
        window.show();
        status = QApplication::exec();
    }
    if (report)
        PrintReport();
    return status;
}
