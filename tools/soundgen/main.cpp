// soundgen: synthesises the demo's sounds as WAV files into a folder: footsteps on grass and on
// stone (two of each), an ambient wind loop, a streamed music piece, a hit, a sword's swoosh and
// its clang on stone, a bowstring, an arrow's knock, a bomb's bounce and explosion, a jet's hiss,
// a spoken line, a door's creak and a stone gate's grinding, the two demo movies' soundtracks (a
// dawn swell, a falling drone), the inventory's blips and a crystal's ring. The same bytes every
// run: the noise comes from a fixed generator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SoundWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] = "usage: soundgen <output folder>\n       soundgen --help | --version\n";
constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

uint32_t g_seed = 12345;
double Noise() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<double>(g_seed >> 8) / 8388608.0 - 1.0;
}

int16_t Sample(double v) {
    return static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32000.0));
}

// A footstep: noise through a one-pole low-pass, a fast attack and an exponential decay.
std::vector<int16_t> Step(double seconds, double cutoff, double decay, double click) {
    std::vector<int16_t> out;
    const double a = std::exp(-2.0 * kPi * cutoff / kRate);
    double y = 0.0;
    const size_t n = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        y = (1.0 - a) * Noise() + a * y;
        const double env = (1.0 - std::exp(-t * 400.0)) * std::exp(-t * decay);
        const double tick = click * std::exp(-t * 900.0) * std::sin(2.0 * kPi * 1800.0 * t);
        out.push_back(Sample(4.0 * y * env + tick));
    }
    return out;
}

// A front-end blip: a short sine that falls in pitch as it fades.
std::vector<int16_t> Blip(double seconds, double from, double to) {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(seconds * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        phase += 2.0 * kPi * (from + (to - from) * t) / kRate;
        out.push_back(Sample(0.5 * std::sin(phase) * (1.0 - t) * (1.0 - std::exp(-t * 200.0))));
    }
    return out;
}

// Wind: slowly swelling filtered noise whose ends meet, so it loops without a seam.
std::vector<int16_t> Wind(double seconds) {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(seconds * kRate);
    double y = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double phase = static_cast<double>(i) / static_cast<double>(n);
        const double cutoff = 300.0 + 250.0 * std::sin(2.0 * kPi * phase);
        const double a = std::exp(-2.0 * kPi * cutoff / kRate);
        y = (1.0 - a) * Noise() + a * y;
        const double level = 0.6 + 0.3 * std::sin(2.0 * kPi * 2.0 * phase);
        out.push_back(Sample(3.0 * y * level));
    }
    return out;
}

// A tune on two voices, one per channel: four rounds of twelve beats, the last a fourth higher,
// about 19 seconds, too long to be held in sound memory at once, so it is streamed.
std::vector<std::vector<int16_t>> Music() {
    const int melody[] = {0, 4, 7, 12, 7, 4, 5, 9, 12, 9, 7, 4};
    const int bass[] = {-12, -12, -5, -5, -7, -7, -8, -8, -12, -12, -5, -5};
    const double beat = 0.4;
    std::vector<std::vector<int16_t>> out(2);
    for (int b = 0; b < 48; ++b) {
        const int k = b % 12, lift = b >= 36 ? 5 : 0;
        const double f1 = 440.0 * std::pow(2.0, (melody[k] + lift) / 12.0),
                     f2 = 220.0 * std::pow(2.0, (bass[k] + lift) / 12.0);
        const size_t n = static_cast<size_t>(beat * kRate);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = std::exp(-t * 4.0) * (1.0 - std::exp(-t * 200.0));
            out[0].push_back(
                Sample(0.5 * env * (std::sin(2 * kPi * f1 * t) + 0.3 * std::sin(4 * kPi * f1 * t))));
            out[1].push_back(Sample(0.5 * env * std::sin(2 * kPi * f2 * t)));
        }
    }
    return out;
}

// A hit: a falling thump under a burst of noise.
std::vector<int16_t> Hit() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(0.35 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (150.0 * std::exp(-t * 12.0) + 50.0) / kRate;
        out.push_back(
            Sample(std::exp(-t * 10.0) * (0.8 * std::sin(phase) + 0.5 * Noise() * std::exp(-t * 40.0))));
    }
    return out;
}

// A blade through the air: noise through a band that rises and falls, swelling and fading.
std::vector<int16_t> Swoosh() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(0.3 * kRate);
    double low = 0.0, band = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(n);
        const double cutoff = 600.0 + 1800.0 * std::sin(kPi * u);
        const double a = std::exp(-2.0 * kPi * cutoff / kRate);
        low = (1.0 - a) * Noise() + a * low;
        band = 0.7 * band + 0.3 * low;
        out.push_back(Sample(2.5 * (low - band) * std::sin(kPi * u)));
    }
    return out;
}

