// Sound on Windows: the WAV file through winmm's PlaySoundW, from memory and asynchronously, in the
// place of the Qt Multimedia module that the Linux build loads.
#include "desktop/Sound.h"

#include "desktop/SoundOutput.h"
#include "platform/RegularFile.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <QDir>

namespace {

// Far more than an alarm sound; a larger file is not read.
constexpr qint64 MaxWaveBytes = 64 * 1024 * 1024;

bool IsWave(const QByteArray& bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE";
}

class WinMmOutput final : public SoundOutput
{
public:
    ~WinMmOutput() override { Stop(); }

    void PlayFile(const QString& path, std::function<void(const QString& reason)> failed) override
    {
        if (waveOutGetNumDevs() == 0) {
            failed(QStringLiteral("no audio output device"));
            return;
        }
        if (path != Source || Wave.isEmpty()) {
            // The sound playing reads from the bytes about to be replaced.
            Stop();
            Source = path;
            Wave.clear();
            QString reason;
            try {
                const std::optional<QByteArray> bytes = ReadRegularFile(path, MaxWaveBytes);
                if (!bytes)
                    reason = QStringLiteral("%1 is missing").arg(QDir::toNativeSeparators(path));
                else if (!IsWave(*bytes))
                    reason = QStringLiteral("%1 is not a WAV file").arg(QDir::toNativeSeparators(path));
                else
                    Wave = *bytes;
            } catch (const EFileReadError& error) {
                reason = error.Reason();
            }
            if (!reason.isEmpty()) {
                failed(reason);
                return;
            }
        }
        // From the start, replacing a sound still playing; returns while it plays.
        if (!PlaySoundW(reinterpret_cast<LPCWSTR>(Wave.constData()), nullptr,
                        SND_MEMORY | SND_ASYNC | SND_NODEFAULT))
            failed(QStringLiteral("%1 cannot be played").arg(QDir::toNativeSeparators(path)));
    }

private:
    static void Stop() { PlaySoundW(nullptr, nullptr, 0); }

    QString Source;
    QByteArray Wave; // kept while it plays: the system reads it from here
};

} // namespace

Sound::Sound(QString moduleFolder) : ModuleFolder(std::move(moduleFolder))
{
}

Sound::~Sound() = default;

QString Sound::ModuleFileName()
{
    return QString(); // winmm is part of the system
}

bool Sound::LoadModule()
{
    Tried = true;
    if (!Output)
        Output = std::make_unique<WinMmOutput>();
    return true;
}

void Sound::PlayFile(const QString& path)
{
    LoadModule();
    Output->PlayFile(path, [this](const QString& reason) {
        if (Failed)
            Failed(reason);
    });
}
