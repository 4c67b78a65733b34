// Analysis of raw audio captures: spans of sound, pitch, and which cue or tone each span is.
#include "support/audio_capture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace marlowen::testing {

namespace {

// Reads the whole file as raw bytes and throws if it cannot be opened; an empty file gives an
// empty vector.
std::vector<unsigned char> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the value highest byte first, so the byte at `at` ends up lowest: bytes 0x34 0x12 with
// width 2 give 0x1234. `bytes.at` throws if the field runs past the end.
std::uint32_t little_endian(const std::vector<unsigned char>& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// Each pair of bytes becomes one sample, so an odd trailing byte is dropped. The cast turns 0xFFFF
// into -1.
std::vector<std::int16_t> samples_from(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size)
{
    std::vector<std::int16_t> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(little_endian(bytes, at + 2 * i, 2));
    return samples;
}

// In-place radix-2 FFT. The size must be a power of two; dominant_frequency is the only caller
// here and passes a bit_ceil size.
void fft(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    // Puts the input in bit-reversed index order. `j` is incremented as a reversed counter, and
    // each pair is swapped only once, when i < j.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Butterfly passes over blocks of 2, 4, … n. `w` steps through the twiddle factors
    // e^(-2πik/length) by repeated multiplication.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const auto even = x[i + k];
                const auto odd = x[i + k + length / 2] * w;
                x[i + k] = even + odd;
                x[i + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

// |sum x[n] e^(-i w n)|^2 at one frequency (Goertzel).
double power_at(std::span<const std::int16_t> samples, double frequency_hz, int rate)
{
    // The coefficient is 2cos(2πf/rate). `frequency_hz` need not fall on a DFT bin, which lets
    // classify_other measure power at an interpolated peak.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency_hz / rate);
    double previous = 0.0;
    double before = 0.0;
    for (const std::int16_t sample : samples) {
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    // The squared magnitude comes from the last two filter states alone, with no complex
    // arithmetic.
    return previous * previous + before * before - coefficient * previous * before;
}

// Sum of squared samples, with no division by length. classify_other relies on this when it
// normalises purity.
double energy_of(std::span<const std::int16_t> samples)
{
    double energy = 0.0;
    for (const std::int16_t sample : samples)
        energy += static_cast<double>(sample) * sample;
    return energy;
}

// A cue as its wave file holds it, without the leading and trailing zeros.
struct Cue {
    std::string name;
    std::vector<double> samples;
    double energy = 0.0;
};

// Throws if the cue's rate differs from capture_rate or every sample is zero. Otherwise it keeps
// the span from the first to the last nonzero sample and that span's energy.
Cue load_cue(const std::filesystem::path& sounds_dir, const std::string& name)
{
    const Wave wave = read_wave(sounds_dir / (name + ".wav"));
    if (wave.rate != capture_rate)
        throw std::runtime_error(name + ".wav is not at the capture's rate");
    const auto first = std::find_if(wave.samples.begin(), wave.samples.end(), [](auto s) { return s != 0; });
    // `base()` of the reverse iterator points one past the last nonzero sample, so [first, last)
    // includes it.
    const auto last = std::find_if(wave.samples.rbegin(), wave.samples.rend(), [](auto s) { return s != 0; }).base();
    if (first >= last)
        throw std::runtime_error(name + ".wav is silent");
    Cue cue{name, {first, last}, 0.0};
    for (const double sample : cue.samples)
        cue.energy += sample * sample;
    return cue;
}

// The capture as doubles with running energy sums, shared by every cue's search.
struct Signal {
    // `energy` holds prefix sums: energy[i] is the sum of squares of the first i samples. Samples
    // 3 and 4 give 0, 9, 25, so energy_in(0, 2) is 25 and costs one subtraction.
    explicit Signal(std::span<const std::int16_t> capture) : samples(capture.begin(), capture.end()), energy(capture.size() + 1)
    {
        for (std::size_t i = 0; i < samples.size(); ++i)
            energy[i + 1] = energy[i] + samples[i] * samples[i];
    }
    double energy_in(std::size_t from, std::size_t count) const { return energy[from + count] - energy[from]; }
    double dot(std::size_t from, const std::vector<double>& other, std::size_t count) const
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i)
            sum += samples[from + i] * other[i];
        return sum;
    }

    std::vector<double> samples;
    std::vector<double> energy;
};

// A cue is recognised by its first 25 ms: long enough that no other cue's notes correlate,
// short enough that a cue cut off soon after it starts is still found.
constexpr std::size_t signature_length = capture_rate / 40;
// Normalised correlation ranges from -1 to 1, and 1 means the same shape at any positive gain. A
// window must reach 0.9 to count as a cue's start.
constexpr double match_correlation = 0.9;
// The heard part is compared 5 ms at a time, then sample by sample inside the first block that differs.
constexpr std::size_t comparison_block = capture_rate / 200;
// Used as 0.1 × the cue's RMS plus 2. A cue with RMS 1000 allows a difference of 102 per sample.
constexpr double comparison_tolerance = 0.1; // of the cue's RMS level

// How many samples of `cue` the capture holds from `start` on, with the capture's level `gain`.
std::size_t heard_length(const Signal& signal, std::size_t start, const Cue& cue, double gain)
{
    // The comparison stops at the shorter of the cue and the rest of the capture, so `start` must
    // not exceed the capture's size.
    const std::size_t length = std::min(cue.samples.size(), signal.samples.size() - start);
    // The +2 keeps a small absolute allowance for very quiet cues.
    const double allowed = comparison_tolerance * std::sqrt(cue.energy / static_cast<double>(cue.samples.size())) + 2.0;
    const auto difference = [&](std::size_t k) { return signal.samples[start + k] - gain * cue.samples[k]; };
    std::size_t heard = 0;
    // A block passes when its RMS difference is within `allowed`. The loop stops at the first
    // block that fails.
    while (heard < length) {
        const std::size_t count = std::min(comparison_block, length - heard);
        double error = 0.0;
        for (std::size_t k = heard; k < heard + count; ++k)
            error += difference(k) * difference(k);
        if (error > static_cast<double>(count) * allowed * allowed)
            break;
        heard += count;
    }
    // Inside the failing block, samples are counted one by one until one exceeds `allowed`. The
    // result may be 0.
    while (heard < length && std::abs(difference(heard)) <= allowed)
        ++heard;
    return heard;
}

// Dot product divided by the geometric mean of both energies, so it lies in [-1, 1] by
// Cauchy–Schwarz.
double correlation_at(const Signal& signal, std::size_t at, const Cue& cue, std::size_t count, double cue_energy)
{
    const double energy = signal.energy_in(at, count);
    // A mean square below 1 means all-zero 16-bit samples here. Returning 0 also avoids dividing
    // by zero.
    if (energy < static_cast<double>(count)) // digital silence: nothing to match
        return 0.0;
    return signal.dot(at, cue.samples, count) / std::sqrt(energy * cue_energy);
}

std::vector<HeardSound> find_cue(const Signal& signal, const Cue& cue)
{
    std::vector<HeardSound> found;
    // Matching uses the signature, or the whole cue if the cue is shorter.
    const std::size_t count = std::min(signature_length, cue.samples.size());
    // Only the compared samples' energy is used, so correlation and gain are normalised over the
    // same window.
    const double cue_energy = std::inner_product(cue.samples.begin(), cue.samples.begin() + count, cue.samples.begin(), 0.0);
    const std::size_t size = signal.samples.size();
    std::size_t at = 0;
    // Slides one sample at a time until the first window that reaches the threshold.
    while (at + count <= size) {
        if (correlation_at(signal, at, cue, count, cue_energy) < match_correlation) {
            ++at;
            continue;
        }
        // The first position above the threshold may be a period early: take the best nearby.
        std::size_t best = at;
        double best_correlation = correlation_at(signal, at, cue, count, cue_energy);
        // Looks at the next count-1 positions that still fit in the capture and keeps the highest
        // correlation.
        for (std::size_t other = at + 1; other < at + count && other + count <= size; ++other) {
            const double correlation = correlation_at(signal, other, cue, count, cue_energy);
            if (correlation > best_correlation) {
                best = other;
                best_correlation = correlation;
            }
        }
        // Least-squares scale of the cue to the capture at `best`: a capture at half volume gives
        // about 0.5.
        const double gain = signal.dot(best, cue.samples, count) / cue_energy;
        const std::size_t played = heard_length(signal, best, cue, gain);
        // The last field is the frequency, which is 0 because a cue needs none.
        found.push_back({cue.name, best, played, cue.samples.size(), 0.0});
        // Jumps past the heard part, but at least a full signature, so the same match is not found
        // again a sample later.
        at = best + std::max(played, count);
    }
    return found;
}

// An audible stretch that no cue explains: a beep when nearly all its energy sits at one frequency.
HeardSound classify_other(std::span<const std::int16_t> capture, std::size_t start, std::size_t count)
{
    const auto piece = capture.subspan(start, count);
    const double frequency = dominant_frequency(piece);
    // For a pure sine of amplitude A over N samples, the Goertzel power is about (AN/2)² and the
    // energy is about A²N/2, so this ratio comes to about 1. Noise spreads its energy across
    // frequencies and falls well below 0.8.
    const double purity = 2.0 * power_at(piece, frequency, capture_rate) / (static_cast<double>(count) * energy_of(piece));
    // Start, played and length are all the span itself, and the frequency is kept for the tone
    // checks.
    return {purity >= 0.8 ? "beep" : "unknown", start, count, count, frequency};
}

} // namespace

// The capture is headerless 16-bit little-endian samples, read from byte 0.
std::vector<std::int16_t> read_capture(const std::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = read_bytes(path);
    return samples_from(bytes, 0, bytes.size());
}

Wave read_wave(const std::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = read_bytes(path);
    const auto tag_at = [&](std::size_t at, const char* tag) {
        return bytes.size() >= at + 4 && std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // A RIFF header with the WAVE form type is required at offsets 0 and 8.
    if (!tag_at(0, "RIFF") || !tag_at(8, "WAVE"))
        throw std::runtime_error(path.string() + " is not a wave file");
    Wave wave;
    bool format_seen = false;
    // Walks the chunks after the 12-byte header. A chunk whose declared size runs past the end
    // stops the walk and leads to the final throw.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = little_endian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size())
            break;
        if (tag_at(at, "fmt ") && size >= 16) {
            // Format tag 1 (PCM), one channel and 16 bits per sample, read from the fmt body at
            // offsets 0, 2 and 14.
            if (little_endian(bytes, body, 2) != 1 || little_endian(bytes, body + 2, 2) != 1 ||
                little_endian(bytes, body + 14, 2) != 16)
                throw std::runtime_error(path.string() + " is not 16-bit PCM mono");
            wave.rate = static_cast<int>(little_endian(bytes, body + 4, 4));
            format_seen = true;
        } else if (tag_at(at, "data") && format_seen) {
            wave.samples = samples_from(bytes, body, size);
            return wave;
        }
        at = body + size + (size % 2); // chunks are padded to an even length
    }
    throw std::runtime_error(path.string() + " has no format or no data");
}

// Marks samples louder than `level` and joins each one to the previous span when it is fewer than
// `max_gap` samples past that span's exclusive end. With max_gap 3, loud samples at 0 and 2 form
// one span, [0, 3).
std::vector<SampleSpan> audible_spans(std::span<const std::int16_t> samples, int level, std::size_t max_gap)
{
    std::vector<SampleSpan> spans;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) <= level)
            continue;
        if (!spans.empty() && i - spans.back().end < max_gap)
            spans.back().end = i + 1;
        else
            spans.push_back({i, i + 1});
    }
    return spans;
}

