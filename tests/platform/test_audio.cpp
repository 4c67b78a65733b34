// The sound output as heard through SDL's disk driver, which writes everything played to a raw file.
#include "platform/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <thread>

#include "support/audio_capture.h"
#include "support/temp_dir.h"

namespace marlowen::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using marlowen::testing::audible_spans;
using marlowen::testing::capture_rate;
using marlowen::testing::dominant_frequency;
using marlowen::testing::HeardSound;
using marlowen::testing::milliseconds;
using marlowen::testing::read_capture;
using marlowen::testing::read_wave;
using marlowen::testing::sounds_heard;
using marlowen::testing::sounds_in_capture;
using marlowen::testing::zero_crossing_frequency;

// The same directory gives the cue files played here and the reference sounds that sounds_heard
// matches captures against.
const fs::path sounds_dir = fs::path(MARLOWEN_SOURCE_DIR) / "sounds";
// The order matters: CueFiles reports a pair of clashing pitches by these indices, and the order
// test plays some of these cues.
const char* const cue_names[] = {"opennote", "savenote", "closenote"};

std::string cue_file(const std::string& name) { return (sounds_dir / (name + ".wav")).string(); }

// Converts a duration to a sample count at capture_rate, for comparing with capture lengths and
// span positions.
std::size_t samples_in(std::chrono::milliseconds duration)
{
    // Multiplying before dividing keeps short durations from truncating to zero; at a rate of
    // 44100, 150 ms gives 6615 samples and 2 ms gives 88.
    return static_cast<std::size_t>(duration.count()) * capture_rate / 1000;
}

// sox's own estimate of the capture's pitch, or nothing when sox is not installed.
std::optional<double> sox_rough_frequency(const fs::path& capture)
{
    // A nonzero status from the shell's lookup means sox is absent, which the caller treats as a
    // skipped measurement rather than a failure.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return std::nullopt;
    // The raw format must describe the driver's output for sox to read it; the path is
    // single-quoted for the shell, and stderr is merged because stat writes its report there.
    const std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 1 '" + capture.string() + "' -n stat 2>&1";
    std::string output;
    // When popen fails the output stays empty and the search below fails, so a sox that is found
    // but cannot run counts as a test failure.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    std::smatch match;
    // Takes the number after the stat report's "Rough frequency:" field, sign included.
    if (!std::regex_search(output, match, std::regex(R"(Rough\s+frequency:\s+(-?[0-9.]+))"))) {
        ADD_FAILURE() << "sox stat gave no rough frequency:\n" << output;
        return std::nullopt;
    }
    return std::stod(match[1]);
}

