// The Windows packages end to end, under Wine on an X server: the installer installs silently; the
// installed program fetches from a local server, stores the week, writes the pause file byte for byte
// as the Linux build does, shows the window beneath through the overlay's black and lets clicks on
// the black through while a click on a text cell (beside a stroke, or on it) is the overlay's and
// gives it the keyboard, takes over a second start, and saves its settings when closed;
// kalvora-pausefile.exe writes the same bytes, and so does the windowless kalvora-pausefile-w.exe,
// into its log file; the log-on task is registered and removed through Wine's Task Scheduler; both
// packages carry the libraries' notices; a second install upgrades in place, and the uninstaller
// leaves the settings and the saved week, refuses while a program runs, and waits and reports when
// run in place (_?=).
//
// scripts/test-windows runs it with: KALVORA_WINE, WINEPREFIX (made ready), KALVORA_SETUP (the
// installer, built to fetch from 127.0.0.1:KALVORA_FEED_PORT), KALVORA_ZIP (the portable package),
// KALVORA_LINUX_PAUSEFILE (the Linux kalvora-pausefile built for the same address), KALVORA_VERSION
// and KALVORA_SCREENSHOTS.
#include "tests/support/LocalHttpServer.h"
#include "tests/support/XClient.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString Env(const char* name)
{
    return qEnvironmentVariable(name);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A fixed zone that both C run-times read alike: three hours east of UTC, no daylight saving (Wine's
// C run-time knows no zone names).
const QString Zone = QStringLiteral("UTC-3");

// The drive C: of the scratch Wine prefix, and the folders the program uses on it.
QString DriveC()
{
    return Env("WINEPREFIX") + QStringLiteral("/drive_c");
}
QString InstallFolder()
{
    return DriveC() + QStringLiteral("/Program Files/Kalvora");
}
// Wine names the user's folder after the Unix user.
QString DocumentsFolder()
{
    const QDir users(DriveC() + QStringLiteral("/users"));
    for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (user != QLatin1String("Public") &&
            QFileInfo(users.filePath(user) + QStringLiteral("/Documents")).isDir())
            return users.filePath(user) + QStringLiteral("/Documents");
    }
    return QString();
}
QString DataFolder()
{
    return DocumentsFolder() + QStringLiteral("/Kalvora");
}

struct Outcome
{
    int Status = -1;
    QByteArray Output;
    QByteArray Errors;
};

QProcessEnvironment WineEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("winemenubuilder.exe=d"));
    environment.insert(QStringLiteral("TZ"), Zone);
    return environment;
}

// Runs a Windows program (a Windows path, or one in the prefix) under Wine to its end.
Outcome RunWine(const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(WineEnvironment());
    process.start(Env("KALVORA_WINE"), arguments);
    Outcome outcome;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return outcome;
    }
    outcome.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.Output = process.readAllStandardOutput();
    outcome.Errors = process.readAllStandardError();
    return outcome;
}

const QString ProgramFilesKalvora = QStringLiteral("C:\\Program Files\\Kalvora\\");
const QString UninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kalvora");

// The uninstaller as the README has it for scripts: in place (_?= and the folder, unquoted and last),
// waited for by start /wait.
Outcome UninstallInPlace()
{
    // Wine quotes an argument that holds a space; the folder's two words go as two.
    return RunWine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("start"), QString(),
                    QStringLiteral("/wait"), ProgramFilesKalvora + QStringLiteral("Uninstall.exe"),
                    QStringLiteral("/S"), QStringLiteral("_?=C:\\Program"),
                    QStringLiteral("Files\\Kalvora")});
}

// Where Wine's Task Scheduler keeps a registered task: the definition as Wine read it.
QString TaskDefinition()
{
    return DriveC() + QStringLiteral("/windows/system32/tasks/Kalvora pause file");
}

// The size of the files under a folder, in KiB.
qint64 FolderKib(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += QFileInfo(files.next()).size();
    return bytes / 1024;
}

