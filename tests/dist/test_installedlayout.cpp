// The installed program as a user's system gets it: cmake --install into a temporary prefix and the
// Debian package built by CPack hold the same files; the menu entry and the AppStream metadata pass
// their validators; the installed programs start through bin/; the package has no lintian errors.
#include "BuildSettings.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every file and link below the prefix, relative to it.
const std::set<std::string> Layout = {
    "bin/kalvora",
    "bin/kalvora-pausefile",
    "lib/kalvora/kalvora",
    "lib/kalvora/alarm.png",
    "lib/kalvora/alarm2.png",
    "lib/kalvora/modules/libkalvora-sound.so",
    "lib/kalvora/newsalarm.wav",
    "lib/systemd/user/kalvora-pausefile.service",
    "share/applications/org.kalvora.Kalvora.desktop",
    "share/doc/kalvora/changelog.gz",
    "share/doc/kalvora/copyright",
    "share/icons/hicolor/128x128/apps/org.kalvora.Kalvora.png",
    "share/icons/hicolor/256x256/apps/org.kalvora.Kalvora.png",
    "share/icons/hicolor/48x48/apps/org.kalvora.Kalvora.png",
    "share/icons/hicolor/scalable/apps/org.kalvora.Kalvora.svg",
    "share/man/man1/kalvora-pausefile.1.gz",
    "share/man/man1/kalvora.1.gz",
    "share/metainfo/org.kalvora.Kalvora.metainfo.xml",
};

// Status stays -1 and Output empty when the program could not start, ran out of time or crashed,
// so a check for 0 fails in each of these cases too.
struct Outcome
{
    int Status = -1;
    QString Output;
};

// Runs a program to its end and waits for it, two minutes unless told otherwise. An empty folder
// keeps the current one. A program still running at the limit is killed when the QProcess goes out
// of scope.
Outcome RunProgram(const QString& program, const QStringList& arguments, const QString& folder = QString(),
                   int timeoutMs = 120000)
{
    QProcess process;
    // Standard error joins the output, so warnings reach the checks on Output and the failure
    // messages whichever stream a tool writes them to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Outcome run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Output = QString::fromUtf8(process.readAll());
    return run;
}

// Folders are walked but not listed, so an empty folder goes unnoticed. The set makes the order in
// which the disk returns the files irrelevant.
std::set<std::string> FilesBelow(const QString& root)
{
    std::set<std::string> files;
    // Hidden brings in dot files and System brings in broken links; without them a stray file or a
    // dangling link would be missed in the comparison.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()).toStdString());
    return files;
}

// Looks the tool up in PATH, so that a test can skip where it is absent instead of failing with
// status -1.
bool Installed(const char* tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

// The install runs once for the suite and its results are kept in static members. The tests share
// that one tree and must only read it.
class InstalledLayout : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Prefix = new QTemporaryDir;
        const Outcome install = RunProgram(QStringLiteral("cmake"),
                                           {QStringLiteral("--install"), QStringLiteral(KALVORA_BUILD_DIR),
                                            QStringLiteral("--prefix"), Prefix->path()});
        // Kept even when the install failed: SetUp checks the status before each test and prints
        // this text, so every test reports the cause instead of a missing file.
        InstallOutput = new QString(install.Output);
        InstallStatus = install.Status;
    }
    static void TearDownTestSuite()
    {
        delete Prefix;
        delete InstallOutput;
    }
    void SetUp() override { ASSERT_EQ(InstallStatus, 0) << InstallOutput->toStdString(); }

    static QString Path(const char* relative) { return Prefix->filePath(QString::fromLatin1(relative)); }

    static inline QTemporaryDir* Prefix = nullptr;
    static inline QString* InstallOutput = nullptr;
    static inline int InstallStatus = -1;
};

