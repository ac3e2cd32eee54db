// What the built executables carry for Windows, read with Windows' own functions: the manifest as
// the loader takes it (an activation context: DPI awareness, long paths, the supported systems),
// the icon's sizes, each of them an image Windows can make an icon of, the version information, and
// the subsystem that decides whether Windows opens a console for the program.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

struct Program
{
    const char* Name;
    WORD Subsystem;
};
const Program Programs[] = {
    {"kalvora.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI},
    {"kalvora-pausefile.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI},
    {"kalvora-pausefile-w.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI},
    {"kalvora.com", IMAGE_SUBSYSTEM_WINDOWS_CUI},
};

// {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}: Windows 10 and 11.
const GUID Windows10 = {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};

std::wstring PathOf(const Program& program)
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' +
                                    QLatin1String(program.Name))
        .toStdWString();
}

class Executables : public ::testing::TestWithParam<Program>
{
};

// A setting of the manifest's windowsSettings, as the loader read it.
std::wstring ManifestSetting(HANDLE context, const wchar_t* schema, const wchar_t* name)
{
    wchar_t value[128] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, schema, name, value, std::size(value), &written))
        return L"(none)";
    return value;
}

// Whether an activation context's compatibility section names Windows 10 and 11. Its elements have
// grown a MaxVersionTested (the SDK's header since Windows 10 1903, Wine): their size is read from
// the section's.
bool SupportsWindows10(const std::vector<BYTE>& section, SIZE_T size)
{
    struct Element
    {
        GUID Id;
        ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
        ULONGLONG MaxVersionTested;
    };
    const DWORD count = *reinterpret_cast<const DWORD*>(section.data());
    // The count, then the elements on their own alignment.
    const bool grown = size >= alignof(Element) + count * sizeof(Element);
    const std::size_t first = grown ? alignof(Element) : sizeof(DWORD);
    const std::size_t stride = grown ? sizeof(Element) : sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
    for (DWORD i = 0; i < count && first + (i + 1) * stride <= size; ++i) {
        COMPATIBILITY_CONTEXT_ELEMENT element;
        std::memcpy(&element, section.data() + first + i * stride, sizeof(element));
        if (element.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS && IsEqualGUID(element.Id, Windows10))
            return true;
    }
    return false;
}

TEST_P(Executables, TheManifestMakesThemDpiAndLongPathAwareForWindows10And11)
{
    const std::wstring path = PathOf(GetParam());
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1); // CREATEPROCESS_MANIFEST_RESOURCE_ID
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "no manifest the loader takes, error " << GetLastError();

    const wchar_t* settings2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    const wchar_t* settings2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
    const std::wstring awareness = ManifestSetting(context, settings2016, L"dpiAwareness");
    EXPECT_EQ(awareness.rfind(L"PerMonitorV2", 0), 0U) << QString::fromStdWString(awareness).toStdString();
    EXPECT_EQ(ManifestSetting(context, settings2005, L"dpiAware"), L"true/pm");
    EXPECT_EQ(ManifestSetting(context, settings2016, L"longPathAware"), L"true");

    // The compatibility section: the GUIDs of the systems the programs are made for.
    std::vector<BYTE> buffer(4096);
    SIZE_T needed = 0;
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                             buffer.size(), &needed))
        << GetLastError();
    EXPECT_TRUE(SupportsWindows10(buffer, needed));
    ReleaseActCtx(context);
}

// The resource, as bytes, of a module loaded as data.
QByteArray Resource(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return {};
    const void* bytes = LockResource(LoadResource(module, found));
    return QByteArray(static_cast<const char*>(bytes), SizeofResource(module, found));
}

#pragma pack(push, 2)
struct IconDirectoryEntry // GRPICONDIRENTRY
{
    BYTE Width;
    BYTE Height;
    BYTE Colours;
    BYTE Reserved;
    WORD Planes;
    WORD BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

TEST_P(Executables, TheIconHoldsEverySizeWindowsShowsAndEachIsAnIcon)
{
    HMODULE module = LoadLibraryExW(PathOf(GetParam()).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    const QByteArray group = Resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6);
    const WORD count = *reinterpret_cast<const WORD*>(group.constData() + 4);
    ASSERT_EQ(group.size(), qsizetype(6 + count * sizeof(IconDirectoryEntry)));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const IconDirectoryEntry*>(group.constData() + 6) + i;
        const int side = entry->Width == 0 ? 256 : entry->Width;
        sizes.insert(side);
        SCOPED_TRACE(side);
        QByteArray image = Resource(module, RT_ICON, MAKEINTRESOURCEW(entry->Id));
        ASSERT_FALSE(image.isEmpty());
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), image.size(), TRUE,
                                              0x00030000, side, side, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon != nullptr)
            DestroyIcon(icon);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 48, 64, 256}));
    FreeLibrary(module);
}

QString VersionString(const std::vector<BYTE>& information, const wchar_t* name)
{
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(information.data(), key.c_str(), &value, &length) || length == 0)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t*>(value));
}

TEST_P(Executables, TheVersionInformationNamesTheCompanyAndTheProduct)
{
    const std::wstring path = PathOf(GetParam());
    std::vector<BYTE> information(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    ASSERT_FALSE(information.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, information.size(), information.data()));
    EXPECT_EQ(VersionString(information, L"CompanyName"), QStringLiteral("The Kalvora developers"));
    EXPECT_EQ(VersionString(information, L"ProductName"), QStringLiteral("Kalvora"));
    EXPECT_EQ(VersionString(information, L"OriginalFilename"), QLatin1String(GetParam().Name));
    EXPECT_TRUE(VersionString(information, L"FileDescription").startsWith(QStringLiteral("Kalvora ")));
    EXPECT_TRUE(VersionString(information, L"LegalCopyright").startsWith(QStringLiteral("Copyright (c) ")))
        << VersionString(information, L"LegalCopyright").toStdString();
    EXPECT_FALSE(VersionString(information, L"FileVersion").isEmpty());
}

// A console program gets a console window from Windows at its start; the windowless service and the
// desktop program must not.
TEST_P(Executables, TheSubsystemDecidesWhetherWindowsOpensAConsole)
{
    QFile file(QString::fromStdWString(PathOf(GetParam())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4096);
    ASSERT_GE(head.size(), qsizetype(sizeof(IMAGE_DOS_HEADER)));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.constData());
    ASSERT_LE(dos->e_lfanew + qsizetype(sizeof(IMAGE_NT_HEADERS64)), head.size());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(head.constData() + dos->e_lfanew);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, GetParam().Subsystem);
}

INSTANTIATE_TEST_SUITE_P(
    Built, Executables, ::testing::ValuesIn(Programs), [](const ::testing::TestParamInfo<Program>& info) {
        QString name = QString::fromLatin1(info.param.Name);
        return name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]"))).toStdString();
    });

} // namespace