// A value of an executable's version information (the UTF-16 key, then its value on a four-byte
// boundary), read from the file's bytes.
QString VersionValue(const QByteArray& executable, const QString& key)
{
    const QByteArray name =
        QByteArray(reinterpret_cast<const char*>(key.utf16()), key.size() * 2) + QByteArray(2, 0);
    const qsizetype at = executable.indexOf(name);
    if (at < 0)
        return {};
    qsizetype value = at + name.size();
    value += (4 - value % 4) % 4;
    QString text;
    for (; value + 1 < executable.size(); value += 2) {
        const char16_t c = char16_t(uchar(executable[value]) | uchar(executable[value + 1]) << 8);
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

// A week around today (UTC) with titles in the feed's code page: a comma, the euro sign, curly
// quotes; one currency that is not selected.
QByteArray Week()
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const auto event = [](const QDate& day, const char* time, const char* country, const char* impact,
                          const char* title) {
        return "<event><title>" + QByteArray(title) + "</title><country>" + country + "</country><date>" +
               day.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() + "</date><time>" + time +
               "</time><impact>" + impact +
               "</impact><forecast>0.3%</forecast><previous>0.1%</previous></event>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n" +
           event(today, "12:30am", "USD", "High", "CPI m/m, Revised") +
           event(today, "9:00am", "USD", "Medium",
                 "\x93"
                 "Flash\x94 Manufacturing PMI") +
           event(today, "1:00pm", "USD", "Low", "Treasury \x80 Auction") +
           event(today, "2:00pm", "JPY", "High", "Not selected") +
           event(today.addDays(1), "10:00am", "USD", "High", "Tomorrow's Speech") + "</weeklyevents>\n";
}

// The settings both programs start from: Autostart (which selects USD), the pause file on, the
// overlay in the top-left corner, fonts that Wine has.
QByteArray SettingsWithPauseFile(const QByteArray& pauseFile)
{
    return "[Settings]\r\nRGFilter=2\r\nchkAutoStart=1\r\nchkSave=1\r\n[Font]\r\nFontName=Liberation Sans\r\n"
           "[Position]\r\nPosTop=0\r\nPosLeft=0\r\n[Pause]\r\nMakeFile=1\r\nPauseFile=" +
           pauseFile + "\r\n";
}

int CountPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

// The first pixel of the colour whose neighbours within radius all have it too.
std::optional<QPoint> InsideOf(const QImage& image, QRgb colour, int radius)
{
    for (int y = radius; y < image.height() - radius; ++y)
        for (int x = radius; x < image.width() - radius; ++x) {
            bool all = true;
            for (int dy = -radius; dy <= radius && all; ++dy)
                for (int dx = -radius; dx <= radius && all; ++dx)
                    all = (image.pixel(x + dx, y + dy) & 0xFFFFFF) == (colour & 0xFFFFFF);
            if (all)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// The black pixels with no pixel of text (neither black nor the colour beneath) within a text
// cell's reach of them: 8 pixels across, 12 up or down.
int BlackAwayFromText(const QImage& image, QRgb beneath)
{
    const auto text = [&](int x, int y) {
        const QRgb colour = image.pixel(x, y) & 0xFFFFFF;
        return colour != 0 && colour != (beneath & 0xFFFFFF);
    };
    int away = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                continue;
            bool near = false;
            for (int dy = std::max(-y, -12); dy <= 12 && y + dy < image.height() && !near; ++dy)
                for (int dx = std::max(-x, -8); dx <= 8 && x + dx < image.width() && !near; ++dx)
                    near = text(x + dx, y + dy);
            away += near ? 0 : 1;
        }
    return away;
}

// A black pixel right beside one of the colour: just off a stroke of text, inside its cell.
std::optional<QPoint> BesideStroke(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0 &&
                ((image.pixel(x - 1, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ||
                 (image.pixel(x + 1, y) & 0xFFFFFF) == (colour & 0xFFFFFF)))
                return QPoint(x, y);
    return std::nullopt;
}

class WindowsPackages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Installed = RunWine({Env("KALVORA_SETUP"), QStringLiteral("/S")});
        // What the Linux build writes for the same week and settings.
        Server = new FeedServer;
        QTemporaryDir home;
        const QString settings = home.filePath(QStringLiteral("Vorakal.ini"));
        const QString pause = home.filePath(QStringLiteral("pause.txt"));
        WriteFile(settings, SettingsWithPauseFile("unused"));
        QProcess reference;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("TZ"), Zone);
        reference.setProcessEnvironment(environment);
        reference.start(Env("KALVORA_LINUX_PAUSEFILE"),
                        {QStringLiteral("--once"), QStringLiteral("--settings"), settings,
                         QStringLiteral("--pause-file"), pause});
        reference.waitForFinished(60000);
        LinuxPauseFile = ReadFile(pause);
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }

    struct FeedServer
    {
        FeedServer() : Http(qEnvironmentVariableIntValue("KALVORA_FEED_PORT"))
        {
            Http.Server.Get("/ff_calendar_thisweek.xml",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_content(Week().toStdString(), "text/xml");
                            });
        }
        LocalHttpServer Http;
    };

    static inline Outcome Installed;
    static inline FeedServer* Server = nullptr;
    static inline QByteArray LinuxPauseFile;
};

