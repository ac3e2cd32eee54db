// The sound module: short sounds over Qt Multimedia's QSoundEffect, made for interface sounds.
#include "desktop/SoundOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <memory>

namespace {

QtMessageHandler PreviousHandler = nullptr;

// Qt's audio back end says on the console that it found no sound server; a machine without one
// simply plays nothing.
void DropSoundServerNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("PulseAudioService")))
        return;
    if (PreviousHandler != nullptr)
        PreviousHandler(type, context, message);
}

bool HasAudioOutput()
{
    PreviousHandler = qInstallMessageHandler(DropSoundServerNotice);
    const bool found = !QMediaDevices::audioOutputs().isEmpty();
    qInstallMessageHandler(PreviousHandler);
    return found;
}

class EffectOutput final : public SoundOutput
{
public:
    void PlayFile(const QString& path, std::function<void(const QString& reason)> failed) override
    {
        Failed = std::move(failed);
        // Without any output device the effect could only fail, and Qt would say so on the console.
        if (!HasAudioOutput()) {
            Failed(QStringLiteral("no audio output device"));
            return;
        }
        if (!Effect) {
            Effect = std::make_unique<QSoundEffect>();
            QObject::connect(Effect.get(), &QSoundEffect::statusChanged, [this] {
                if (Effect->status() == QSoundEffect::Error && Failed)
                    Failed(QStringLiteral("%1 cannot be played").arg(Source));
            });
        }
        if (path != Source) {
            Source = path;
            Effect->setSource(QUrl::fromLocalFile(path));
        }
        // A source still loading plays as soon as it is ready.
        Effect->play();
    }

private:
    std::function<void(const QString&)> Failed;
    std::unique_ptr<QSoundEffect> Effect;
    QString Source;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundOutput* KalvoraCreateSoundOutput()
{
    return new EffectOutput;
}
