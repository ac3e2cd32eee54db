// The one main of the test programs that need a real X server: it starts a private X server (and a
// window manager where asked), makes the application object on it and runs the tests. Where what
// they need cannot be had (two monitors need root, openbox may not be installed), every test is
// skipped and says why. Listing the tests (CTest's discovery) starts nothing.
#pragma once

#include "tests/support/XServer.h"

#include <functional>

struct XTestSetUp
{
    XServer::Screens Screens = XServer::Screens::One;
    // openbox on the server.
    bool WindowManager = false;
    // Makes the application object and returns RUN_ALL_TESTS(); by default a QApplication on the X
    // server. Runs after the server (and the window manager) started.
    std::function<int(int& argc, char** argv)> Run = {};
};

// Call from main: int main(int argc, char** argv) { return RunXTests(argc, argv, {...}); }
int RunXTests(int argc, char** argv, const XTestSetUp& setUp = {});

// Ends the window manager, as a user's session may (a test of what follows).
void EndWindowManager();
