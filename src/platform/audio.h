// Sound output: wave files and a synthesised tone, asynchronous, never reporting failure.
#pragma once

#include <memory>
#include <string>

namespace marlowen::platform {

class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Starts playing a wave file and returns at once; a new sound replaces one still playing.
    // A missing or unreadable file, or a machine without an audio device, is silence.
    void play_wave(const std::string& path) noexcept;

    // The system beep of the original platform: a sine tone of the given length.
    void beep(int frequency_hz, int duration_ms) noexcept;

private:
    struct Device;
    std::unique_ptr<Device> device_; // opened on first use, so start-up never waits for audio
};

} // namespace marlowen::platform
