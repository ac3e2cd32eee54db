// The application object. An exception that escapes an event handler is caught here and shown in
// a message box with its text (the general error report); the program then goes on.
#pragma once

#include <QApplication>
#include <functional>

class KalvoraApplication : public QApplication
{
public:
    KalvoraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text of an escaped error; a message box captioned "Kalvora" unless a test replaces it.
    std::function<void(const QString& message)> ShowError;

    // Called, when set, in place of Qt's closing of every window when the system asks the program to
    // end (on Windows a close sent to the notification-area icon's window, as taskkill sends one to
    // each of the program's windows): a main window that only hides in the notification area when
    // closed would otherwise keep the run going, whichever of its windows was asked first.
    std::function<void()> SystemAsksToEnd;

protected:
    bool event(QEvent* event) override;
};

// The message box of the general error report: caption "Kalvora", the text, one OK button.
void ShowErrorMessage(const QString& message);
