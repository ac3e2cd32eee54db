// Qt's side of the layered colour key on Windows; see QtLayeredWin32.h.
#include "desktop/QtLayeredWin32.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

// Below 1, so that Qt keeps the window layered; 255 once Qt turns it into an alpha value.
constexpr qreal KeepsLayered = 0.999;

} // namespace

void KeepQtWindowLayered(std::uintptr_t window)
{
    for (QWindow* qtWindow : QGuiApplication::allWindows()) {
        if (qtWindow->handle() != nullptr && qtWindow->winId() == window) {
            if (!qFuzzyCompare(qtWindow->opacity(), KeepsLayered))
                qtWindow->setOpacity(KeepsLayered);
            return;
        }
    }
}
