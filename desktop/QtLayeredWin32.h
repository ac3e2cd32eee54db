// What the Win32 window-system layer asks of Qt: one call, so that the layer itself stays plain
// Win32.
#pragma once

#include <cstdint>

// Makes Qt keep the native window layered (WS_EX_LAYERED) for good while it still draws it opaque.
//
// Qt decides at every flush of a frameless window whether it is layered
// (QWindowsWindow::setWindowLayered, called from QWindowsBackingStore::flush) and takes
// WS_EX_LAYERED away unless the window is translucent or its opacity is below 1. This sets an
// opacity just under 1 on Qt's window for this handle: Qt rounds the alpha it sets to 255, draws the
// window by BitBlt as any other, and writes the layered attributes again only when the opacity
// changes or the native window is made anew, after which the caller sets its own again (the
// overlay does so at every show). A window Qt does not know is left alone.
void KeepQtWindowLayered(std::uintptr_t window);
