// The application object and the general error report.
#include "app/TApplication.h"

#include "desktop/MessageBox.h"

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv), ShowError(ShowErrorMessage)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt must never see an exception leave a handler.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

void ShowErrorMessage(const QString& message)
{
    ShowMessageBox(message, QMessageBox::Critical);
}
