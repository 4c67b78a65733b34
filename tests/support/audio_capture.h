// Reading what SDL's disk audio driver captured, and telling which of the program's sounds it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace marlowen::testing {

// The program opens its sound device as signed 16-bit mono at this rate, so the disk driver
// (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=<file>) writes raw little-endian samples in that format.
inline constexpr int capture_rate = 44100;

// The capture's samples; a trailing odd byte (a write still under way) is left out.
// Throws std::runtime_error when the file cannot be read.
std::vector<std::int16_t> read_capture(const std::filesystem::path& path);

// The samples of a 16-bit PCM mono wave file; throws std::runtime_error for any other file.
struct Wave {
    int rate = 0;
    std::vector<std::int16_t> samples;
};
Wave read_wave(const std::filesystem::path& path);

struct SampleSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const noexcept { return end - begin; }
};

// Samples louder than this (1% of full scale) count as sound; the idle device writes zeros.
inline constexpr int audible_level = 328;

// Runs of audible samples, joining runs less than `max_gap` samples apart (a tone's own
// zero crossings fall below the level for a sample or two).
std::vector<SampleSpan> audible_spans(std::span<const std::int16_t> samples, int level = audible_level,
                                      std::size_t max_gap = capture_rate / 500);

inline double milliseconds(std::size_t sample_count, int rate = capture_rate)
{
    return 1000.0 * static_cast<double>(sample_count) / rate;
}

// Half the number of sign changes per second: the pitch of a pure tone.
double zero_crossing_frequency(std::span<const std::int16_t> samples, int rate = capture_rate);

// The frequency (50 Hz to 8 kHz) carrying the most energy, to a fraction of a hertz.
double dominant_frequency(std::span<const std::int16_t> samples, int rate = capture_rate);

// One sound found in a capture.
struct HeardSound {
    std::string name;        // "opennote", "savenote", "closenote", "beep" (a pure tone) or "unknown"
    std::size_t start = 0;   // sample index in the capture where it is first heard
    std::size_t played = 0;  // samples of it heard before it ended or something replaced it
    std::size_t length = 0;  // samples of the whole sound (for a tone or an unknown sound: `played`)
    double frequency_hz = 0; // pitch of a beep or an unknown sound; 0 for a cue
    bool complete() const noexcept { return played >= length; }
};

// Every sound in a capture, in order. A cue is found by its wave file in `sounds_dir` (matched
// sample by sample, so a cue cut short by the next sound is still recognised and `played` tells
// how much was heard). Any other audible stretch is a "beep" when it is a pure tone, else "unknown";
// stretches shorter than a millisecond are ignored.
std::vector<HeardSound> sounds_heard(std::span<const std::int16_t> capture,
                                     const std::filesystem::path& sounds_dir);

// The names of sounds_heard() on a capture file, in order, e.g. {"opennote", "beep"}.
// The disk driver buffers its writes: read after the device has been closed, or after waiting.
std::vector<std::string> sounds_in_capture(const std::filesystem::path& capture,
                                           const std::filesystem::path& sounds_dir);

} // namespace marlowen::testing