TEST_F(WindowsPackages, TheInstallerInstallsSilently)
{
    ASSERT_EQ(Installed.Status, 0) << Installed.Errors.toStdString();
    for (const char* file :
         {"kalvora.exe", "kalvora-pausefile.exe", "Uninstall.exe", "Qt6Core.dll", "libxml2.dll",
          "platforms/qwindows.dll", "tls/qschannelbackend.dll", "newsalarm.wav", "alarm.png", "alarm2.png"})
        EXPECT_TRUE(QFile::exists(InstallFolder() + u'/' + QLatin1String(file))) << file;
    EXPECT_TRUE(QFile::exists(
        DriveC() + QStringLiteral("/ProgramData/Microsoft/Windows/Start Menu/Programs/Kalvora.lnk")));
    const Outcome registered =
        RunWine({QStringLiteral("reg"), QStringLiteral("query"),
                 QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kalvora")});
    EXPECT_TRUE(registered.Output.contains(Env("KALVORA_VERSION").toLatin1()))
        << registered.Output.toStdString();
    EXPECT_TRUE(registered.Output.contains("Uninstall.exe\" /S")) << registered.Output.toStdString();
}

TEST_F(WindowsPackages, TheUninstallEntryAndTheInstallerSayWhatTheyAre)
{
    ASSERT_EQ(Installed.Status, 0);
    const Outcome registered = RunWine({QStringLiteral("reg"), QStringLiteral("query"), UninstallKey});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("EstimatedSize\\s+REG_DWORD\\s+0x([0-9a-fA-F]+)"))
            .match(QString::fromLocal8Bit(registered.Output));
    ASSERT_TRUE(size.hasMatch()) << registered.Output.toStdString();
    const qint64 kib = FolderKib(InstallFolder());
    EXPECT_NEAR(size.captured(1).toLongLong(nullptr, 16), kib, kib / 100 + 1)
        << "KiB of the installed folder";

    const QByteArray setup = ReadFile(Env("KALVORA_SETUP"));
    EXPECT_EQ(VersionValue(setup, QStringLiteral("CompanyName")), QStringLiteral("The Kalvora developers"));
    EXPECT_EQ(VersionValue(setup, QStringLiteral("FileVersion")), Env("KALVORA_VERSION"));
    EXPECT_TRUE(
        VersionValue(setup, QStringLiteral("LegalCopyright")).startsWith(QStringLiteral("Copyright (c) ")));
}

// Qt's LGPL with the GPL it builds on, the notices of the code Qt builds in, libxml2's, the compiler's
// run-time libraries', Qt's local patches, and the file that says where the sources are: in the
// installed folder and in the zip alike.
TEST_F(WindowsPackages, BothPackagesCarryTheLibrariesNotices)
{
    ASSERT_EQ(Installed.Status, 0);
    QStringList expected = {QStringLiteral("LICENSE.txt"),
                            QStringLiteral("THIRD-PARTY.txt"),
                            QStringLiteral("licenses/qt/LGPL-3.0-only.txt"),
                            QStringLiteral("licenses/qt/GPL-3.0-only.txt"),
                            QStringLiteral("licenses/libxml2.txt"),
                            QStringLiteral("licenses/gcc-runtime.txt"),
                            QStringLiteral("licenses/mingw-w64.txt")};
    for (const char* bundled : {"zlib", "pcre2", "libpng", "freetype", "harfbuzz-ng", "doubleconversion",
                                "md4c", "tinycbor", "unicode-cldr", "psl"})
        expected << QStringLiteral("licenses/qt/third-party/%1.txt").arg(QLatin1String(bundled));
    const QStringList patches =
        QDir(QStringLiteral(KALVORA_SOURCE_DIR "/scripts/windows")).entryList({QStringLiteral("qt-*.patch")});
    ASSERT_FALSE(patches.isEmpty());
    for (const QString& patch : patches)
        expected << QStringLiteral("licenses/qt/patches/") + patch;

    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), Env("KALVORA_ZIP")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QString zipped = QString::fromUtf8(unzip.readAllStandardOutput());
    const QString top = QStringLiteral("Kalvora-%1-win64/").arg(Env("KALVORA_VERSION"));
    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(QFile::exists(InstallFolder() + u'/' + file));
        EXPECT_TRUE(zipped.contains(u'\n' + top + file + u'\n') || zipped.startsWith(top + file + u'\n'));
    }
    EXPECT_TRUE(ReadFile(InstallFolder() + QStringLiteral("/licenses/gcc-runtime.txt"))
                    .contains("GCC RUNTIME LIBRARY EXCEPTION"));
    EXPECT_TRUE(
        ReadFile(InstallFolder() + QStringLiteral("/licenses/mingw-w64.txt")).contains("winpthreads"));
    EXPECT_TRUE(ReadFile(InstallFolder() + QStringLiteral("/licenses/qt/LGPL-3.0-only.txt"))
                    .contains("GNU LESSER GENERAL PUBLIC LICENSE"));
    const QByteArray thirdParty = ReadFile(InstallFolder() + QStringLiteral("/THIRD-PARTY.txt"));
    for (const QByteArray& said :
         {QByteArray("qt6-base, version 6.4.2+"), QByteArray("libxml2, version 2.9.14+"),
          QByteArray("apt-get source qt6-base="), QByteArray("Replacing Qt")})
        EXPECT_TRUE(thirdParty.contains(said)) << said.data();
    for (const QString& patch : patches)
        EXPECT_TRUE(thirdParty.contains(patch.toLatin1())) << patch.toStdString();
    EXPECT_EQ(ReadFile(InstallFolder() + QStringLiteral("/licenses/qt/patches/") + patches.first()),
              ReadFile(QStringLiteral(KALVORA_SOURCE_DIR "/scripts/windows/") + patches.first()))
        << "the patch as it was applied";
}

