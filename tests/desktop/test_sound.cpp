// The alarm sound's module: found beside the program, loaded on the first sound, absent without harm,
// and the program itself does not map the audio stack at start.
#include "desktop/Sound.h"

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

TEST(SoundModule, AMissingModuleIsSaidOnceAndPlaysNothing)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    Sound sound(empty.path());
    Warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    sound.PlayFile(RuntimeDir + QStringLiteral("/newsalarm.wav"));
    sound.PlayFile(RuntimeDir + QStringLiteral("/newsalarm.wav"));
    const bool loaded = sound.LoadModule();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(loaded);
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
