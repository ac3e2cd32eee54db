// Loads the sound module on the first sound; see SoundOutput.h.
#include "desktop/Sound.h"

#include "desktop/SoundOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QtDebug>

Sound::Sound(QString moduleFolder) : ModuleFolder(std::move(moduleFolder))
{
}

Sound::~Sound() = default;

QString Sound::ModuleFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("modules/kalvora-sound.dll");
#else
    return QStringLiteral("modules/libkalvora-sound.so");
#endif
}

bool Sound::LoadModule()
{
    if (Tried)
        return Output != nullptr;
    Tried = true;
    // An absolute path: the module is ours, and no search path may supply another one.
    const QString path = QDir(ModuleFolder).absoluteFilePath(ModuleFileName());
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "Alarm sounds are off:" << QDir::toNativeSeparators(path) << "is missing.";
        return false;
    }
    QLibrary library(path);
    const auto create = reinterpret_cast<CreateSoundOutputFunction>(library.resolve(CreateSoundOutputSymbol));
    if (create == nullptr) {
        qWarning().noquote() << "Alarm sounds are off:" << library.errorString();
        return false;
    }
    // The library stays loaded for the rest of the run (QLibrary does not unload on destruction).
    Output.reset(create());
    return true;
}

void Sound::PlayFile(const QString& path)
{
    const auto failed = [this](const QString& reason) {
        if (Failed)
            Failed(reason);
    };
    if (LoadModule())
        Output->PlayFile(path, failed);
    else
        failed(QStringLiteral("the sound module %1 cannot be loaded").arg(Sound::ModuleFileName()));
}
