// What the frame played, captured by SDL's disk audio driver into a file of the test's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_capture.h"

namespace marlowen::testing {

// Points SDL's disk driver at a file in a directory of its own, which outlives the frame's
// working directory; made before the frame plays its first sound (SDL starts at that sound).
// The driver buffers its writes: read once the frame, and so its device, is gone.
class SoundCapture {
public:
    SoundCapture();
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    std::filesystem::path file() const { return dir_ / "capture.raw"; }
    // Every sound heard, told apart by the program's wave files; throws when nothing was captured.
    std::vector<HeardSound> sounds() const;
    // The names of the sounds heard, e.g. {"opennote", "beep"}; none when nothing was captured.
    std::vector<std::string> names() const;

private:
    std::filesystem::path dir_;
};

} // namespace marlowen::testing
