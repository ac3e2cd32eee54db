// The Windows files below the windows: the feed's encoding without iconv, the code pages of the
// pause file and the settings file through the system's functions, a replacement that a reader
// holds up, the instance pipe's access list, and sound through winmm.
#include "desktop/Sound.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceServer.h"
#include "platform/TextCodec.h"
#include "platform/Windows1252.h"
#include "platform/XmlDocument.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "tests/support/Files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <mmsystem.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The titles of a calendar document whose event titles are the given bytes, declared as encoding.
QStringList TitlesOf(const QByteArray& encoding, const QList<QByteArray>& titles)
{
    // The document is put together as raw bytes and not through QString, so a title byte such as
    // 0x80 reaches the parser exactly as given. The declaration then decides alone what that byte
    // means.
    QByteArray document = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<weeklyevents>";
    for (const QByteArray& title : titles)
        document += "<event><title>" + title + "</title></event>";
    document += "</weeklyevents>";
    QStringList read;
    // Titles are collected in the order of the events. An error thrown while reading leaves this
    // function too, which the test of the unassigned byte relies on.
    ReadXmlDocument(document,
                    [&read](const XmlNode& event) { read << event.FirstChildElement("title")->Text(); });
    return read;
}

TEST(FeedEncoding, Windows1252IsReadWithoutIconv)
{
    struct Case
    {
        const char* Name;
        QByteArray Declared;
        QByteArray Title;
        QString Expected;
    };
    // Some titles are split into two literals because a hex escape takes in each hex digit that
    // follows: "\x93Flash" would be read as \x93F and then "lash". "\x94 PMI" needs no split, as
    // the blank ends the escape. The bytes 0x80 to 0x99 used here tell windows-1252 from Latin-1,
    // where they are control characters; \xfc and \xe9 mean the same letter in both.
    const Case cases[] = {
        {"euro sign", "windows-1252", "EUR \x80 Zone", QStringLiteral("EUR \u20ac Zone")},
        {"curly double quotes", "windows-1252",
         "\x93"
         "Flash\x94 PMI",
         QStringLiteral("\u201cFlash\u201d PMI")},
        {"curly single quotes and a dash", "windows-1252",
         "\x91"
         "Core\x92 CPI \x96 y/y",
         QStringLiteral("\u2018Core\u2019 CPI \u2013 y/y")},
        {"Latin-1 letters", "windows-1252", "Z\xfcrich \xe9t\xe9",
         QStringLiteral("Z\u00fcrich \u00e9t\u00e9")},
        {"declared in capitals", "WINDOWS-1252", "\x80", QStringLiteral("\u20ac")},
        {"declared as cp1252", "cp1252", "\x80\x99", QStringLiteral("\u20ac\u2122")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Comparing whole lists also checks the number of titles, so a title that is lost or read
        // twice fails as well.
        EXPECT_EQ(TitlesOf(c.Declared, {c.Title}), QStringList{c.Expected});
    }
}

TEST(FeedEncoding, AByteTheCodePageLeavesUnassignedIsAnError)
{
    // Windows-1252 gives no character to 0x81. The plain letters on both sides make sure that the
    // byte is neither dropped nor replaced to leave a readable title.
    EXPECT_THROW(TitlesOf("windows-1252", {"a\x81z"}), EXmlError);
}

TEST(FeedEncoding, ALongDocumentIsConvertedWhole)
{
    // Longer than libxml2's conversion buffers, so the converter is called many times.
    QList<QByteArray> titles;
    // Each title has 13 bytes before its number, and three of them become three bytes each in
    // UTF-8. The text thus grows by 6 bytes a title, 18000 in all, and the output runs ahead of
    // the input in a document of about 140 KB.
    for (int i = 0; i < 3000; ++i)
        titles << "\x93Non-Farm\x94 \x80 " + QByteArray::number(i);
    const QStringList read = TitlesOf("windows-1252", titles);
    // This has to stop the test on failure, since back() may not be called on an empty list. With
    // the count right, the last title shows that the conversion was still correct at the end of
    // the document.
    ASSERT_EQ(read.size(), 3000);
    EXPECT_EQ(read.back(), QStringLiteral("\u201cNon-Farm\u201d \u20ac 2999"));
}

TEST(CodePages, PauseFileTextIsWindows1252WhateverTheSystem)
{
    // The expected bytes are fixed and the system's code page is not asked for, so unlike the next
    // test this one has no reason to skip. U+4E2D has no byte in windows-1252 and becomes a
    // question mark.
    EXPECT_EQ(EncodeWindows1252(QStringLiteral("\u20ac \u201cq\u201d \u4e2d")),
              QByteArray("\x80 \x93q\x94 ?"));
}

TEST(CodePages, SettingsAreInTheAnsiCodePage)
{
    // The bytes expected below are those of code page 1252. Under another ANSI code page the same
    // text has other bytes or none.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the system's ANSI code page is " << GetACP();
    const QString text = QStringLiteral("C:\\Trading\\\u20ac \u201cPause\u201d.txt");
    const QByteArray bytes("C:\\Trading\\\x80 \x93Pause\x94.txt");
    // Both directions are held against fixed bytes. Encoding and decoding that were wrong in the
    // same way would still pass a mere round trip.
    EXPECT_EQ(EncodeSystemText(text), bytes);
    EXPECT_EQ(DecodeSystemText(bytes), text);
    EXPECT_TRUE(SystemCodePageHolds(text));
    // The code page itself cannot hold every character; the settings file then is not kept in it.
    EXPECT_EQ(EncodeSystemText(QStringLiteral("\u4e2d")), QByteArray("?"));
    EXPECT_FALSE(SystemCodePageHolds(QStringLiteral("\u4e2d")));
    // U+0081 has the number of a byte that windows-1252 leaves unassigned. It must count as not
    // held, although its value would fit into one byte.
    EXPECT_FALSE(SystemCodePageHolds(QStringLiteral("\u0081")));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vorakal.ini"));
    {
        // The object's scope ends before the file is looked at, and a new TIniFile reads the value
        // back below, so the text has to come from the disk and not from memory.
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("Pause"), QStringLiteral("PauseFile"), text);
        ini.UpdateFile();
    }
    // The whole file is compared: no byte-order mark, lines ending in CR LF, no blanks around the
    // equals sign, and one byte each for the euro sign and the quotes.
    EXPECT_EQ(ReadFile(path), "[Pause]\r\nPauseFile=" + bytes + "\r\n");
    EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("Pause"), QStringLiteral("PauseFile"), QString()),
              text);
}

