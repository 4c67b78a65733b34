// Capturing the frame's sounds through SDL's disk driver.
#include "ui/support/sound_capture.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace marlowen::testing {
namespace {

// The program's wave files are read from the sounds directory under MARLOWEN_SOURCE_DIR.
// sounds_heard() tells the cues apart by these files.
fs::path sounds_dir() { return fs::path(MARLOWEN_SOURCE_DIR) / "sounds"; }

} // namespace

SoundCapture::SoundCapture()
{
    // The capture gets its own directory, separate from the working directory that TempWorkingDir
    // removes.
    std::string pattern = (fs::temp_directory_path() / "marlowen-cues-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The variables are set with overwrite on, replacing the "dummy" driver that main() sets
    // without overwriting.
    dir_ = pattern;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file().c_str(), 1);
}

// The driver is set back to "dummy" so that later devices in the run do not write to a file that
// is about to be removed.
SoundCapture::~SoundCapture()
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILE");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

// read_capture throws when the file cannot be read, which is how sounds() fails when nothing was
// captured.
std::vector<HeardSound> SoundCapture::sounds() const { return sounds_heard(read_capture(file()), sounds_dir()); }

std::vector<std::string> SoundCapture::names() const
{
    // The file is checked first, so names() returns an empty list instead of throwing.
    if (!fs::exists(file()))
        return {};
    return sounds_in_capture(file(), sounds_dir());
}

} // namespace marlowen::testing
