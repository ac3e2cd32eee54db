// A windowed program on Windows has no console: started from one, it borrows its starter's, so that
// "--help", "--version" and its messages appear where they were asked for. Text goes to a console
// as UTF-16 and elsewhere as UTF-8, never through the ANSI code page.
#include "platform/StandardDescriptors.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <io.h>

namespace {

bool Usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The C stream's own handle: after the freopen in EnsureStandardDescriptors it is the borrowed
// console, which GetStdHandle does not know of.
HANDLE StreamHandle(std::FILE* stream)
{
    const int descriptor = _fileno(stream);
    return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// True when the handle is a console and took the whole text.
bool WriteConsoleText(HANDLE handle, QStringView text)
{
    DWORD mode = 0;
    if (!Usable(handle) || !GetConsoleMode(handle, &mode))
        return false;
    qsizetype done = 0;
    while (done < text.size()) {
        // The console takes a bounded amount in one call.
        const DWORD chunk = DWORD(std::min<qsizetype>(text.size() - done, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.utf16() + done, chunk, &written, nullptr) || written == 0)
            return done > 0;
        done += written;
    }
    return true;
}

void Write(std::FILE* stream, QStringView text)
{
    // What the C stream holds already comes first.
    std::fflush(stream);
    if (WriteConsoleText(StreamHandle(stream), text))
        return;
    // A pipe or a file: UTF-8, through the stream in text mode (line ends become CR LF).
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void EnsureStandardDescriptors()
{
    if (GetConsoleWindow() != nullptr)
        return; // a console program's own
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const bool hasOutput = Usable(output);
    const bool hasError = Usable(error);
    // Handles of the starter's console (kalvora.com passes its own on) stay as given, and the console
    // is joined too, so that its functions take them (WriteConsoleW) and its Ctrl+C reaches this
    // program. Output redirected to a file or a pipe is kept as it is.
    const bool consoleGiven = (hasOutput && GetFileType(output) == FILE_TYPE_CHAR) ||
                              (hasError && GetFileType(error) == FILE_TYPE_CHAR);
    if (hasOutput && hasError && !consoleGiven)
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

void WriteStandardOutput(QStringView text)
{
    Write(stdout, text);
}

void WriteStandardError(QStringView text)
{
    Write(stderr, text);
}
