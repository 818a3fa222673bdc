// The sound tool's encoder and writer: ADPCM that decodes back to its source within the codec's
// error, the loop flags of the blocks, stereo interleaving, the file reader and resampler, and the
// tool as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundWriter.h"

namespace {
namespace soundtooltest_cpp {

namespace fs = std::filesystem;

std::vector<int16_t> Tone(size_t n, double hz, double rate, double level = 12000.0) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<int16_t>(level * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return s;
}

// Signal-to-noise ratio in decibels of the decoded samples against the source.
double Snr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < source.size(); ++i) {
        signal += static_cast<double>(source[i]) * source[i];
        const double e = static_cast<double>(source[i]) - decoded[i];
        noise += e * e;
    }
    return 10.0 * std::log10(signal / std::fmax(noise, 1.0));
}

TEST(SoundWriter, AdpcmDecodesBackWithinTheCodecsError) {
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        double snr;
    };
    std::vector<int16_t> noise(20000);
    uint32_t seed = 1;
    for (int16_t& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768) / 2;
    }
    std::vector<int16_t> sweep(22050);
    for (size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = static_cast<int16_t>(20000.0 *
                                        std::sin(2.0 * M_PI * (100.0 + 4.0 * static_cast<double>(i) / 22.05) *
                                                 static_cast<double>(i) / 22050.0));
    const Case cases[] = {{"a 440 Hz tone", Tone(22050, 440.0, 22050.0), 35.0},
                          {"a quiet tone", Tone(5000, 200.0, 22050.0, 300.0), 30.0},
                          {"a rising sweep", sweep, 20.0},
                          {"white noise", noise, 12.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> blocks = tools::EncodeAdpcm(c.samples);
        ASSERT_EQ(blocks.size() % 16, 0u);
        EXPECT_EQ(blocks.size() / 16, (c.samples.size() + 27) / 28);
        const std::vector<int16_t> back = tools::DecodeAdpcm(blocks);
        ASSERT_GE(back.size(), c.samples.size());
        EXPECT_GT(Snr(c.samples, back), c.snr);
        for (size_t b = 0; b < blocks.size(); b += 16) {
            EXPECT_LE(blocks[b] & 0xF, 12) << "shift";
            EXPECT_LE(blocks[b] >> 4, 4) << "filter";
        }
    }
    const std::vector<int16_t> silence(280, 0);
    EXPECT_EQ(tools::DecodeAdpcm(tools::EncodeAdpcm(silence)), silence);
}

TEST(SoundWriter, BlocksCarryTheLoopFlags) {
    const std::vector<int16_t> s = Tone(28 * 20, 300.0, 22050.0);
    const std::vector<uint8_t> once = tools::EncodeAdpcm(s);
    for (size_t b = 0; b < 19; ++b) EXPECT_EQ(once[b * 16 + 1], 0) << b;
    EXPECT_EQ(once[19 * 16 + 1], tools::kAdpcmLoopEnd);
    const std::vector<uint8_t> loop = tools::EncodeAdpcm(s, 28 * 10 + 5);
    for (size_t b = 0; b < 10; ++b) EXPECT_EQ(loop[b * 16 + 1], 0) << b;
    EXPECT_EQ(loop[10 * 16 + 1], tools::kAdpcmLoopStart | tools::kAdpcmLoopRepeat);
    for (size_t b = 11; b < 19; ++b) EXPECT_EQ(loop[b * 16 + 1], tools::kAdpcmLoopRepeat) << b;
    EXPECT_EQ(loop[19 * 16 + 1], tools::kAdpcmLoopRepeat | tools::kAdpcmLoopEnd);
}

TEST(SoundWriter, StereoInterleavesInBlocksOfEachChannel) {
    std::vector<uint8_t> left(150000, 1), right(150000, 2);
    const std::vector<uint8_t> both = tools::InterleaveStereo(left, right);
    ASSERT_EQ(both.size(), 300000u);
    EXPECT_EQ(both[102399], 1);
    EXPECT_EQ(both[102400], 2);
    EXPECT_EQ(both[204799], 2);
    EXPECT_EQ(both[204800], 1) << "block 1 of the first channel";
    EXPECT_EQ(both[252399], 1);
    EXPECT_EQ(both[252400], 2) << "block 1 of the second, after 47,600 bytes";

    tools::SoundDesc d;
    d.name = "duet";
    d.channels = 2;
    d.samples = {Tone(1000, 300.0, 22050.0), Tone(600, 500.0, 22050.0)};
    d.amplitudeBlock = 100;
    const tools::SoundUnitResources r = tools::SoundResources(d);
    ASSERT_EQ(r.resources.size(), 3u);
    EXPECT_EQ(r.resources[0].first, tools::kSoundHeaderType);
    EXPECT_EQ(r.resources[1].first, tools::kSoundAmplitudeType);
    EXPECT_EQ(r.resources[2].first, tools::kSoundWaveType);
    EXPECT_EQ(r.resources[2].second.size(), 2u * 16u * 36u) << "both channels as long as the longer";
}

TEST(SoundWriter, FilesAreReadAndResampled) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-soundwriter-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<int16_t> tone = Tone(44100, 441.0, 44100.0);
    std::string error;
    ASSERT_TRUE(tools::WriteWavFile((dir / "tone.wav").string(), {tone, tone}, 44100, &error)) << error;
    tools::SoundDesc same, half;
    ASSERT_TRUE(tools::ReadSoundFile((dir / "tone.wav").string(), 0, &same, &error)) << error;
    EXPECT_EQ(same.channels, 2);
    EXPECT_EQ(same.samplesPerSecond, 44100u);
    EXPECT_EQ(same.samples[1], tone);
    ASSERT_TRUE(tools::ReadSoundFile((dir / "tone.wav").string(), 22050, &half, &error)) << error;
    EXPECT_EQ(half.samplesPerSecond, 22050u);
    EXPECT_NEAR(static_cast<double>(half.samples[0].size()), 22050.0, 2.0);
    // Half the rate, the same tone: every other sample of the source, near enough.
    double e = 0.0;
    for (size_t i = 100; i < 22000; ++i) e = std::fmax(e, std::fabs(half.samples[0][i] - tone[2 * i]));
    EXPECT_LT(e, 400.0);
    EXPECT_FALSE(tools::ReadSoundFile((dir / "none.wav").string(), 0, &same, &error));
    EXPECT_NE(error.find("none.wav"), std::string::npos);
    fs::remove_all(dir);
}