TEST_F(WindowsPackages, TheLinuxBuildWroteTheReference)
{
    ASSERT_TRUE(Server->Http.Listening) << "the feed's port is taken";
    EXPECT_TRUE(LinuxPauseFile.contains("\x93"
                                        "Flash\x94 Manufacturing PMI"))
        << LinuxPauseFile.toStdString();
    EXPECT_TRUE(LinuxPauseFile.contains("CPI m/m; Revised,HIGH\r\n"));
}

TEST_F(WindowsPackages, TheInstalledProgramFetchesDrawsWritesAndSaves)
{
    ASSERT_EQ(Installed.Status, 0);
    ASSERT_FALSE(DocumentsFolder().isEmpty());
    const QString pauseFile = DriveC() + QStringLiteral("/kalvora-e2e/pause.txt");
    QFile::remove(pauseFile);
    WriteFile(DataFolder() + QStringLiteral("/Vorakal.ini"),
              SettingsWithPauseFile("C:\\kalvora-e2e\\pause.txt"));
    QDir().mkpath(QFileInfo(pauseFile).path());

    // The window beneath the overlay's top-left part, as a trading terminal would be.
    XClient other;
    const QRect beneath(0, 0, 560, 180);
    const QRgb blue = qRgb(0x33, 0x66, 0xcc);
    const xcb_window_t terminal = other.CreateWindow(beneath, blue);

    QProcess program;
    program.setProcessEnvironment(WineEnvironment());
    program.start(Env("KALVORA_WINE"), {ProgramFilesKalvora + QStringLiteral("kalvora.exe")});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Wine takes a few seconds to the first window.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(pauseFile); }, 60000)) << "no pause file was written";
    EXPECT_EQ(ReadFile(pauseFile), LinuxPauseFile) << "the same bytes as the Linux build's";
    EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("/news.xml")), Week());

    // The overlay's black shows the window beneath; the text is drawn over it.
    QImage screen;
    const bool drawn = WaitUntil(
        [&] {
            screen = other.Grab(beneath);
            return CountPixels(screen, blue) > 1000 && CountPixels(screen, qRgb(255, 0, 0)) > 20;
        },
        20000);
    // Kept also when the test fails: the picture says what was on the screen instead.
    QDir().mkpath(Env("KALVORA_SCREENSHOTS"));
    screen.save(Env("KALVORA_SCREENSHOTS") + QStringLiteral("/windows-overlay.png"));
    other.Grab(QRect(0, 0, 1920, 1080))
        .save(Env("KALVORA_SCREENSHOTS") + QStringLiteral("/windows-screen.png"));
    ASSERT_TRUE(drawn) << "no overlay text over the window beneath";
    // Black is see-through: the window beneath shows round the text's cells. The cells themselves
    // are at the lowest alpha, so that all of a cell takes clicks; Wine's X11 driver shows per-pixel
    // alpha as a shape, without blending, and draws them black.
    EXPECT_EQ(BlackAwayFromText(screen, blue), 0) << "black is the see-through colour";

    // A click on a see-through pixel reaches the window beneath.
    const std::optional<QPoint> clear = InsideOf(screen, blue, 6);
    ASSERT_TRUE(clear.has_value());
    other.HeardButtonPress(terminal);
    other.Click(beneath.topLeft() + *clear);
    EXPECT_TRUE(WaitUntil([&] { return other.HeardButtonPress(terminal); }, 3000));

    // A click one pixel beside a stroke, inside the text's cell, is the overlay's.
    const std::optional<QPoint> beside = BesideStroke(screen, qRgb(255, 0, 0));
    ASSERT_TRUE(beside.has_value());
    other.Click(beneath.topLeft() + *beside);
    // The server gives a press to the one window it falls on as it takes it in: had this one gone
    // through, the terminal would have heard it by now.
    EXPECT_FALSE(other.HeardButtonPress(terminal)) << "a click beside a stroke went through";

    // A click on the text does not, and gives the overlay the keyboard: the arrow key moves it.
    const std::optional<QPoint> text = InsideOf(screen, qRgb(255, 0, 0), 0);
    ASSERT_TRUE(text.has_value());
    other.Click(beneath.topLeft() + *text);
    EXPECT_FALSE(other.HeardButtonPress(terminal));
    // Wine gives the overlay the keyboard in its own time and shows nothing of it on X (the focus
    // stays with the pointer there): a key pressed before goes to the window that had it.
    QThread::msleep(500);
    other.PressKey(0xff53); // Right
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage moved = other.Grab(beneath);
            return (moved.pixel(text->x() + 10, text->y()) & 0xFFFFFF) == (qRgb(255, 0, 0) & 0xFFFFFF) &&
                   moved != screen;
        },
        5000))
        << "the overlay did not move 10 pixels to the right";

    // A second start hands over to the running copy and ends.
    const Outcome second = RunWine({ProgramFilesKalvora + QStringLiteral("kalvora.exe")}, 60000);
    EXPECT_EQ(second.Status, 0);
    EXPECT_EQ(program.state(), QProcess::Running);

    // Closed as Windows closes a program (WM_CLOSE to its windows): it saves its settings and ends.
    const Outcome closed =
        RunWine({QStringLiteral("taskkill"), QStringLiteral("/im"), QStringLiteral("kalvora.exe")});
    EXPECT_EQ(closed.Status, 0) << closed.Output.toStdString();
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end when closed";
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray saved = ReadFile(DataFolder() + QStringLiteral("/Vorakal.ini"));
    EXPECT_TRUE(saved.contains("PosLeft=10\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("[Countries]\r\nCountry0=1\r\n")) << "USD from Autostart, saved at the end";
    EXPECT_TRUE(saved.contains("PauseFile=C:\\kalvora-e2e\\pause.txt\r\n"));
}

TEST_F(WindowsPackages, ThePauseFileServiceWritesTheSameBytes)
{
    ASSERT_EQ(Installed.Status, 0);
    const QString settings = DriveC() + QStringLiteral("/kalvora-e2e/service.ini");
    const QString pauseFile = DriveC() + QStringLiteral("/kalvora-e2e/service-pause.txt");
    WriteFile(settings, SettingsWithPauseFile("unused"));
    const Outcome once =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora-pausefile.exe"), QStringLiteral("--once"),
                 QStringLiteral("--settings"), QStringLiteral("C:\\kalvora-e2e\\service.ini"),
                 QStringLiteral("--pause-file"), QStringLiteral("C:\\kalvora-e2e\\service-pause.txt")});
    EXPECT_EQ(once.Status, 0) << once.Errors.toStdString();
    EXPECT_TRUE(once.Errors.contains("fetched 5 events from the server")) << once.Errors.toStdString();
    EXPECT_EQ(ReadFile(pauseFile), LinuxPauseFile);

    const Outcome usage = RunWine(
        {ProgramFilesKalvora + QStringLiteral("kalvora-pausefile.exe"), QStringLiteral("--frobnicate")});
    EXPECT_EQ(usage.Status, 2);
}