// Zero samples are skipped, so a pass through zero counts once. Two crossings make one cycle: 100
// crossings in 8000 samples at 8000 Hz give 50 Hz.
double zero_crossing_frequency(std::span<const std::int16_t> samples, int rate)
{
    int previous_sign = 0;
    std::size_t crossings = 0;
    for (const std::int16_t sample : samples) {
        const int sign = (sample > 0) - (sample < 0);
        if (sign == 0)
            continue;
        if (previous_sign != 0 && sign != previous_sign)
            ++crossings;
        previous_sign = sign;
    }
    return samples.empty() ? 0.0 : crossings / 2.0 / (static_cast<double>(samples.size()) / rate);
}

double dominant_frequency(std::span<const std::int16_t> samples, int rate)
{
    const std::size_t count = samples.size();
    // Fewer than four samples give 0, since the peak needs a bin on each side.
    if (count < 4)
        return 0.0;
    // Zero padding to four times the length gives bins fine enough for the interpolation below.
    std::size_t size = std::bit_ceil(std::max<std::size_t>(4 * count, 8192));
    // Past 4M points the zero padding is dropped, and only the size rounds up to a power of two.
    if (size > (std::size_t{1} << 22))
        size = std::bit_ceil(count);
    std::vector<std::complex<double>> spectrum(size);
    for (std::size_t i = 0; i < count; ++i) {
        // A Hann window with ends at zero, which reduces the leakage that would hide or shift the
        // peak.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1));
        spectrum[i] = hann * samples[i];
    }
    fft(spectrum);

    const double bin_hz = static_cast<double>(rate) / static_cast<double>(size);
    // The search runs from 50 Hz to 8 kHz. `first` is at least 1 and `last` at most size/2-2, so
    // the peak's neighbours at peak-1 and peak+1 exist.
    const auto first = static_cast<std::size_t>(std::ceil(50.0 / bin_hz));
    const auto last = std::min(static_cast<std::size_t>(8000.0 / bin_hz), size / 2 - 2);
    std::size_t peak = first;
    for (std::size_t k = first; k <= last; ++k)
        if (std::norm(spectrum[k]) > std::norm(spectrum[peak]))
            peak = k;
    // An all-zero spectrum in the search range means silence, so the result is 0.
    if (std::norm(spectrum[peak]) == 0.0)
        return 0.0;
    // A parabola through the log magnitudes around the peak places it between bins.
    const double before = std::log(std::abs(spectrum[peak - 1]) + 1e-12);
    const double at = std::log(std::abs(spectrum[peak]) + 1e-12);
    const double after = std::log(std::abs(spectrum[peak + 1]) + 1e-12);
    const double curvature = before - 2.0 * at + after;
    // Offset only for a true maximum. Log magnitudes 1, 2, 1.5 give curvature -1.5 and offset
    // +0.17 bin.
    const double offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return (static_cast<double>(peak) + offset) * bin_hz;
}

