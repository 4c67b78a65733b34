// Sound output through SDL2: one queued output device, opened on the first sound.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace marlowen::platform {

namespace {

// Every sound is brought to this one format, so queueing never needs to know where it came from.
constexpr int output_rate = 44100;
constexpr SDL_AudioFormat output_format = AUDIO_S16SYS;
constexpr Uint8 output_channels = 1;
// A small device buffer keeps the delay of a replacing sound near 12 ms.
constexpr Uint16 output_buffer_frames = 512;

constexpr double beep_level = 0.4; // of full scale
constexpr double beep_fade_seconds = 0.002;
constexpr int longest_beep_ms = 10'000;

std::vector<std::int16_t> sine_tone(int frequency_hz, int duration_ms)
{
    const auto count = static_cast<std::size_t>(std::int64_t{output_rate} * duration_ms / 1000);
    // Raised-cosine ends: a tone that starts or stops at full level clicks.
    const std::size_t fade = std::min(count / 2, static_cast<std::size_t>(beep_fade_seconds * output_rate));
    const double step = 2.0 * std::numbers::pi * frequency_hz / output_rate;
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        double envelope = beep_level;
        const std::size_t from_edge = std::min(i, count - 1 - i);
        if (from_edge < fade)
            envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(from_edge) / fade);
        samples[i] = static_cast<std::int16_t>(std::lround(envelope * 32767.0 * std::sin(step * i)));
    }
    return samples;
}

// A wave file's sound converted to the output format; empty when SDL cannot read or convert it.
std::vector<Uint8> load_wave(const std::string& path, const SDL_AudioSpec& output)
{
    SDL_AudioSpec source{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &source, &data, &length))
        return {};

    std::vector<Uint8> converted;
    SDL_AudioCVT cvt{};
    const int needs = SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq,
                                        output.format, output.channels, output.freq);
    if (needs == 0) {
        converted.assign(data, data + length);
    } else if (needs > 0) {
        converted.resize(static_cast<std::size_t>(length) * static_cast<std::size_t>(cvt.len_mult));
        std::memcpy(converted.data(), data, length);
        cvt.buf = converted.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) == 0)
            converted.resize(static_cast<std::size_t>(cvt.len_cvt));
        else
            converted.clear();
    }
    SDL_FreeWAV(data);
    return converted;
}

} // namespace

// The audio subsystem and the device; a failed opening is kept as silence, never retried.
struct Audio::Device {
    Device() noexcept;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Drops whatever is still playing and starts `bytes` in the output format.
    void replace_playing(const void* bytes, std::size_t size) noexcept;

    bool subsystem = false;
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec{};
};

Audio::Device::Device() noexcept
{
    // Without this hint SDL takes SIGINT and SIGTERM for itself and the process no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return;
    subsystem = true;

    SDL_AudioSpec wanted{};
    wanted.freq = output_rate;
    wanted.format = output_format;
    wanted.channels = output_channels;
    wanted.samples = output_buffer_frames;
    // No allowed changes: SDL converts to the hardware itself, and `spec` is exactly `wanted`.
    id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec, 0);
    if (id != 0)
        SDL_PauseAudioDevice(id, 0);
}

Audio::Device::~Device()
{
    if (id != 0)
        SDL_CloseAudioDevice(id);
    if (subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::Device::replace_playing(const void* bytes, std::size_t size) noexcept
{
    if (id == 0 || size == 0)
        return;
    // Held across both calls so the device never plays a buffer of silence between the two sounds.
    SDL_LockAudioDevice(id);
    SDL_ClearQueuedAudio(id);
    SDL_QueueAudio(id, bytes, static_cast<Uint32>(size));
    SDL_UnlockAudioDevice(id);
}

Audio::Audio() = default;
Audio::~Audio() = default;

void Audio::play_wave(const std::string& path) noexcept
{
    try {
        if (!device_)
            device_ = std::make_unique<Device>();
        if (device_->id == 0)
            return;
        const std::vector<Uint8> sound = load_wave(path, device_->spec);
        device_->replace_playing(sound.data(), sound.size());
    } catch (...) {
        // Sound is feedback only: running out of memory for it must not end the program.
    }
}

void Audio::beep(int frequency_hz, int duration_ms) noexcept
{
    if (frequency_hz <= 0 || frequency_hz >= output_rate / 2 || duration_ms <= 0 || duration_ms > longest_beep_ms)
        return;
    try {
        if (!device_)
            device_ = std::make_unique<Device>();
        if (device_->id == 0)
            return;
        const std::vector<std::int16_t> tone = sine_tone(frequency_hz, duration_ms);
        device_->replace_playing(tone.data(), tone.size() * sizeof(std::int16_t));
    } catch (...) {
        // As in play_wave: a beep that cannot be made is silence.
    }
}

} // namespace marlowen::platform
