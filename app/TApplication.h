// The application object. An exception that escapes an event handler is caught here and shown in
// a message box with its text (the general error report); the program then goes on.
#pragma once

#include <QApplication>
#include <functional>

class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text of an escaped error; a message box captioned "Kalvora" unless a test replaces it.
    std::function<void(const QString& message)> ShowError;
};

// The message box of the general error report: caption "Kalvora", the text, one OK button.
void ShowErrorMessage(const QString& message);
