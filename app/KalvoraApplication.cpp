// The application object and the general error report.
#include "app/KalvoraApplication.h"

#include "desktop/MessageBox.h"

#include <exception>

KalvoraApplication::KalvoraApplication(int& argc, char** argv)
    : QApplication(argc, argv), ShowError(ShowErrorMessage)
{
}

bool KalvoraApplication::notify(QObject* receiver, QEvent* event)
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

bool KalvoraApplication::event(QEvent* event)
{
    // Qt's own quit() is not spontaneous; only the window system's request is.
    if (event->type() == QEvent::Quit && event->spontaneous() && SystemAsksToEnd) {
        event->accept();
        SystemAsksToEnd();
        return true;
    }
    return QApplication::event(event);
}

void ShowErrorMessage(const QString& message)
{
    ShowMessageBox(message, QMessageBox::Critical);
}
