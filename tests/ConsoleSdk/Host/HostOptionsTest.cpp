#include <gtest/gtest.h>

#include "ConsoleSdk/Host/HostMain.h"
#include "ConsoleSdk/Scf/Scf.h"

namespace {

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
    auto o = Parse({"--disc", "/tmp/d", "--headless", "--language=German", "level", "--memcard-dir", "/tmp/m",
                    "--", "--disc", "x"});
    EXPECT_EQ(o.disc, "/tmp/d");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.language, SCE_GERMAN_LANGUAGE);
    EXPECT_EQ(o.memcardDir, "/tmp/m");
    EXPECT_EQ(o.consoleArgs, (std::vector<std::string>{"level", "--disc", "x"}));
    EXPECT_EQ(Parse({}).language, SCE_ENGLISH_LANGUAGE);
}

TEST(HostOptions, RefusesBadCommandLines) {
    Parse({"--bogus"}, false);
    Parse({"--disc"}, false);
    Parse({"--language", "klingon"}, false);
    Parse({"--headless=yes"}, false);
}

}  // namespace