std::vector<HeardSound> sounds_heard(std::span<const std::int16_t> capture, const std::filesystem::path& sounds_dir)
{
    // The prefix sums are built once and shared by all three cue searches.
    const Signal signal(capture);
    std::vector<HeardSound> heard;
    for (const char* name : {"opennote", "savenote", "closenote"}) {
        const auto found = find_cue(signal, load_cue(sounds_dir, name));
        heard.insert(heard.end(), found.begin(), found.end());
    }
    // Sorted by start so the gaps between cues can be walked in order.
    std::sort(heard.begin(), heard.end(), [](const auto& a, const auto& b) { return a.start < b.start; });

    // Whatever lies between the cues' heard parts is looked at on its own.
    std::vector<HeardSound> others;
    std::size_t free_from = 0;
    const auto look_between = [&](std::size_t from, std::size_t to) {
        if (to <= from)
            return;
        // Span offsets are relative to `from` and are shifted back to capture positions. Spans
        // shorter than 1 ms are ignored.
        for (const SampleSpan& span : audible_spans(capture.subspan(from, to - from)))
            if (span.size() >= capture_rate / 1000)
                others.push_back(classify_other(capture, from + span.begin, span.size()));
    };
    for (const HeardSound& cue : heard) {
        look_between(free_from, cue.start);
        // `max` keeps `free_from` from moving backwards when cues overlap.
        free_from = std::max(free_from, cue.start + cue.played);
    }
    look_between(free_from, capture.size());

    heard.insert(heard.end(), others.begin(), others.end());
    // Cues and other sounds are merged in start order. std::sort leaves the order of equal starts
    // unspecified.
    std::sort(heard.begin(), heard.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return heard;
}

// Only the names, in the order sounds_heard returns them.
std::vector<std::string> sounds_in_capture(const std::filesystem::path& capture, const std::filesystem::path& sounds_dir)
{
    std::vector<std::string> names;
    for (const HeardSound& sound : sounds_heard(read_capture(capture), sounds_dir))
        names.push_back(sound.name);
    return names;
}

} // namespace marlowen::testing
