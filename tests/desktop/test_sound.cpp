// The alarm sound's module: found beside the program, loaded on the first sound, absent without harm,
// and the program itself does not map the audio stack at start.
#include "desktop/Sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

// How long the WAV file at path plays: its data chunk's bytes over its bytes per second.
double PlayingSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const auto little = [&](qsizetype at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const qsizetype data = bytes.indexOf("data");
    if (bytes.size() < 44 || data < 0 || data + 8 > bytes.size())
        return 0;
    return double(little(data + 4, 4)) / little(28, 4);
}

TEST(SoundModule, LoadsFromTheProgramFolderAndPlaysWithoutWaiting)
{
    Sound sound(RuntimeDir);
    ASSERT_TRUE(sound.LoadModule());
    const QString alarm = RuntimeDir + QStringLiteral("/newsalarm.wav");
    const double playing = PlayingSeconds(alarm);
    ASSERT_GT(playing, 0.1);
    // Twice the same file, then another: each call returns before the sound could have ended, with
    // or without an audio device.
    for (const QString& path : {alarm, alarm, RuntimeDir + QStringLiteral("/no-such-sound.wav")}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer call;
        call.start();
        sound.PlayFile(path);
        EXPECT_LT(call.elapsed(), playing * 1000) << "the call waited for the sound";
    }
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
