// kalvora.com, the program's face in a console on Windows: cmd prefers it to kalvora.exe for
// "kalvora", and being a console program it is waited for. It starts kalvora.exe beside it with the
// same command line and the same standard handles, waits for it and ends with its status, so that
// "kalvora --help" prints before the next prompt and %ERRORLEVEL% is kalvora's. Win32 alone.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// What follows the program's own name on the command line, as it was given (the rules of
// CommandLineToArgvW for the first argument: quoted, or up to the first blank).
const wchar_t* ArgumentsAfterProgramName(const wchar_t* commandLine)
{
    const wchar_t* at = commandLine;
    if (*at == L'"') {
        ++at;
        while (*at != L'\0' && *at != L'"')
            ++at;
        if (*at == L'"')
            ++at;
    } else {
        while (*at != L'\0' && *at != L' ' && *at != L'\t')
            ++at;
    }
    return at;
}

// kalvora.exe in this program's folder.
std::wstring WindowedProgram()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    const std::size_t name = path.find_last_of(L"\\/");
    const std::size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (name == std::wstring::npos || dot > name))
        path.resize(dot);
    return path + L".exe";
}

// Ctrl+C and Ctrl+Break reach kalvora.exe too, which ends its own way; this program waits for that.
BOOL WINAPI KeepWaiting(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void Say(const wchar_t* text)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (!WriteConsoleW(error, text, DWORD(std::wcslen(text)), &written, nullptr)) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string bytes(std::size_t(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
        WriteFile(error, bytes.data(), DWORD(bytes.size() - 1), &written, nullptr);
    }
}

} // namespace

int main()
{
    const std::wstring program = WindowedProgram();
    std::wstring commandLine = L'"' + program + L'"' + ArgumentsAfterProgramName(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        Say((L"kalvora: cannot start " + program + L"\r\n").c_str());
        return 1;
    }
    SetConsoleCtrlHandler(KeepWaiting, TRUE);
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    return int(status);
}
