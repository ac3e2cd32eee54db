// Start-up: application object, then the main window, then the event loop.
#include "app/SharedValues.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvora"));

    SharedValues shared;
    FixFolders(shared, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
               QCoreApplication::applicationFilePath());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kalvora"));
    window.resize(656, 484);
    window.show();
    return QApplication::exec();
}