// The windowless build writes the same bytes and keeps its log in the data folder, not on standard
// error, which a program without a console lacks.
TEST_F(WindowsPackages, TheWindowlessServiceWritesTheSameBytesAndLogsToItsFile)
{
    ASSERT_EQ(Installed.Status, 0);
    const QString settings = DriveC() + QStringLiteral("/kalvora-e2e/windowless.ini");
    const QString pauseFile = DriveC() + QStringLiteral("/kalvora-e2e/windowless-pause.txt");
    const QString log = DataFolder() + QStringLiteral("/kalvora-pausefile.log");
    WriteFile(settings, SettingsWithPauseFile("unused"));
    QFile::remove(log);
    const Outcome once =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora-pausefile-w.exe"), QStringLiteral("--once"),
                 QStringLiteral("--settings"), QStringLiteral("C:\\kalvora-e2e\\windowless.ini"),
                 QStringLiteral("--pause-file"), QStringLiteral("C:\\kalvora-e2e\\windowless-pause.txt")});
    EXPECT_EQ(once.Status, 0) << ReadFile(log).toStdString();
    EXPECT_EQ(ReadFile(pauseFile), LinuxPauseFile);
    const QByteArray logged = ReadFile(log);
    EXPECT_TRUE(logged.contains("fetched 5 events from the server\r\n")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("settings from C:\\kalvora-e2e\\windowless.ini")) << logged.toStdString();
    EXPECT_FALSE(once.Errors.contains("fetched")) << once.Errors.toStdString();
}