// A capture file of the test's own; SDL reads the driver's settings when Audio first opens the device.
class AudioOutput : public ::testing::Test {
protected:
    // The environment is set before any test body creates an Audio, since the settings are read
    // only when the device first opens.
    AudioOutput()
    {
        use_driver("disk");
        ::setenv("SDL_DISKAUDIOFILE", capture_.c_str(), 1);
    }
    // Unsetting both variables keeps one test's driver choice from reaching later tests in the
    // same process.
    ~AudioOutput() override
    {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    // Overwrites any earlier value, which lets WithoutDevice replace the driver the constructor
    // chose.
    static void use_driver(const char* name) { ::setenv("SDL_AUDIODRIVER", name, 1); }

    // The driver writes in real time through a buffered file: poll it rather than sleep.
    bool wait_for_capture(const std::function<bool(const std::vector<std::int16_t>&)>& ready) const
    {
        // Each poll rereads the whole capture; ten seconds bounds a device that never writes.
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            // The file only appears once the device opens, so its absence means not ready yet
            // rather than an error.
            if (fs::exists(capture_) && ready(read_capture(capture_)))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Samples the driver has written so far; a sound started afterwards begins at or beyond this.
    std::size_t capture_length() const { return fs::exists(capture_) ? read_capture(capture_).size() : 0; }

    // Until the capture holds a sound beginning at or after `after`, followed by `quiet` of silence.
    void wait_until_sound_ends(std::size_t after = 0, std::chrono::milliseconds quiet = 150ms) const
    {
        // Using the last span means a sound already in the capture before `after` cannot satisfy
        // the wait by itself.
        const bool ended = wait_for_capture([&](const auto& samples) {
            const auto spans = audible_spans(samples);
            return !spans.empty() && spans.back().begin >= after && samples.size() - spans.back().end >= samples_in(quiet);
        });
        // A fatal assertion in a helper returns only from the helper, so the calling test goes on
        // to its own checks after a timeout.
        ASSERT_TRUE(ended) << "no sound followed by silence reached the capture";
    }

    // Until the capture holds at least `length` from the start of the first sound on.
    void wait_until_heard(std::chrono::milliseconds length) const
    {
        // Measured from the first span's start, so the wait ends once that many samples have
        // followed the first sound's onset, sound or silence.
        const bool heard = wait_for_capture([&](const auto& samples) {
            const auto spans = audible_spans(samples);
            return !spans.empty() && samples.size() - spans.front().begin >= samples_in(length);
        });
        ASSERT_TRUE(heard) << "the first sound did not reach the capture";
    }

    // Declared before capture_ so it is constructed first: members initialise in declaration
    // order, and capture_'s initialiser uses it.
    marlowen::testing::TempWorkingDir dir_;
    fs::path capture_ = dir_.file("capture.raw");
};

TEST_F(AudioOutput, OpensTheDeviceOnTheFirstSoundOnlyAndReleasesItWhenDestroyed)
{
    // Audio must not find SDL's audio already initialised, so every earlier test in the process
    // has to have released it.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio was already running";
    {
        Audio never_used;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    {
        Audio audio;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        // No capture file yet shows that constructing Audio has not opened the device.
        EXPECT_FALSE(fs::exists(capture_));
        audio.beep(2000, 30);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_TRUE(fs::exists(capture_));
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

struct Tone {
    int frequency_hz;
    int duration_ms;
};

// Lets gtest print the parameter readably in failure messages.
void PrintTo(const Tone& tone, std::ostream* out) { *out << tone.frequency_hz << " Hz, " << tone.duration_ms << " ms"; }

class BeepOutput : public AudioOutput, public ::testing::WithParamInterface<Tone> {};

TEST_P(BeepOutput, IsOneToneOfTheRequestedPitchAndLengthWithoutClicks)
{
    const auto [frequency, duration] = GetParam();
    {
        Audio audio;
        audio.beep(frequency, duration);
        // Waiting inside the scope keeps Audio's destruction from cutting off the tone before it
        // is captured.
        wait_until_sound_ends();
    }
    const std::vector<std::int16_t> samples = read_capture(capture_);
    const auto spans = audible_spans(samples);
    ASSERT_EQ(spans.size(), 1u);
    const auto tone = std::span(samples).subspan(spans[0].begin, spans[0].size());
    // The single audible span must last the requested time within 2 ms, and its zero crossings
    // must give the pitch within 3%.
    EXPECT_NEAR(milliseconds(tone.size()), duration, 2.0);
    EXPECT_NEAR(zero_crossing_frequency(tone), frequency, frequency * 0.03);

    // The tone rises from and falls to silence: its first and last quarter millisecond stay quiet.
    const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    // Searched over the whole capture rather than the span, so these are the very first and last
    // nonzero samples, edges included.
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](auto s) { return s != 0; });
    const auto peak = *std::max_element(tone.begin(), tone.end());
    // Walks forward from whatever iterator it is given, so with the reverse iterator it reads
    // backward from the end.
    const auto loudest_of = [](auto from, std::size_t count) {
        int loudest = 0;
        for (std::size_t i = 0; i < count; ++i, ++from)
            loudest = std::max(loudest, std::abs(static_cast<int>(*from)));
        return loudest;
    };
    // capture_rate / 4000 samples is a quarter millisecond; each edge must stay below a quarter of
    // the tone's peak.
    EXPECT_LT(loudest_of(first, capture_rate / 4000), peak / 4);
    EXPECT_LT(loudest_of(last, capture_rate / 4000), peak / 4);

    // The beep must be recognised as the single sound named "beep", with its frequency matched
    // within 1%.
    const std::vector<HeardSound> heard = sounds_heard(samples, sounds_dir);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "beep");
    EXPECT_NEAR(heard[0].frequency_hz, frequency, frequency * 0.01);

    // A third measurement from a separate tool, within 5%; without sox the test only reports that
    // it was skipped.
    if (const auto sox = sox_rough_frequency(capture_))
        EXPECT_NEAR(*sox, frequency, frequency * 0.05);
    else
        std::cout << "sox is not installed: its measurement was not made\n";
}

// The name lambda turns Tone{2000, 30} into "2000Hz30ms", so each instance's name says which tone
// it plays.
INSTANTIATE_TEST_SUITE_P(Tones, BeepOutput, ::testing::Values(Tone{2000, 30}, Tone{440, 120}),
                         [](const auto& info) {
                             return std::to_string(info.param.frequency_hz) + "Hz" +
                                    std::to_string(info.param.duration_ms) + "ms";
                         });

class CueOutput : public AudioOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(CueOutput, CaptureHoldsTheWholeCueAtItsPitchAndNothingElse)
{
    const std::string name = GetParam();
    {
        Audio audio;
        audio.play_wave(cue_file(name));
        wait_until_sound_ends();
    }
    const std::vector<std::int16_t> samples = read_capture(capture_);
    const std::vector<HeardSound> heard = sounds_heard(samples, sounds_dir);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, name);
    // complete compares the samples played against the cue's full length, as the failure message
    // shows.
    EXPECT_TRUE(heard[0].complete()) << heard[0].played << " of " << heard[0].length << " samples";

    // Pitch, measured apart from the sample matching above.
    const auto spans = audible_spans(samples);
    ASSERT_FALSE(spans.empty());
    // Spans from the first sound's start to the last one's end, so quiet gaps inside a cue stay
    // within the measured sound.
    const auto sound = std::span(samples).subspan(spans.front().begin, spans.back().end - spans.front().begin);
    // The captured cue's dominant pitch must match the file's own within 2 Hz.
    EXPECT_NEAR(dominant_frequency(sound), dominant_frequency(read_wave(cue_file(name)).samples), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cues, CueOutput, ::testing::ValuesIn(cue_names),
                         [](const auto& info) { return std::string(info.param); });

// Reads the cue files directly, with no device, checking properties the playback tests rely on.
TEST(CueFiles, AreShortQuietAtTheEdgesAndApartInPitch)
{
    std::vector<double> pitches;
    for (const char* name : cue_names) {
        SCOPED_TRACE(name);
        const auto wave = read_wave(cue_file(name));
        EXPECT_EQ(wave.rate, capture_rate);
        ASSERT_FALSE(wave.samples.empty());
        EXPECT_LT(milliseconds(wave.samples.size()), 500.0);
        // Edges within 100 of zero keep a cue from starting or stopping with a click.
        EXPECT_LE(std::abs(static_cast<int>(wave.samples.front())), 100);
        EXPECT_LE(std::abs(static_cast<int>(wave.samples.back())), 100);
        pitches.push_back(dominant_frequency(wave.samples));
    }
    // Each pair of pitches must differ by more than 15%: 1000 and 1100 Hz (ratio 1.1) would fail,
    // 1000 and 1200 Hz (1.2) would pass.
    for (std::size_t i = 0; i < pitches.size(); ++i)
        for (std::size_t j = i + 1; j < pitches.size(); ++j)
            EXPECT_GT(std::max(pitches[i], pitches[j]) / std::min(pitches[i], pitches[j]), 1.15)
                << cue_names[i] << " " << pitches[i] << " Hz, " << cue_names[j] << " " << pitches[j] << " Hz";
}

TEST_F(AudioOutput, SoundsPlayedOneAfterAnotherAreHeardInTheirOrder)
{
    {
        Audio audio;
        const std::vector<std::function<void()>> sounds{
            [&] { audio.play_wave(cue_file("closenote")); }, [&] { audio.play_wave(cue_file("opennote")); },
            [&] { audio.beep(2000, 30); }, [&] { audio.play_wave(cue_file("savenote")); }};
        for (const auto& play : sounds) {
            // Taking the length before each play means only a sound starting after it can end this
            // wait, not the one before.
            const std::size_t before = capture_length();
            play();
            wait_until_sound_ends(before, 50ms);
        }
    }
    const std::vector<HeardSound> heard = sounds_heard(read_capture(capture_), sounds_dir);
    std::vector<std::string> names;
    for (const HeardSound& sound : heard) {
        names.push_back(sound.name);
        EXPECT_TRUE(sound.complete()) << sound.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"closenote", "opennote", "beep", "savenote"}));
}

