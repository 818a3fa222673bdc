// The demo level started from a copy of the disc whose sound data is damaged as a player's copy
// may be: the music database's descriptor emptied, cut, of another version or mutated, and the
// tune's unit given a lip-sync block that inflates to all the console's memory. Each damage is
// refused with a message and the level plays on, heard in the run's sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "support/RunTalvo.h"
#include "tools/lib/RsrcContainer.h"
#include "tools/lib/SoundWriter.h"

namespace {
namespace demodamagedsounddataruntest_cpp {

namespace fs = std::filesystem;

class DemoDamagedSoundDataRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-damaged-sound-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        disc_ = dir_ / "disc";
        wav_ = dir_ / "sound.wav";
        fs::copy(fs::path(TALVO_BINARY_DIR) / "disc", disc_, fs::copy_options::recursive);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The level for 10 frames in lock step (its wind and music start in the first), its sound into
    // the run's file.
    testsupport::RunResult Run() {
        fs::remove(wav_);
        return testsupport::RunShell("TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) +
                                     "/talvo --headless --lockstep --frames 10 --audio-file '" +
                                     wav_.string() + "' --disc '" + disc_.string() +
                                     "' -- +level '\"Levels/Demo.lvl\"'");
    }
    // The loudest sample of the run's sound (its 16-bit data past the 44-byte header).
    int Loudest() const {
        std::ifstream in(wav_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int loudest = 0;
        for (size_t at = 44; at + 2 <= bytes.size(); at += 2) {
            int16_t v = 0;
            std::memcpy(&v, bytes.data() + at, 2);
            loudest = std::max(loudest, std::abs(static_cast<int>(v)));
        }
        return loudest;
    }

    fs::path dir_;
    fs::path disc_;
    fs::path wav_;
};

// Before the fix each of these ended the game at the level's start with an exception (a refused
// database's removal freed every loaded unit, the playing music's too).
TEST_F(DemoDamagedSoundDataRun, ADamagedMusicDatabaseIsRefusedAndTheLevelPlays) {
    const fs::path music = disc_ / "English" / "Music" / "Music.db";
    std::string whole;
    {
        std::ifstream in(music, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(whole, "version 1.1\nid 49\n");
    struct Case {
        std::string what, text;
        bool refused;
    };
    std::vector<Case> cases = {
        {"emptied", "", true},
        {"cut", whole.substr(0, 9), true},
        {"of another version", "version 1.2\nid 49\n", true},
        {"without its identifier", "version 1.1\n", true},
    };
    // Mutants of a fixed seed: a byte replaced, dropped or doubled (mt19937's sequence is the
    // same on every library).
    std::mt19937 random(80);
    for (int n = 0; n < 4; ++n) {
        std::string text = whole;
        const size_t at = random() % text.size();
        const unsigned kind = random() % 3;
        const char byte = static_cast<char>(random() % 256);
        if (kind == 0) text[at] = byte;
        if (kind == 1) text.erase(at, 1);
        if (kind == 2) text.insert(at, 1, text[at]);
        cases.push_back({"mutant " + std::to_string(n + 1), text, false});
    }
    for (const Case& c : cases) {
        std::string shown;
        for (char ch : c.text) shown += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        SCOPED_TRACE(c.what + ": \"" + shown + "\"");
        std::ofstream(music, std::ios::binary | std::ios::trunc) << c.text;
        const testsupport::RunResult run = Run();
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("EE Exception"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Engine closed"), std::string::npos) << run.out;
        const bool refused = run.out.find("Music.db!") != std::string::npos;
        if (c.refused) {
            EXPECT_TRUE(refused) << run.out;
        }
        EXPECT_GT(Loudest(), 1000) << "the level is heard";
    }
}

// The tune's unit (streamed, started with the level) is given a lip-sync block that truly
// inflates to 16,777,216 values, 32 MB: refused by the sound's length before anything is
// inflated, it ended the game out of memory after one frame. The level plays on without it: the
// wind is heard.
TEST_F(DemoDamagedSoundDataRun, A32MegabyteLipSyncBlockIsRefusedAndTheLevelPlays) {
    const fs::path sounds = disc_ / "SOUNDS.sdu";
    tools::RsrcContainerReader reader;
    std::string error;
    ASSERT_TRUE(reader.Load(sounds.string(), &error)) << error;
    std::vector<tools::RsrcInput> resources;
    for (size_t i = 0; i < reader.Entries().size(); ++i) {
        const tools::RsrcDirEntry& e = reader.Entries()[i];
        resources.push_back({e.type, e.id, e.section, reader.Raw(i)});
        ASSERT_FALSE(e.type == tools::kSoundAmplitudeType && e.id == 20) << "the tune had no lip-sync data";
    }
    {
        sdk::HostMemoryScope host;  // 32 MB is all the console's memory
        resources.push_back(
            {tools::kSoundAmplitudeType, 20, 0,
             tools::EncodeSoundAmplitude(std::vector<uint16_t>(0x1000000, 0), 22050, 735, true)});
    }
    ASSERT_LT(resources.back().data.size(), size_t{65536});
    ASSERT_TRUE(tools::WriteContainer(sounds.string(), resources, &error)) << error;

    const testsupport::RunResult run = Run();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("Out of Memory"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Sound 0x00180014"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("16777216 amplitude values of 735 samples each"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Engine closed"), std::string::npos) << run.out;
    EXPECT_GT(Loudest(), 1000) << "the wind is heard";
}

}  // namespace demodamagedsounddataruntest_cpp
}  // namespace