// Registered through Wine's Task Scheduler, which keeps the definition's settings as it read them
// (it reads no triggers, principals or actions: those rest on the definition's unit test); replaced
// by a second registration; removed; a removal of no task is a failure.
TEST_F(WindowsPackages, TheLogOnTaskIsRegisteredReplacedAndRemoved)
{
    ASSERT_EQ(Installed.Status, 0);
    const QString program = ProgramFilesKalvora + QStringLiteral("kalvora-pausefile.exe");
    WriteFile(DriveC() + QStringLiteral("/kalvora-e2e/service.ini"), SettingsWithPauseFile("unused"));
    const Outcome installed =
        RunWine({program, QStringLiteral("--install-task"), QStringLiteral("--settings"),
                 QStringLiteral("C:\\kalvora-e2e\\service.ini")});
    EXPECT_EQ(installed.Status, 0) << installed.Errors.toStdString();
    EXPECT_TRUE(installed.Output.contains("registered the task \"Kalvora pause file\""))
        << installed.Output.toStdString();
    EXPECT_TRUE(
        installed.Output.contains("\"C:\\Program Files\\Kalvora\\kalvora-pausefile-w.exe\" --settings "
                                  "C:\\kalvora-e2e\\service.ini"))
        << installed.Output.toStdString();
    const QByteArray definition = ReadFile(TaskDefinition());
    for (const QByteArray& setting :
         {QByteArray("<DisallowStartIfOnBatteries>false<"), QByteArray("<StopIfGoingOnBatteries>false<"),
          QByteArray("<ExecutionTimeLimit>PT0S<"), QByteArray("<MultipleInstancesPolicy>IgnoreNew<"),
          QByteArray("<Hidden>true<"), QByteArray("<Author>")})
        EXPECT_TRUE(definition.contains(setting)) << setting.data() << "\n" << definition.toStdString();

    EXPECT_EQ(RunWine({program, QStringLiteral("--install-task")}).Status, 0) << "replaced";
    const Outcome removed = RunWine({program, QStringLiteral("--remove-task")});
    EXPECT_EQ(removed.Status, 0) << removed.Errors.toStdString();
    EXPECT_FALSE(QFile::exists(TaskDefinition()));
    const Outcome none = RunWine({program, QStringLiteral("--remove-task")});
    EXPECT_EQ(none.Status, 2);
    EXPECT_TRUE(none.Errors.contains("schtasks did not remove the task \"Kalvora pause file\""))
        << none.Errors.toStdString();

    const Outcome missing = RunWine({program, QStringLiteral("--install-task"), QStringLiteral("--settings"),
                                     QStringLiteral("C:\\kalvora-e2e\\none.ini")});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(missing.Errors.contains("does not exist")) << missing.Errors.toStdString();
    EXPECT_FALSE(QFile::exists(TaskDefinition()));
}

