// The log-on task's parts that only Windows can check: the account read from the process's token
// against the one its name resolves to, and the action's command line split back by Windows' own
// splitter.
#include "platform/UserAccount.h"
#include "service/LogonTask.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which they need
#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

namespace {

TEST(CurrentUserAccount, IsTheAccountItsNameResolvesTo)
{
    QString why;
    const std::optional<UserAccount> account = CurrentUserAccount(why);
    ASSERT_TRUE(account.has_value()) << why.toStdString();
    EXPECT_TRUE(account->Sid.startsWith(QStringLiteral("S-1-5-"))) << account->Sid.toStdString();
    ASSERT_TRUE(account->Name.contains(QLatin1Char('\\'))) << account->Name.toStdString();

    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid);
    wchar_t domain[256];
    DWORD domainSize = std::size(domain);
    SID_NAME_USE use;
    const std::wstring name = account->Name.toStdWString();
    ASSERT_TRUE(LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use))
        << GetLastError();
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(sid, &text));
    EXPECT_EQ(QString::fromWCharArray(text), account->Sid);
    LocalFree(text);
}

TEST(WindowsCommandLine, WindowsSplitsItBackIntoTheSameArguments)
{
    const QStringList arguments = {QStringLiteral("--settings"),
                                   QStringLiteral("C:\\My Trading\\settings.ini"),
                                   QStringLiteral("--pause-file"),
                                   QStringLiteral("C:\\Trading folder\\"),
                                   QString(),
                                   QStringLiteral("a\\\\\"b \"c\""),
                                   QStringLiteral("\\\\server\\share")};
    // The splitter takes its first word as the program's name, by rules of its own.
    const std::wstring line = (QStringLiteral("program ") + WindowsCommandLine(arguments)).toStdWString();
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    QStringList back;
    for (int i = 1; i < count; ++i)
        back << QString::fromWCharArray(split[i]);
    LocalFree(split);
    EXPECT_EQ(back, arguments);
}

} // namespace
