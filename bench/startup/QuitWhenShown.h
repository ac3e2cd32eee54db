// Ends a start-up measurement: once the given number of top-level windows have been exposed (their
// content is on the screen), the event loop is told to quit.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QTimer>
#include <QWindow>

class QuitWhenShown : public QObject
{
public:
    explicit QuitWhenShown(int windows) : Windows(windows) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && qobject_cast<QWindow*>(watched) != nullptr &&
            static_cast<QWindow*>(watched)->isExposed()) {
            Exposed.insert(watched);
            if (Exposed.size() == Windows)
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }

private:
    int Windows;
    QSet<QObject*> Exposed;
};

inline void InstallQuitWhenShown(int windows = 1)
{
    QCoreApplication::instance()->installEventFilter(new QuitWhenShown(windows));
}
