// Ends a start-up measurement: once the first top-level window has been exposed (its content is on
// the screen), the event loop is told to quit.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

class QuitWhenShown : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && qobject_cast<QWindow*>(watched) != nullptr &&
            static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return false;
    }
};

inline void InstallQuitWhenShown()
{
    QCoreApplication::instance()->installEventFilter(new QuitWhenShown);
}
