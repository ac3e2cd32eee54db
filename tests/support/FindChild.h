// Finding a window's controls and components by object name, as users of the window see them: the
// windows keep their controls private.
#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

// The child of parent named name, of type W; a failure when there is none.
template <class W> W* Child(const QObject* parent, const char* name)
{
    W* child = parent->findChild<W*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << "no " << name;
    return child;
}
