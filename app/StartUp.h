// The program's start-up order: application object, visual style, title, the main window, the
// overlay, then the event loop until the main window has closed.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

class QApplication;
class SingleInstance;

// The built-in visual style "Aqua Light Slate", a style sheet compiled into the program.
inline constexpr char VisualStylePath[] = ":/style/AquaLightSlate.qss";

// Runs the program and returns its exit code. feedUrl is the calendar address the fetch uses.
int RunKalvora(int& argc, char** argv, const QString& feedUrl);

// What the program says once when its data folder takes no lock (a read-only folder).
QString CannotLockMessage(const QString& dataFolder);

// Claims the data folder for this copy. Answers nullopt when this copy runs (also where the folder
// takes no lock, which is said on standard error), else the status the start ends with: 0 when the
// copy that runs has shown its window, 1 when it does not answer, which is said through reportError
// (a message box: a windowed program's standard error is seen by nobody) and on standard error.
std::optional<int> ClaimDataFolder(SingleInstance& instance, const QString& dataFolder,
                                   const std::function<void(const QString&)>& reportError);

// The program's icon at 48 px, for its windows and its notification-area icon. Desktops draw larger
// sizes from the installed icon theme, found through the desktop entry's name; every window carries
// the sizes given here to the X server, so they are kept small.
QIcon ProgramIcon();

// Whether Qt can reach a graphical session: with the X11 platform (the default on Linux), an X
// display that accepts a connection. Call before the application object exists.
bool GraphicalSessionAvailable();

// On a Wayland session the overlay needs X11 (XWayland): asks Qt for the xcb platform, unless the
// user chose a platform. Call before the application object exists.
void PreferX11OnWayland();

// Applies the visual style "Aqua Light Slate" from the style sheet at styleSheetPath; when it is
// missing, reports it through reportError (the error box) and the default look stays.
void ApplyVisualStyle(QApplication& app, const QString& styleSheetPath,
                      const std::function<void(const QString&)>& reportError);
