// The alarm sound's module: found beside the program, loaded on the first sound, absent without harm,
// and the program itself does not map the audio stack at start.
#include "desktop/Sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString RuntimeDir = QStringLiteral(KALVORA_RUNTIME_DIR);

QStringList NeededLibraries(const QString& file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    if (!readelf.waitForFinished(10000))
        return {};
    QStringList needed;
    for (const QString& line : QString::fromUtf8(readelf.readAllStandardOutput()).split(u'\n'))
        if (line.contains(QLatin1String("(NEEDED)")))
            needed << line.section(u'[', 1).section(u']', 0, 0);
    return needed;
}

QStringList Warnings;

void CollectWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    Warnings << message;
}

TEST(SoundModule, LoadsFromTheProgramFolderAndPlaysWithoutWaiting)
{
    Sound sound(RuntimeDir);
    ASSERT_TRUE(sound.LoadModule());
    // Twice the same file, then another: each call returns at once, with or without an audio device.
    sound.PlayFile(RuntimeDir + QStringLiteral("/newsalarm.wav"));
    sound.PlayFile(RuntimeDir + QStringLiteral("/newsalarm.wav"));
    sound.PlayFile(RuntimeDir + QStringLiteral("/no-such-sound.wav"));
}

// Where no sound server runs (as on a test machine), the sound says so instead of silence alone.
TEST(SoundModule, ASoundThatCannotBeHeardSaysWhy)
{
    Sound sound(RuntimeDir);
    QStringList failures;
    sound.Failed = [&failures](const QString& reason) { failures << reason; };
    sound.PlayFile(RuntimeDir + QStringLiteral("/no-such-sound.wav"));
    QElapsedTimer waited;
    waited.start();
    while (failures.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(failures.isEmpty()) << "a missing file is never heard, with or without an audio device";
    EXPECT_TRUE(failures.front() == QStringLiteral("no audio output device") ||
                failures.front().endsWith(QStringLiteral("no-such-sound.wav cannot be played")))
        << failures.front().toStdString();
}

TEST(SoundModule, AMissingModuleIsSaidOnceAndPlaysNothing)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    Sound sound(empty.path());
    QStringList failures;
    sound.Failed = [&failures](const QString& reason) { failures << reason; };
    Warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    sound.PlayFile(RuntimeDir + QStringLiteral("/newsalarm.wav"));
    sound.PlayFile(RuntimeDir + QStringLiteral("/newsalarm.wav"));
    const bool loaded = sound.LoadModule();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(loaded);
    // Each sound that is not heard says why, for the status bar.
    EXPECT_EQ(failures, QStringList(2, QStringLiteral(
                                           "the sound module modules/libkalvora-sound.so cannot be loaded")));
    ASSERT_EQ(Warnings.size(), 1) << Warnings.join(u'\n').toStdString();
    EXPECT_TRUE(Warnings.front().startsWith(QLatin1String("Alarm sounds are off:")));
}

TEST(SoundModule, TheProgramLinksNoAudioLibrary)
{
    const QStringList program = NeededLibraries(RuntimeDir + QStringLiteral("/kalvora"));
    ASSERT_TRUE(program.contains(QStringLiteral("libQt6Widgets.so.6"))) << program.join(u' ').toStdString();
    for (const QString& library : program)
        EXPECT_FALSE(library.contains(QLatin1String("Multimedia"))) << library.toStdString();
    EXPECT_TRUE(NeededLibraries(RuntimeDir + u'/' + Sound::ModuleFileName())
                    .contains(QStringLiteral("libQt6Multimedia.so.6")));
}

} // namespace
