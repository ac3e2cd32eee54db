// The process's account from its token: the identifier by ConvertSidToStringSid, the name by
// LookupAccountSid.
#include "platform/UserAccount.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which they need
#include <sddl.h>

#include <vector>

namespace {

QString LastErrorText()
{
    // Read before anything else here, since FormatMessageW can replace the thread's last error.
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast; text stays
    // null on failure. Inserts are left as they stand, as no arguments are passed.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString said =
        text != nullptr ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return said;
}

} // namespace

std::optional<UserAccount> CurrentUserAccount(QString& why)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        why = LastErrorText();
        return std::nullopt;
    }
    DWORD size = 0;
    // Expected to fail: without a buffer it only reports the size needed, which varies because the
    // SID itself lies behind the TOKEN_USER structure.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    // Taken before CloseHandle, which could replace the last error.
    if (!read)
        why = LastErrorText();
    CloseHandle(token);
    if (!read)
        return std::nullopt;

    // Points into user, so that buffer must outlive the name lookup below.
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    wchar_t* sidText = nullptr;
    if (!ConvertSidToStringSidW(sid, &sidText)) {
        why = LastErrorText();
        return std::nullopt;
    }
    UserAccount account;
    account.Sid = QString::fromWCharArray(sidText);
    LocalFree(sidText);

    wchar_t name[257]; // the longest account name and its terminator
    wchar_t domain[257];
    DWORD nameLength = std::size(name);
    DWORD domainLength = std::size(domain);
    SID_NAME_USE use;
    // A failed lookup still gives an account, named by its identifier, and leaves why untouched.
    account.Name = LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)
                       ? QString::fromWCharArray(domain) + QLatin1Char('\\') + QString::fromWCharArray(name)
                       : account.Sid;
    return account;
}
