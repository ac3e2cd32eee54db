// Short sounds started without waiting, as the alarm needs: the call returns at once while the
// sound plays.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class SoundOutput;

class Sound
{
public:
    // The sound module is looked for in moduleFolder (the program's own folder) on the first sound.
    explicit Sound(QString moduleFolder);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // The module's path relative to the program's folder.
    static QString ModuleFileName();

    // Starts the WAV file at path from its beginning and returns at once; a sound still playing is
    // restarted. The file is read once and kept while the path stays the same. Without an audio
    // output device, without the sound module, or with a file that cannot be played, nothing is
    // heard and Failed is called with the reason (now, or later from the event loop); a missing
    // module is also said once on the console.
    void PlayFile(const QString& path);

    // Told why a sound could not be played ("no audio output device"); may stay empty.
    std::function<void(const QString& reason)> Failed;

    // Loads the module now, as the first sound would; false when it cannot be loaded.
    bool LoadModule();

private:
    QString ModuleFolder;
    bool Tried = false;
    std::unique_ptr<SoundOutput> Output;
};
