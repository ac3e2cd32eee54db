// Short sounds started without waiting, as the alarm needs: the call returns at once while the
// sound plays.
#pragma once

#include <QString>
#include <memory>

class QSoundEffect;

class Sound
{
public:
    Sound();
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Starts the WAV file at path from its beginning and returns at once; a sound still playing is
    // restarted. The file is read once and kept while the path stays the same. Without an audio
    // output device, or with a file that cannot be played, nothing is heard and nothing is printed.
    void PlayFile(const QString& path);

private:
    std::unique_ptr<QSoundEffect> Effect;
    QString Source;
};