struct Replacement {
    const char* name;
    std::function<void(Audio&)> play;
};

void PrintTo(const Replacement& replacement, std::ostream* out) { *out << replacement.name; }

class ReplacingSound : public AudioOutput, public ::testing::WithParamInterface<Replacement> {};

TEST_P(ReplacingSound, CutsTheCuePlayingAndStartsAtOnce)
{
    {
        Audio audio;
        audio.play_wave(cue_file("opennote"));
        // At least 60 ms of the first cue is heard before the replacement, so expecting at least
        // 50 ms played leaves margin.
        wait_until_heard(60ms);
        GetParam().play(audio);
        wait_until_sound_ends();
    }
    const std::vector<HeardSound> heard = sounds_heard(read_capture(capture_), sounds_dir);
    ASSERT_EQ(heard.size(), 2u) << "first: " << heard.at(0).name;
    const HeardSound& first = heard[0];
    const HeardSound& second = heard[1];
    EXPECT_EQ(first.name, "opennote");
    EXPECT_GE(first.played, samples_in(50ms));
    EXPECT_FALSE(first.complete()) << "the first cue played to its end";
    EXPECT_EQ(second.name, GetParam().name);
    EXPECT_TRUE(second.complete()) << second.played << " of " << second.length << " samples";
    // Neither a pause nor an overlap where one sound gives way to the other.
    const auto cut = static_cast<long>(first.start + first.played);
    EXPECT_LE(std::abs(static_cast<long>(second.start) - cut), static_cast<long>(samples_in(2ms)));
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, ReplacingSound,
    ::testing::Values(Replacement{"closenote", [](Audio& audio) { audio.play_wave(cue_file("closenote")); }},
                      Replacement{"beep", [](Audio& audio) { audio.beep(2000, 30); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioOutput, UnplayableWaveFilesAreSilentAndLeaveTheOutputWorking)
{
    marlowen::testing::write_file(dir_.file("text.wav"), "not a sound, only some text\n");
    marlowen::testing::write_file(dir_.file("empty.wav"), "");
    // A missing file, plain text, an empty file and a directory.
    const std::vector<fs::path> unplayable{dir_.file("missing.wav"), dir_.file("text.wav"), dir_.file("empty.wav"),
                                           dir_.path()};
    {
        Audio audio;
        // Stderr is captured only after this, so the driver's own announcement does not count as
        // output from the failed files.
        audio.beep(2000, 30); // opens the device, whose driver announces itself on stderr
        ::testing::internal::CaptureStderr();
        for (const fs::path& path : unplayable) {
            const auto began = Clock::now();
            audio.play_wave(path.string());
            // Each failed load must return within 200 ms and print nothing.
            EXPECT_LT(Clock::now() - began, 200ms) << path;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // The beep must finish before savenote plays, so the two are heard as separate sounds.
        wait_until_sound_ends(0, 50ms);
        const std::size_t before = capture_length();
        audio.play_wave(cue_file("savenote"));
        wait_until_sound_ends(before, 50ms);
    }
    const std::vector<HeardSound> heard = sounds_heard(read_capture(capture_), sounds_dir);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].name, "beep");
    // A beep of its full 30 ms shows the failed files did not interrupt what was already playing.
    EXPECT_NEAR(milliseconds(heard[0].played), 30.0, 2.0) << "a failed file cut the beep short";
    EXPECT_EQ(heard[1].name, "savenote");
    EXPECT_TRUE(heard[1].complete());
}

struct MissingDevice {
    const char* name;
    const char* driver;
    const char* capture_file; // relative to the test's directory
};

void PrintTo(const MissingDevice& missing, std::ostream* out) { *out << missing.name; }

class WithoutDevice : public AudioOutput, public ::testing::WithParamInterface<MissingDevice> {};

TEST_P(WithoutDevice, EverySoundIsSilentPromptAndQuiet)
{
    // Replaces the constructor's driver and capture file before any Audio exists.
    use_driver(GetParam().driver);
    const fs::path capture = dir_.file(GetParam().capture_file);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ::testing::internal::CaptureStderr();
    const auto began = Clock::now();
    {
        Audio audio;
        audio.play_wave(cue_file("opennote"));
        audio.beep(2000, 30);
        audio.play_wave(dir_.file("missing.wav").string());
        audio.beep(2000, 30);
    }
    // Four sounds in under a second shows that no call waits on a device that cannot open.
    EXPECT_LT(Clock::now() - began, 1s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // No capture file: the unknown driver never writes one, and the disk driver cannot create it
    // in a directory that does not exist.
    EXPECT_FALSE(fs::exists(capture));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, WithoutDevice,
    ::testing::Values(MissingDevice{"UnknownDriver", "no_such_driver", "capture.raw"},
                      MissingDevice{"UnwritableDiskFile", "disk", "no/such/directory/capture.raw"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marlowen::platform