// A bowstring let go: a low plucked tone that bends down and dies quickly, with a thrum of noise.
std::vector<int16_t> Twang() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(0.4 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (220.0 + 60.0 * std::exp(-t * 30.0)) / kRate;
        const double tone = std::sin(phase) + 0.4 * std::sin(2.0 * phase) + 0.2 * std::sin(3.0 * phase);
        out.push_back(Sample(std::exp(-t * 9.0) * (0.5 * tone + 0.3 * Noise() * std::exp(-t * 80.0))));
    }
    return out;
}

// An arrow striking wood: a hard knock and a short dull ring.
std::vector<int16_t> Thunk() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(0.25 * kRate);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double knock = std::sin(2.0 * kPi * 320.0 * t) * std::exp(-t * 35.0);
        out.push_back(Sample(0.8 * knock + 0.6 * Noise() * std::exp(-t * 120.0)));
    }
    return out;
}

// Iron on the ground: a low thud with a metallic tick.
std::vector<int16_t> Bounce() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(0.2 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (110.0 + 90.0 * std::exp(-t * 40.0)) / kRate;
        const double tick = 0.3 * std::sin(2.0 * kPi * 2100.0 * t) * std::exp(-t * 90.0);
        out.push_back(Sample(std::exp(-t * 25.0) * 0.9 * std::sin(phase) + tick));
    }
    return out;
}

// An explosion: a roar of low-passed noise over a falling rumble, a second and a half.
std::vector<int16_t> Boom() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(1.5 * kRate);
    double low = 0.0, phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double a = std::exp(-2.0 * kPi * (300.0 + 2500.0 * std::exp(-t * 6.0)) / kRate);
        low = (1.0 - a) * Noise() + a * low;
        phase += 2.0 * kPi * (40.0 + 60.0 * std::exp(-t * 3.0)) / kRate;
        const double env = (1.0 - std::exp(-t * 300.0)) * std::exp(-t * 2.5);
        out.push_back(Sample(env * (1.5 * low + 0.4 * std::sin(phase))));
    }
    return out;
}

// A jet of fire: a steady hiss of band-passed noise that loops without a seam.
std::vector<int16_t> Hiss() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(1.0 * kRate);
    double low = 0.0, band = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(n);
        low = 0.6 * Noise() + 0.4 * low;
        band = 0.8 * band + 0.2 * low;
        out.push_back(
            Sample((1.2 * (low - band) + 0.5 * band) * (0.85 + 0.15 * std::sin(2.0 * kPi * 3.0 * u))));
    }
    return out;
}

// A blade on stone: a few inharmonic rings over a short crack of noise.
std::vector<int16_t> Clang() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(0.5 * kRate);
    const double f[] = {1250.0, 2310.0, 3470.0};
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double ring = 0.0;
        for (int k = 0; k < 3; ++k)
            ring += std::sin(2.0 * kPi * f[k] * t) * std::exp(-t * (6.0 + 4.0 * k)) / (k + 1);
        out.push_back(Sample(0.5 * ring + 0.4 * Noise() * std::exp(-t * 60.0)));
    }
    return out;
}

// A spoken line: a voiced murmur of nine syllables whose pitch falls over the line, each syllable
// a vowel of two formants (harmonics of the pitch weighted by their nearness to the formants).
std::vector<int16_t> Voice() {
    struct Vowel {
        double f1, f2;
    };
    const Vowel vowels[] = {{700.0, 1200.0}, {400.0, 2000.0}, {500.0, 900.0}, {300.0, 2300.0}};
    constexpr int kSyllables = 9;
    constexpr double kSyllable = 0.3, kGap = 0.08;
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>((kSyllables * (kSyllable + kGap) + 0.2) * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int s = static_cast<int>(t / (kSyllable + kGap));
        const double in = t - s * (kSyllable + kGap);
        const double f0 = 140.0 - 30.0 * t / 3.6 + 8.0 * std::sin(2.0 * kPi * 0.8 * t);
        phase += 2.0 * kPi * f0 / kRate;
        double v = 0.0;
        if (s < kSyllables && in < kSyllable) {
            const Vowel& w = vowels[(s * 3) % 4];
            for (int k = 1; k <= 30; ++k) {
                const double f = k * f0, a = (f - w.f1) / 160.0, b = (f - w.f2) / 220.0;
                v += (std::exp(-a * a) + 0.5 * std::exp(-b * b)) * std::sin(k * phase) / std::sqrt(k);
            }
            const double env = std::sin(kPi * in / kSyllable);
            v *= 0.25 * env * env;
        }
        out.push_back(Sample(v));
    }
    return out;
}

