// Finding a control of the main window as a user reaches it: the pages other than the first are
// built when first opened, so a control not there yet is looked for on each page in turn, opening it.
#pragma once

#include "tests/support/FindChild.h"

#include <QTabWidget>
#include <QWidget>

// The control of window named name, of type W; the page it is on is left open. A failure when no
// page has it.
template <class W> W* PageControl(const QWidget* window, const char* name)
{
    if (W* control = window->findChild<W*>(QLatin1String(name)))
        return control;
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pages"));
    for (int page = 0; pages != nullptr && page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        if (W* control = window->findChild<W*>(QLatin1String(name)))
            return control;
    }
    return Child<W>(window, name);
}