TEST_F(InstalledLayout, HoldsEveryFileInItsPlace)
{
    // Equal sets mean that a file too many fails as well as a missing one; a newly installed file
    // has to be added to Layout.
    EXPECT_EQ(FilesBelow(Prefix->path()), Layout);
    // The desktop program lies beside its sound and pictures; bin/ holds a relative link to it.
    const QFileInfo link(Path("bin/kalvora"));
    EXPECT_TRUE(link.isSymLink());
    // symLinkTarget gives an absolute path even for a relative link, so the expected side is made
    // absolute as well.
    EXPECT_EQ(link.symLinkTarget(), QFileInfo(Path("lib/kalvora/kalvora")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(Path("bin/kalvora-pausefile")).isExecutable());
}

TEST_F(InstalledLayout, BothProgramsStartFromBinAndTellTheirVersion)
{
    for (const char* program : {"bin/kalvora", "bin/kalvora-pausefile"}) {
        SCOPED_TRACE(program);
        const Outcome run = RunProgram(Path(program), {QStringLiteral("--version")});
        EXPECT_EQ(run.Status, 0) << run.Output.toStdString();
        // Contains and not equality, so a program name or line break around the version does not
        // matter.
        EXPECT_TRUE(run.Output.contains(QStringLiteral(KALVORA_VERSION_TEXT))) << run.Output.toStdString();
    }
}

TEST_F(InstalledLayout, TheMenuEntryAndTheMetadataPassTheirValidators)
{
    if (!Installed("desktop-file-validate") || !Installed("appstreamcli"))
        GTEST_SKIP() << "desktop-file-utils or appstream is not installed";
    const Outcome desktop = RunProgram(QStringLiteral("desktop-file-validate"),
                                       {Path("share/applications/org.kalvora.Kalvora.desktop")});
    EXPECT_EQ(desktop.Status, 0) << desktop.Output.toStdString();
    EXPECT_EQ(desktop.Output, QString()) << "no warnings either";
    // Without network access the result does not depend on whether the links in the metadata can
    // be reached.
    const Outcome metainfo =
        RunProgram(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                    Path("share/metainfo/org.kalvora.Kalvora.metainfo.xml")});
    EXPECT_EQ(metainfo.Status, 0) << metainfo.Output.toStdString();

    // They name what is installed: the program, its icon, and this version as the latest release.
    const QByteArray entry = ReadFile(Path("share/applications/org.kalvora.Kalvora.desktop"));
    // The line breaks on both sides pin the whole line: "TryExec=kalvora" or
    // "Exec=kalvora-pausefile" would not match.
    EXPECT_TRUE(entry.contains("\nExec=kalvora\n"));
    EXPECT_TRUE(entry.contains("\nIcon=org.kalvora.Kalvora\n"));
    const QByteArray metadata = ReadFile(Path("share/metainfo/org.kalvora.Kalvora.metainfo.xml"));
    EXPECT_TRUE(metadata.contains("<release version=\"" KALVORA_VERSION_TEXT "\""));
    EXPECT_TRUE(
        metadata.contains("<launchable type=\"desktop-id\">org.kalvora.Kalvora.desktop</launchable>"));
    const QByteArray unit = ReadFile(Path("lib/systemd/user/kalvora-pausefile.service"));
    // The unit is expected to name the configured bin folder, not the temporary prefix given to
    // cmake --install.
    EXPECT_TRUE(unit.contains("\nExecStart=" KALVORA_INSTALL_FULL_BINDIR "/kalvora-pausefile\n"));
}

TEST_F(InstalledLayout, TheDebianPackageHoldsTheSameFilesAndPassesLintian)
{
    if (!Installed("dpkg-deb") || !Installed("lintian") || !Installed("dpkg-shlibdeps"))
        GTEST_SKIP() << "dpkg-dev or lintian is not installed";
    QTemporaryDir packageDir;
    // Started in the build folder, where cpack finds its configuration, while -B sends the package
    // to a temporary folder. Packing gets five minutes instead of two.
    const Outcome cpack =
        RunProgram(QStringLiteral("cpack"),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packageDir.path()},
                   QStringLiteral(KALVORA_BUILD_DIR), 300000);
    ASSERT_EQ(cpack.Status, 0) << cpack.Output.toStdString();
    const QStringList debs = QDir(packageDir.path()).entryList({QStringLiteral("kalvora_*.deb")});
    ASSERT_EQ(debs.size(), 1) << cpack.Output.toStdString();
    const QString deb = packageDir.filePath(debs.first());

    const Outcome contents = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    ASSERT_EQ(contents.Status, 0);
    std::set<std::string> files;
    for (const QString& line : contents.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Each line starts with the entry's type and permissions, as in a tar listing; d marks a
        // folder, which Layout does not hold.
        if (line.startsWith(QLatin1Char('d')))
            continue; // folders
        // A line ending in "./usr/bin/kalvora -> ../lib/kalvora/kalvora" becomes "bin/kalvora". A
        // file outside ./usr/ becomes an empty text, which is not in Layout, so the comparison
        // fails.
        QString path = line.section(QLatin1String("./usr/"), 1).section(QLatin1String(" -> "), 0, 0);
        files.insert(path.toStdString());
    }
    EXPECT_EQ(files, Layout);

    const Outcome fields =
        RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Depends")});
    // Contains also accepts a longer package name such as libqt6widgets6t64, and any version bound
    // after it.
    EXPECT_TRUE(fields.Output.contains(QStringLiteral("libqt6widgets6")))
        << "dependencies come from the binaries";

    // Only errors change the exit status here; warnings leave it at 0, so they are looked for in
    // the output below.
    const Outcome lintian =
        RunProgram(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    EXPECT_EQ(lintian.Status, 0) << lintian.Output.toStdString();
    EXPECT_FALSE(lintian.Output.contains(QStringLiteral("E: "))) << lintian.Output.toStdString();
    EXPECT_FALSE(lintian.Output.contains(QStringLiteral("W: "))) << lintian.Output.toStdString();
}

} // namespace
