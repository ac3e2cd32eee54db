// The program's one message box: caption "Kalvora", the text, an OK button, centred on the screen and
// above every other window of the program (the overlay stays on top of ordinary windows).
#pragma once

#include <QMessageBox>
#include <QString>

// Shows the box and returns when the user has closed it.
void ShowMessageBox(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon);