struct RunResult {
    int status;
    std::string out;
};

RunResult Shell(const std::string& command) {
    RunResult r{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Tool(const char* name) { return std::string(TALVO_BINARY_DIR) + "/tools/" + name; }

TEST(SoundTool, WritesTheDemoSoundsAndRefusesBadLines) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-soundtool-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* tool : {"soundtool", "soundgen"}) {
        EXPECT_EQ(Shell(Tool(tool) + " --help").status, 0);
        EXPECT_EQ(Shell(Tool(tool) + " --version").status, 0);
        EXPECT_EQ(Shell(Tool(tool)).status, 2);
    }
    ASSERT_EQ(Shell(Tool("soundgen") + " " + dir.string()).status, 0);
    EXPECT_TRUE(fs::exists(dir / "ambient_wind.wav"));
    auto run = [&dir](const std::string& text) {
        std::ofstream(dir / "sounds.txt") << text;
        return Shell(Tool("soundtool") + " " + (dir / "OUT").string() + " 20 " +
                     (dir / "sounds.txt").string());
    };
    const RunResult ok = run(
        "# a comment\n"
        "sound 1 step_grass_1.wav category=effect volume=0.7 dropoff=0:6 pitch=6 priority=4:2\n"
        "sound 2 music.wav category=music rate=11025 subtitle=\"A tune, slowly\"\n"
        "sound 3 ambient_wind.wav category=ambient loop=100 side=left killiflate lipsync=735 vibration=5\n");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_TRUE(fs::exists(dir / "OUT.sdu"));
    EXPECT_TRUE(fs::exists(dir / "OUT.db"));
    // An output folder that is not there yet is made.
    const RunResult deeper = Shell(Tool("soundtool") + " " + (dir / "new" / "folder" / "OUT").string() +
                                   " 20 " + (dir / "sounds.txt").string());
    EXPECT_EQ(deeper.status, 0) << deeper.out;
    EXPECT_TRUE(fs::exists(dir / "new" / "folder" / "OUT.sdu"));
    struct Bad {
        const char* line;
        const char* message;
    } bad[] = {{"sound 0 hit.wav\n", "unit"},
               {"sound 1 hit.wav category=loud\n", "category"},
               {"sound 1 hit.wav volume=2\n", "bad option volume=2"},
               {"sound 1 missing.wav\n", "missing.wav"},
               {"sound 1 hit.wav loop=99999999\n", "loop starts after"},
               {"sound 1 hit.wav\nsound 1 hit.wav\n", "given twice"},
               {"noise 1 hit.wav\n", "expected"},
               {"sound 1 cut.wav\n", "cut.wav: the data chunk at byte"}};
    // A wave cut short (a torn write) is refused, not taken as a shorter sound.
    {
        std::ifstream in(dir / "music.wav", std::ios::binary);
        std::string bytes(1000, '\0');
        in.read(bytes.data(), 1000);
        std::ofstream(dir / "cut.wav", std::ios::binary) << bytes;
    }
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.line);
        const RunResult r = run(b.line);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(b.message), std::string::npos) << r.out;
    }
    fs::remove_all(dir);
}

TEST(SoundTool, GeneratorKeepsTheOldWavesWhenTheDiskFills) {
    const fs::path dir = fs::temp_directory_path() / ("talvo-soundgen-full-" + std::to_string(getpid()));
    fs::remove_all(dir);
    ASSERT_EQ(Shell(Tool("soundgen") + " " + dir.string()).status, 0);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& e : fs::directory_iterator(dir)) before.emplace_back(e.path(), slurp(e.path()));
    // The host refuses files above 16 kB: the long waves cannot be written.
    const RunResult full =
        Shell("bash -c \"ulimit -f 16; trap '' XFSZ; exec " + Tool("soundgen") + " " + dir.string() + "\"");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("File too large"), std::string::npos) << full.out;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, before.size()) << "no temporaries left";
    for (const auto& [path, bytes] : before) EXPECT_EQ(slurp(path), bytes) << path;
    fs::remove_all(dir);
}

}  // namespace soundtooltest_cpp
}  // namespace
