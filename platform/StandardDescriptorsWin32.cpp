// A windowed program on Windows has no console: started from one, it borrows its starter's, so that
// "--help", "--version" and its messages appear where they were asked for.
#include "platform/StandardDescriptors.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <io.h>

namespace {

bool Usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void EnsureStandardDescriptors()
{
    // Output redirected by the starter (a file, a pipe) is kept; so is a console program's own.
    const bool hasOutput = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool hasError = Usable(GetStdHandle(STD_ERROR_HANDLE));
    if ((hasOutput && hasError) || GetConsoleWindow() != nullptr)
        return;
    // Started from Explorer or the Start menu there is no console to attach to, and nothing changes.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!hasOutput)
        std::freopen("CONOUT$", "w", stdout);
    if (!hasError)
        std::freopen("CONOUT$", "w", stderr);
}

bool AppendStandardErrorTo(const QString& path)
{
    const std::wstring name = path.toStdWString();
    std::FILE* probe = _wfopen(name.c_str(), L"a");
    if (probe == nullptr)
        return false;
    std::fclose(probe);
    // Text mode, so that the log has Windows' line ends.
    if (_wfreopen(name.c_str(), L"a", stderr) == nullptr)
        return false;
    // What writes to the handle rather than the C stream goes there too.
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    return true;
}
