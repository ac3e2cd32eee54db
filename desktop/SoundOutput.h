// The interface between the program and its sound module. Qt Multimedia, with the audio stack it
// pulls in, lives in a module of its own that is loaded on the first alarm sound, so a start-up that
// plays nothing never maps it.
#pragma once

#include <QString>
#include <functional>

class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // Starts the WAV file at path from its beginning and returns at once. When it cannot be played
    // (no audio output, a file that does not load), failed is called with the reason, now or later
    // from the event loop.
    virtual void PlayFile(const QString& path, std::function<void(const QString& reason)> failed) = 0;
};

// The module's one exported function: a new output, owned by the caller.
using CreateSoundOutputFunction = SoundOutput* (*)();
inline constexpr const char* CreateSoundOutputSymbol = "KalvoraCreateSoundOutput";