TEST_F(WindowsPackages, HelpAndVersionAnswerOnTheConsole)
{
    ASSERT_EQ(Installed.Status, 0);
    const Outcome version =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora.exe"), QStringLiteral("--version")});
    EXPECT_EQ(version.Status, 0);
    // Standard output is in text mode, as Windows programs write it.
    EXPECT_EQ(version.Output, "kalvora " + Env("KALVORA_VERSION").toLatin1() + "\r\n");
    const Outcome help =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora.exe"), QStringLiteral("--help")});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Output.startsWith("Usage: kalvora [options]")) << help.Output.toStdString();
    const Outcome unknown =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora.exe"), QStringLiteral("--frobnicate")});
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_TRUE(unknown.Errors.contains("Unknown option 'frobnicate'")) << unknown.Errors.toStdString();

    // kalvora.com beside it, which cmd runs for "kalvora", passes on kalvora.exe's output and status.
    const Outcome console =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora.com"), QStringLiteral("--version")});
    EXPECT_EQ(console.Status, 0);
    EXPECT_EQ(console.Output, version.Output);
    const Outcome consoleUnknown =
        RunWine({ProgramFilesKalvora + QStringLiteral("kalvora.com"), QStringLiteral("--frobnicate")});
    EXPECT_EQ(consoleUnknown.Status, 2);
}