TEST(CodePages, AFileWithAByteOrderMarkKeepsItsEncoding)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vorakal.ini"));
    WriteFile(path, "\xEF\xBB\xBF[Pause]\r\nPauseFile=a\r\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("Pause"), QStringLiteral("PauseFile"), QStringLiteral("\u20ac"));
    ini.UpdateFile();
    // The euro sign would fit into code page 1252 as 0x80, yet it is written as the UTF-8 bytes E2
    // 82 AC, because the mark at the start settles the encoding. The new value replaces the old
    // one on its line.
    EXPECT_EQ(ReadFile(path), QByteArray("\xEF\xBB\xBF[Pause]\r\nPauseFile=\xE2\x82\xAC\r\n"));
}

// A path in letters that the ANSI code page lacks survives a save and the next start: the file
// becomes UTF-16 with its byte-order mark, which the profile functions read as well.
TEST(CodePages, APathInAnyLettersSurvivesASaveAndARestart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vorakal.ini"));
    const QString pauseFile = QStringLiteral("C:\\\u0422\u0440\u0435\u0439\u0434\u0435\u0440\\pause.txt");
    SettingValues values;
    values.PauseFileEnabled = true;
    values.PauseFilePath = pauseFile;
    SaveSettingsFile(path, values);

    const QByteArray bytes = ReadFile(path);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << bytes.left(16).toHex().toStdString();
    const SettingsFileReading restarted = ReadSettingsFile(path, true);
    // The state is checked before the values, and a failure here ends the test with the reader's
    // own reason in place of misleading differences in the values.
    ASSERT_EQ(restarted.Result, SettingsFileReading::State::Read) << restarted.Why.toStdString();
    EXPECT_EQ(restarted.Values.PauseFilePath, pauseFile);
    EXPECT_TRUE(restarted.Values.PauseFileEnabled);

    wchar_t read[MAX_PATH] = {};
    // The full path matters: given a bare file name, this function looks in the Windows folder.
    // The converted path is a temporary that lives until the call has returned, so the pointer
    // into it stays valid.
    GetPrivateProfileStringW(L"Pause", L"PauseFile", L"", read, MAX_PATH,
                             reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    EXPECT_EQ(QString::fromWCharArray(read), pauseFile) << "as the profile functions read it";

    // Saved again, it stays UTF-16 and reads the same.
    values.PauseFileEnabled = false;
    // The changed flag makes the second save write something different, and it starts from a file
    // that is already UTF-16.
    SaveSettingsFile(path, values);
    EXPECT_TRUE(ReadFile(path).startsWith("\xFF\xFE"));
    EXPECT_EQ(LoadSettingsFile(path).PauseFilePath, pauseFile);
}

// A file in the ANSI code page keeps every line's text when a value it cannot hold turns it into
// UTF-16; one without such a value stays in the code page.
TEST(CodePages, AnAnsiFileBecomesUtf16OnlyForAValueItCannotHold)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the system's ANSI code page is " << GetACP();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vorakal.ini"));
    // The comment line holds bytes above 0x7F on purpose. Text outside the values has to survive a
    // change of encoding just as the values do.
    WriteFile(path, "; H\xe4ndler \x80\r\n[Pause]\r\nPauseFile=C:\\H\xe4ndler\\pause.txt\r\n");
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("Font"), QStringLiteral("FontName"), QStringLiteral("Z\u00fcrich"));
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(path),
              "; H\xe4ndler "
              "\x80\r\n[Pause]\r\nPauseFile=C:\\H\xe4ndler\\pause.txt\r\n[Font]\r\nFontName=Z\xfcrich\r\n");
    {
        TIniFile ini(path);
        // Neither character exists in code page 1252. This one value makes the whole file change
        // its encoding, the older lines included.
        ini.WriteString(QStringLiteral("Font"), QStringLiteral("FontName"), QStringLiteral("\u4e2d\u6587"));
        ini.UpdateFile();
    }
    // The byte 0x80 of the comment line must come out as U+20AC. Merely widening the old bytes to
    // 16 bits would give U+0080 and fail here.
    const QString expected =
        QStringLiteral("; H\u00e4ndler \u20ac\r\n[Pause]\r\nPauseFile=C:\\H\u00e4ndler\\pause.txt\r\n"
                       "[Font]\r\nFontName=\u4e2d\u6587\r\n");
    const QByteArray bytes = ReadFile(path);
    // On Windows utf16() yields little-endian units, which fits the mark FF FE. The length is
    // passed as two bytes for each unit, because the high byte of an ASCII letter is zero and
    // would otherwise end the array after one character.
    EXPECT_EQ(bytes, QByteArray("\xFF\xFE") +
                         QByteArray(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2));
    EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("Pause"), QStringLiteral("PauseFile"), QString()),
              QStringLiteral("C:\\H\u00e4ndler\\pause.txt"));
}

