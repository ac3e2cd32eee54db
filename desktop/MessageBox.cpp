// The message box of the general error report and of the program's own messages.
#include "desktop/MessageBox.h"

void ShowMessageBox(const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, QStringLiteral("Kalvora"), text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}
