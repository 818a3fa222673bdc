#include <gtest/gtest.h>

#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/Scf/Scf.h"

namespace {
namespace hostoptionstest_cpp {

sdk::HostOptions Parse(std::vector<std::string> words, bool ok = true) {
    words.insert(words.begin(), "talvo");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    sdk::HostOptions options;
    std::string error;
    EXPECT_EQ(sdk::ParseHostOptions(int(argv.size()), argv.data(), options, error), ok) << error;
    return options;
}

TEST(HostOptions, ParsesHostOptionsAndPassesTheRestOn) {
    auto o = Parse({"--disc",       "/tmp/d",    "--headless",    "--language=German",
                    "+level",       "a.qrc",     "--memcard-dir", "/tmp/m",
                    "--scale",      "3",         "--gs-threads",  "6",
                    "--fullscreen", "--unpaced", "--lockstep",    "--gs-dump",
                    "/tmp/g",       "--",        "--disc",        "x"});
    EXPECT_EQ(o.disc, "/tmp/d");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.language, SCE_GERMAN_LANGUAGE);
    EXPECT_EQ(o.memcardDir, "/tmp/m");
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.gsThreads, 6);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.unpaced);
    EXPECT_TRUE(o.lockstep);
    EXPECT_EQ(o.gsDump, "/tmp/g");
    EXPECT_EQ(o.consoleArgs, (std::vector<std::string>{"+level", "a.qrc", "--disc", "x"}));
    auto d = Parse({});
    EXPECT_EQ(d.language, SCE_ENGLISH_LANGUAGE);
    EXPECT_EQ(d.scale, 0);      // the largest that fits
    EXPECT_EQ(d.gsThreads, 0);  // chosen from the processors at start
    EXPECT_FALSE(d.unpaced);
    EXPECT_FALSE(d.lockstep);
    EXPECT_EQ(Parse({"--frames", "010"}).frames, 10u);  // decimal
}

// A scripted or recorded session runs in lockstep unless asked to run free; a run that only writes
// frames or sound, without a script, keeps the host's time.
TEST(HostOptions, ScriptedAndRecordedSessionsRunInLockstep) {
    const struct {
        std::vector<std::string> words;
        bool lockstep;
    } cases[] = {
        {{"--play-input", "i.txt", "--frames-dir", "f"}, true},
        {{"--audio-file", "a.wav", "--play-input", "i.txt"}, true},
        {{"--play-input", "i.txt"}, true},
        {{"--record-input", "r.txt"}, true},
        {{"--play-input", "i.txt", "--frames-dir", "f", "--free-running"}, false},
        {{"--record-input", "r.txt", "--free-running"}, false},
        {{"--frames-dir", "f", "--audio-file", "a.wav"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.words).lockstep, c.lockstep) << c.words[0] << " " << c.words[1];
}

TEST(HostOptions, RefusesBadCommandLines) {
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"--disc"},
             {"--language", "klingon"},
             {"--language", "200"},
             {"--language", "8"},
             {"--headless=yes"},
             {"--lockstep=1"},
             {"--free-running=1"},
             {"--lockstep", "--free-running"},
             {"--=x", "--headless"},  // not the end of the options
             {"--="},
             {"stray"},        // neither an option nor a console command
             {"--", "stray"},  // the console would take it for a game library
             {"--scale", "9"},
             {"--scale", "1x"},
             {"--gs-threads", "0"},
             {"--gs-threads", "17"},
             {"--frames", "+5"},
             {"--frames", "4294967296"},
             {"--frame-every", "0"},
         })
        Parse(words, false);
}

}  // namespace hostoptionstest_cpp
}  // namespace