// Notepad saves UTF-8 without a byte-order mark: such a file is read as UTF-8 and stays UTF-8.
TEST(CodePages, AUtf8FileWithoutAByteOrderMarkIsReadAsUtf8)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vorakal.ini"));
    // C3 A4 is one letter in UTF-8 but two characters in code page 1252, so the value read back
    // shows which encoding was chosen.
    WriteFile(path, "[Pause]\r\nPauseFile=C:\\H\xc3\xa4ndler\\pause.txt\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Pause"), QStringLiteral("PauseFile"), QString()),
              QStringLiteral("C:\\H\u00e4ndler\\pause.txt"));
    ini.WriteString(QStringLiteral("Font"), QStringLiteral("FontName"), QStringLiteral("\u4e2d"));
    ini.UpdateFile();
    // The new character is written as E4 B8 AD. No mark is added, and the file does not turn into
    // UTF-16, since UTF-8 can hold the character.
    EXPECT_EQ(ReadFile(path),
              "[Pause]\r\nPauseFile=C:\\H\xc3\xa4ndler\\pause.txt\r\n[Font]\r\nFontName=\xe4\xb8\xad\r\n");
}

// A reader that opens the file as fopen does: sharing reading and writing, not deletion, which
// makes a rename over the file fail while it is open.
class FopenLikeReader
{
public:
    // A failed open does not throw; it leaves INVALID_HANDLE_VALUE behind. A test must therefore
    // check Holds() first, or it would run with nothing holding the file up.
    explicit FopenLikeReader(const QString& path)
        : Handle(CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                             GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~FopenLikeReader() { Release(); }
    bool Holds() const { return Handle != INVALID_HANDLE_VALUE; }
    // Resetting the handle makes a second call harmless, which is needed because the destructor
    // calls this again after a test has released the reader itself.
    void Release()
    {
        if (Holds())
            CloseHandle(Handle);
        Handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE Handle;
};

// Hidden and system files are listed too, so a temporary file with such attributes is still
// counted, both while the write is running and when the tests check that none is left.
QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(ReplacedWhileRead, AReaderThatLetsGoSoonIsWaitedFor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pause.txt"));
    WriteFile(path, "old\r\n");
    FopenLikeReader reader(path);
    ASSERT_TRUE(reader.Holds());
    // The reader lets go a moment after the write has begun (its temporary file is there).
    std::atomic<bool> released = false;
    // The thread takes the test's locals by reference, so it has to be joined before they go. Its
    // polling ends after 2000 rounds of 5 ms, about 10 seconds, so a write that never shows a
    // second file cannot hang the test.
    std::thread lettingGo([&] {
        for (int i = 0; i < 2000 && FolderEntries(folder.path()).size() < 2; ++i)
            Sleep(5);
        Sleep(150); // a few of the write's tries
        reader.Release();
        released = true;
    });
    QElapsedTimer clock;
    clock.start();
    bool wrote = false;
    // An exception must not leave the test at this point: destroying a thread that has not been
    // joined ends the whole process.
    EXPECT_NO_THROW(wrote = WriteFileAtomically(path, "new\r\n", IfUnchanged::Skip));
    // The flag and the time are taken before join(). Afterwards the flag would be true in any
    // case, and the time could include the thread's own.
    const bool releasedBefore = released;
    const qint64 took = clock.elapsed();
    lettingGo.join();
    std::printf("the write waited %lld ms for the reader\n", static_cast<long long>(took));
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(releasedBefore) << "it succeeded while the reader held the file";
    EXPECT_EQ(ReadFile(path), "new\r\n");
    // The temporary file has taken the place of the old one, so a single name is left in the
    // folder.
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{QStringLiteral("pause.txt")});
}

TEST(ReplacedWhileRead, AReaderThatHoldsOnFailsTheWriteAndLeavesTheOldFileWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pause.txt"));
    WriteFile(path, "old\r\n");
    FopenLikeReader reader(path);
    ASSERT_TRUE(reader.Holds());
    QElapsedTimer clock;
    clock.start();
    try {
        WriteFileAtomically(path, "new\r\n", IfUnchanged::Skip);
        // This records a failure without leaving the test, so the checks of the file and the
        // folder below still run.
        ADD_FAILURE() << "the write succeeded while the reader held the file";
    } catch (const EAtomicWriteError& error) {
        EXPECT_EQ(error.FailedAt(), EAtomicWriteError::Stage::Write);
        EXPECT_FALSE(error.Reason().isEmpty());
        std::printf("failed after %lld ms: %s\n", static_cast<long long>(clock.elapsed()),
                    error.Reason().toUtf8().constData());
    }
    // The write has to keep trying for about the whole ReaderWait before it gives up; 50 ms are
    // allowed for inexact timing. An immediate failure would not pass.
    EXPECT_GE(clock.elapsed(), ReaderWait.count() - 50);
    EXPECT_EQ(ReadFile(path), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{QStringLiteral("pause.txt")});

    // The next write of a file held that long waits much less, until a write succeeds.
    clock.restart();
    // WriteFileAtomically is a free function, so what it knows of the earlier wait outlasts the
    // call. Half of ReaderWait is the limit that tells the shortened wait from a full one.
    EXPECT_THROW(WriteFileAtomically(path, "newer\r\n", IfUnchanged::Skip), EAtomicWriteError);
    EXPECT_LT(clock.elapsed(), ReaderWait.count() / 2);
    reader.Release();
    EXPECT_TRUE(WriteFileAtomically(path, "newer\r\n", IfUnchanged::Skip));
    EXPECT_EQ(ReadFile(path), "newer\r\n");
}

const wchar_t* Wide(const QString& text)
{
    // The pointer leads into the string's own buffer and is valid only as long as that string
    // lives unchanged. A temporary passed within the same call is fine, as it lasts to the end of
    // the full expression.
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The user SID of this process's token.
QByteArray CurrentUser()
{
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // The first call has no buffer and is expected to fail; it serves to learn the size. That is
    // why its result is not checked, unlike that of the second call.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    CloseHandle(token);
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID lies inside the local buffer, so its bytes are copied out. A SID holds no pointers,
    // and the copy can stand on its own.
    return QByteArray(static_cast<const char*>(sid), qsizetype(GetLengthSid(sid)));
}

TEST(InstancePipe, GrantsTheCurrentUserAlone)
{
    QTemporaryDir folder;
    const QString name = InstanceServerName(folder.path());
    InstanceServer server;
    ASSERT_TRUE(server.Listen(name, true));
    // The test connects as a client would. GENERIC_READ includes the right to read the security
    // descriptor, which GetSecurityInfo needs on this handle.
    const HANDLE pipe = CreateFileW(Wide(QStringLiteral("\\\\.\\pipe\\") + name),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The access list returned points into the descriptor. Only the descriptor is freed, and not
    // before the last look at the list and its entry.
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                              nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    ASSERT_NE(access, nullptr) << "no access list: everybody may connect";
    // One entry that allows access and carries this user's SID leaves nobody else with a grant.
    // The count, the type and the SID prove this only together.
    EXPECT_EQ(access->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(access, 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    QByteArray user = CurrentUser();
    // SidStart is the first part of a SID stored within the entry itself, so its address is the
    // SID's address. The const_cast is there because EqualSid takes pointers to non-const data.
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), user.data()));
    LocalFree(descriptor);
    CloseHandle(pipe);
}

// Someone made a pipe under the name first: the program does not join it, where clients would
// reach the other end.
TEST(InstancePipe, APipeMadeFirstBySomebodyElseIsNotJoined)
{
    QTemporaryDir folder;
    const QString name = InstanceServerName(folder.path());
    // With unlimited instances, the system's instance limit is no obstacle to another server under
    // this name. The refusal expected below must therefore come from how Listen asks for the pipe.
    const HANDLE squatter = CreateNamedPipeW(Wide(QStringLiteral("\\\\.\\pipe\\") + name),
                                             PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                             PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    InstanceServer server;
    EXPECT_FALSE(server.Listen(name, true));
    CloseHandle(squatter);
    // The name disappears with the last handle to the pipe. The same server object is used again,
    // so a failed Listen must leave it able to try once more.
    EXPECT_TRUE(server.Listen(name, true)) << "the name is free again";
}

TEST(WinMmSound, ASoundThatCannotBePlayedSaysWhy)
{
    QTemporaryDir folder;
    const QString notWave = folder.filePath(QStringLiteral("alarm.wav"));
    WriteFile(notWave, "not a sound");
    // Without an output device both cases are expected to give that as the reason, whatever is
    // wrong with the file. The test can thus run on a machine without sound.
    const bool device = waveOutGetNumDevs() > 0;
    struct Case
    {
        const char* Name;
        QString Path;
        QString Reason;
    };
    const Case cases[] = {
        {"missing", folder.filePath(QStringLiteral("none.wav")), QStringLiteral("is missing")},
        {"not a WAV file", notWave, QStringLiteral("is not a WAV file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sound sound(folder.path());
        QStringList reasons;
        sound.Failed = [&reasons](const QString& reason) { reasons << reason; };
        sound.PlayFile(c.Path);
        // No event loop runs here, so the reason has to be reported before PlayFile returns, and
        // exactly once. The test stops otherwise, as reasons[0] below needs an entry.
        ASSERT_EQ(reasons.size(), 1);
        EXPECT_TRUE(reasons[0].contains(device ? c.Reason : QStringLiteral("no audio output device")))
            << reasons[0].toStdString();
    }
}

TEST(WinMmSound, TheAlarmSoundStartsWhereADeviceExists)
{
    // Without a device PlayFile would report a failure, as the test above expects, and the empty
    // list of reasons checked below could not be reached.
    if (waveOutGetNumDevs() == 0)
        GTEST_SKIP() << "no audio output device";
    Sound sound(QStringLiteral(KALVORA_RUNTIME_DIR));
    QStringList reasons;
    sound.Failed = [&reasons](const QString& reason) { reasons << reason; };
    sound.PlayFile(QStringLiteral(KALVORA_RUNTIME_DIR "/newsalarm.wav"));
    sound.PlayFile(QStringLiteral(KALVORA_RUNTIME_DIR "/newsalarm.wav")); // restarted, not queued
    // Success shows only as silence from Failed, for the first start and for the restart alike;
    // whether anything is heard is not checked.
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u'\n').toStdString();
}

} // namespace
