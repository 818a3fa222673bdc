// The key names in the texts: each bracketed target becomes the key that plays it, by default the
// keyboard's default layout, else what the host's layout says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Game/GUI/KeyNames.h"

namespace {
namespace keynamestest_cpp {

std::string Expand(const char* text, size_t size = 256) {
    std::string out(size, '\x7f');
    ExpandKeyNames(text, out.data(), size);
    return out.c_str();
}

TEST(KeyNames, TargetsBecomeTheirKeysAndEverythingElseStays) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Press Start ([start]) to go back.", "Press Start (Return) to go back."},
        {"[lstick-up], [lstick-left], [lstick-down] and [lstick-right]", "W, A, S and D"},
        {"[square]: the other card", "Q: the other card"},
        {"[jump] and [start", "[jump] and [start"},  // no target; not closed
        {"[a much longer word than any target]", "[a much longer word than any target]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.shown) << c.text;
    EXPECT_EQ(Expand("[l1] holds", 8), "Left Sh") << "cut to the room, always ended";
}

TEST(KeyNames, TheHostsLayoutNamesTheKeysAPlayerSet) {
    SetKeyNameSource([](const std::string& target) -> std::string {
        if (target == "start") return "P";
        return {};  // unbound
    });
    EXPECT_EQ(Expand("Start ([start]), jump [cross]"), "Start (P), jump [cross]");
    SetKeyNameSource(nullptr);
    EXPECT_EQ(Expand("[cross]"), "Space");
}

// Every bracketed word of the interface's texts, in every language, is a target.
TEST(KeyNames, EveryKeyOfTheDiscsTextsIsNamed) {
    std::ifstream in(std::string(TALVO_SOURCE_DIR) + "/data/interface/strings.txt");
    ASSERT_TRUE(in);
    std::string line;
    int keyed = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.find('[') == std::string::npos) continue;
        ++keyed;
        EXPECT_EQ(Expand(line.c_str(), 4096).find('['), std::string::npos) << line;
    }
    EXPECT_GE(keyed, 6);
}

}  // namespace keynamestest_cpp
}  // namespace