// A door on a dry hinge: a squeak whose pitch wanders up and down over a faint rasp, a second long.
std::vector<int16_t> Creak() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(1.0 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi *
                 (520.0 + 160.0 * std::sin(2.0 * kPi * 1.3 * t) + 60.0 * std::sin(2.0 * kPi * 7.0 * t)) /
                 kRate;
        // The hinge sticks and slips: the squeak comes in short grains.
        const double grain = 0.5 + 0.5 * std::sin(2.0 * kPi * 23.0 * t);
        const double env = std::sin(kPi * t);
        const double squeak = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.15 * std::sin(3.0 * phase);
        out.push_back(Sample(env * (0.35 * grain * squeak + 0.08 * Noise())));
    }
    return out;
}

// Stone dragged on stone: a low rumble of noise with a slow beat, looping without a seam.
std::vector<int16_t> Grind() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(1.0 * kRate);
    double low = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(n);
        low = 0.93 * low + 0.07 * Noise();
        const double beat = 0.75 + 0.25 * std::sin(2.0 * kPi * 4.0 * u);
        out.push_back(Sample(4.0 * low * beat + 0.05 * std::sin(2.0 * kPi * 55.0 * u)));
    }
    return out;
}

// The dawn movie's soundtrack: a major chord swelling in over 2.4 s, a high fifth over its close.
std::vector<int16_t> Dawn() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(2.4 * kRate);
    const double chord[] = {220.0, 277.18, 329.63, 440.0};
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double swell = std::fmin(1.0, t / 1.6) * std::fmin(1.0, (2.4 - t) / 0.3);
        double v = 0.0;
        for (double f : chord) v += std::sin(2.0 * kPi * f * t) + 0.3 * std::sin(4.0 * kPi * f * t);
        v += t > 1.6 ? 0.8 * std::sin(2.0 * kPi * 659.26 * t) * (t - 1.6) / 0.8 : 0.0;
        out.push_back(Sample(0.12 * swell * v));
    }
    return out;
}

// The fall movie's soundtrack: a low drone sliding down an octave and fading over 1.5 s.
std::vector<int16_t> Fall() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(1.5 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (110.0 * std::pow(0.5, t / 1.5)) / kRate;
        const double v = std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase);
        out.push_back(Sample(0.35 * v * std::fmin(1.0, t / 0.1) * (1.0 - t / 1.5)));
    }
    return out;
}

// A growing crystal's ring: a few glassy, inharmonic partials struck softly and dying over 1.6 s,
// each a little detuned against its neighbour so the ring shimmers.
std::vector<int16_t> Chime() {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(1.6 * kRate);
    const double partials[][3] = {
        {1318.5, 1.0, 2.5}, {1324.0, 0.7, 2.8}, {2093.0, 0.5, 4.0}, {3520.0, 0.25, 6.0}};
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (const auto& p : partials) v += p[1] * std::sin(2.0 * kPi * p[0] * t) * std::exp(-p[2] * t);
        out.push_back(Sample(0.18 * v * std::fmin(1.0, t / 0.02)));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "soundgen", kUsage, 1, 1); done >= 0) return done;
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct File {
        const char* name;
        std::vector<std::vector<int16_t>> channels;
    };
    const std::vector<File> files = {
        {"step_grass_1.wav", {Step(0.30, 900.0, 18.0, 0.0)}},
        {"step_grass_2.wav", {Step(0.28, 1100.0, 20.0, 0.0)}},
        {"step_stone_1.wav", {Step(0.18, 3000.0, 35.0, 0.5)}},
        {"step_stone_2.wav", {Step(0.16, 3600.0, 40.0, 0.6)}},
        {"ambient_wind.wav", {Wind(4.0)}},
        {"music.wav", Music()},
        {"hit.wav", {Hit()}},
        {"swoosh.wav", {Swoosh()}},
        {"clang.wav", {Clang()}},
        {"twang.wav", {Twang()}},
        {"thunk.wav", {Thunk()}},
        {"bounce.wav", {Bounce()}},
        {"boom.wav", {Boom()}},
        {"hiss.wav", {Hiss()}},
        {"ui_focus.wav", {Blip(0.06, 1400.0, 1100.0)}},
        {"ui_select.wav", {Blip(0.12, 900.0, 1500.0)}},
        {"line.wav", {Voice()}},
        // Appended after the others, so that theirs keep the noise they were made with.
        {"door_creak.wav", {Creak()}},
        {"gate_grind.wav", {Grind()}},
        {"movie_dawn.wav", {Dawn()}},
        {"movie_fall.wav", {Fall()}},
        // The inventory: rising as it opens, falling as it closes, a short tick between rows.
        {"inv_open.wav", {Blip(0.16, 500.0, 1000.0)}},
        {"inv_close.wav", {Blip(0.16, 1000.0, 500.0)}},
        {"inv_row.wav", {Blip(0.05, 700.0, 800.0)}},
        {"crystal_chime.wav", {Chime()}},
    };
    for (const File& f : files) {
        std::string error;
        if (!tools::WriteWavFile((folder / f.name).string(), f.channels, kRate, &error)) {
            std::fprintf(stderr, "soundgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