TEST_F(WindowsPackages, ASecondInstallUpgradesInPlaceAndTheUninstallerKeepsTheSettings)
{
    ASSERT_EQ(Installed.Status, 0);
    const QString settings = DataFolder() + QStringLiteral("/Vorakal.ini");
    if (!QFile::exists(settings))
        WriteFile(settings, SettingsWithPauseFile("C:\\kalvora-e2e\\pause.txt"));
    WriteFile(DataFolder() + QStringLiteral("/news.xml"), Week());
    const QByteArray before = ReadFile(settings);

    const Outcome again = RunWine({Env("KALVORA_SETUP"), QStringLiteral("/S")});
    EXPECT_EQ(again.Status, 0);
    EXPECT_TRUE(QFile::exists(InstallFolder() + QStringLiteral("/kalvora.exe")));
    EXPECT_EQ(ReadFile(settings), before);

    // As Windows runs it for a silent removal (the registry's QuietUninstallString): the uninstaller
    // hands over to a copy of itself outside the folder and returns, and the copy does the work, with
    // no status to wait for.
    const Outcome removed =
        RunWine({ProgramFilesKalvora + QStringLiteral("Uninstall.exe"), QStringLiteral("/S")});
    EXPECT_EQ(removed.Status, 0);
    EXPECT_TRUE(WaitUntil([] { return !QFileInfo::exists(InstallFolder()); }, 60000))
        << "the program's folder is still there";
    EXPECT_FALSE(QFile::exists(InstallFolder() + QStringLiteral("/kalvora.exe")));
    EXPECT_FALSE(QFile::exists(InstallFolder() + QStringLiteral("/platforms/qwindows.dll")));
    EXPECT_FALSE(QFile::exists(
        DriveC() + QStringLiteral("/ProgramData/Microsoft/Windows/Start Menu/Programs/Kalvora.lnk")));
    EXPECT_EQ(ReadFile(settings), before) << "the settings survive an uninstall";
    EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("/news.xml")), Week()) << "and so does the saved week";

    // The copy of the uninstaller that does the work ends with the uninstall entry: until it has, a
    // new install would race it.
    EXPECT_TRUE(WaitUntil(
        [] {
            return RunWine({QStringLiteral("reg"), QStringLiteral("query"), UninstallKey}).Status != 0;
        },
        60000));

    // In place, as scripts run it: refused with a status while the service runs, nothing removed.
    ASSERT_EQ(RunWine({Env("KALVORA_SETUP"), QStringLiteral("/S")}).Status, 0);
    const QString program = ProgramFilesKalvora + QStringLiteral("kalvora-pausefile.exe");
    const Outcome installed = RunWine({program, QStringLiteral("--install-task")});
    ASSERT_EQ(installed.Status, 0) << installed.Output.toStdString() << installed.Errors.toStdString();
    QProcess service;
    service.setProcessEnvironment(WineEnvironment());
    service.start(Env("KALVORA_WINE"),
                  {program, QStringLiteral("--settings"), QStringLiteral("C:\\kalvora-e2e\\service.ini"),
                   QStringLiteral("--pause-file"), QStringLiteral("C:\\kalvora-e2e\\service-pause.txt")});
    QByteArray serviceLog;
    ASSERT_TRUE(WaitUntil(
        [&] {
            serviceLog += service.readAllStandardError();
            return serviceLog.contains("settings from");
        },
        60000))
        << serviceLog.toStdString();
    const Outcome refused = UninstallInPlace();
    EXPECT_NE(refused.Status, 0) << "a running kalvora-pausefile.exe";
    EXPECT_TRUE(QFile::exists(InstallFolder() + QStringLiteral("/kalvora.exe")));
    EXPECT_EQ(RunWine({QStringLiteral("reg"), QStringLiteral("query"), UninstallKey}).Status, 0);
    RunWine({QStringLiteral("taskkill"), QStringLiteral("/f"), QStringLiteral("/im"),
             QStringLiteral("kalvora-pausefile.exe")});
    ASSERT_TRUE(service.waitForFinished(30000));

    // Then it waits until all is removed, reports 0, and leaves itself to the caller.
    const Outcome inPlace = UninstallInPlace();
    EXPECT_EQ(inPlace.Status, 0);
    EXPECT_FALSE(QFile::exists(InstallFolder() + QStringLiteral("/kalvora.exe")))
        << "removed before it returned";
    EXPECT_FALSE(QFile::exists(InstallFolder() + QStringLiteral("/licenses/qt/LGPL-3.0-only.txt")));
    EXPECT_FALSE(QFile::exists(TaskDefinition())) << "the log-on task goes with the program";
    EXPECT_NE(RunWine({QStringLiteral("reg"), QStringLiteral("query"), UninstallKey}).Status, 0);
    EXPECT_TRUE(QFile::exists(InstallFolder() + QStringLiteral("/Uninstall.exe")));
    RunWine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("del"),
             ProgramFilesKalvora + QStringLiteral("Uninstall.exe")});
    RunWine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("rmdir"),
             QStringLiteral("C:\\Program Files\\Kalvora")});
    EXPECT_FALSE(QFileInfo::exists(InstallFolder()));
    EXPECT_EQ(ReadFile(settings), before);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
