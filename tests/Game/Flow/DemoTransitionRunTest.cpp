// The way between the demo level and the glade in a scripted headless run of the built game. The
// hero takes the mana bonus east of its start, walks west and north past the marker stone into
// the gate in the north-west, arrives in the glade at its spawn point with what it carries (the
// marker stone's word delivered there), takes the glade's mana bonus on its way south through the
// one-way gate back, arrives in the demo level restored as it was left, beside the gate, and
// walks into the gate again: the glade is new again, every kept level dropped by the one-way gate.
// "+traceplayer" gives the hero's place and what it carries each frame, "+tracetransitions" a line
// as each transition leaves and arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace demotransitionruntest_cpp {

namespace fs = std::filesystem;

struct Sample {
    float x = 0.0f, z = 0.0f, health = -1.0f;
    int carried = -1;
};

struct Event {
    std::string what;  // "leave" or "arrive"
    std::string level;
    std::string detail;  // leave: the destination; arrive: "restored" or "fresh"
    float x = 0.0f, z = 0.0f;
    int queued = -1;
    size_t samplesBefore = 0;  // hero samples traced before the line
};

struct Trace {
    std::vector<Sample> samples;
    std::vector<Event> events;
};

Trace Parse(const std::string& out) {
    Trace t;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("player ", 0) == 0) {
            Sample s;
            float y = 0.0f;
            std::sscanf(line.c_str(), "player %f %f %f", &s.x, &y, &s.z);
            if (const size_t at = line.rfind(" health "); at != std::string::npos)
                std::sscanf(line.c_str() + at, " health %f", &s.health);
            if (const size_t at = line.rfind(" carried "); at != std::string::npos)
                std::sscanf(line.c_str() + at, " carried %d", &s.carried);
            t.samples.push_back(s);
        } else if (line.rfind("transition ", 0) == 0) {
            Event e;
            char what[16] = {}, level[128] = {}, detail[128] = {};
            float y = 0.0f;
            if (std::sscanf(line.c_str(), "transition %15s %127s", what, level) != 2) continue;
            e.what = what;
            e.level = level;
            if (e.what == "leave") {
                int saved = 0;
                std::sscanf(line.c_str(), "transition leave %*s to %127s saved %d queued %d", detail, &saved,
                            &e.queued);
            } else {
                std::sscanf(line.c_str(), "transition arrive %*s %127s at %f %f %f queued %d", detail, &e.x,
                            &y, &e.z, &e.queued);
            }
            e.detail = detail;
            e.samplesBefore = t.samples.size();
            t.events.push_back(e);
        }
    }
    return t;
}

class DemoTransitionRun : public testsupport::DemoRunTest {};

// The camera stays where each level puts it, looking south: the stick's down is north, its left
// west. The demo level's gate stands at (8192, 59000), its arrival point from the glade at
// (11200, 59000); the glade's arrival point from the demo level at (8192, 12000), its gate at
// (8192, 3000) with a mana bonus on the way.
TEST_F(DemoTransitionRun, TheHeroWalksToTheGladeAndBackCarryingWhatItTook) {
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input)
        << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255\n48 0 dualshock2 lx=0\n"
           "100 0 dualshock2 ly=255\n126 0 dualshock2 lx=0\n180 0 dualshock2\n"
           "220 0 dualshock2 ly=0\n290 0 dualshock2\n330 0 dualshock2 lx=0\n370 0 dualshock2\n";
    const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
    const testsupport::RunResult run = testsupport::RunTalvo(
        "--headless --lockstep --disc '" + disc + "' --memcard-dir '" + (dir_ / "card").string() +
        "' --frames 420 --play-input '" + input.string() +
        "' -- +traceplayer +tracetransitions +fixedcamera +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    const Trace trace = Parse(run.out);
    ASSERT_EQ(trace.events.size(), 6u) << run.out;
    struct Step {
        const char* what;
        const char* level;
        const char* detail;
    } const steps[] = {
        {"leave", "Levels/Demo.lvl", "Levels/Glade.lvl"}, {"arrive", "Levels/Glade.lvl", "fresh"},
        {"leave", "Levels/Glade.lvl", "Levels/Demo.lvl"}, {"arrive", "Levels/Demo.lvl", "restored"},
        {"leave", "Levels/Demo.lvl", "Levels/Glade.lvl"}, {"arrive", "Levels/Glade.lvl", "fresh"},
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(trace.events[i].what, steps[i].what) << i;
        EXPECT_EQ(trace.events[i].level, steps[i].level) << i;
        EXPECT_EQ(trace.events[i].detail, steps[i].detail) << i;
    }
    // The marker stone's word waits for the glade and is delivered there.
    EXPECT_EQ(trace.events[0].queued, 1);
    EXPECT_EQ(trace.events[1].queued, 0);
    // Arrivals at the spawn point for the level left.
    EXPECT_LT(std::hypot(trace.events[1].x - 8192.0f, trace.events[1].z - 12000.0f), 1.0f);
    EXPECT_LT(std::hypot(trace.events[3].x - 11200.0f, trace.events[3].z - 59000.0f), 1.0f);

    // What the hero carries: 2 at the start, 3 with the demo level's mana bonus, 4 with the
    // glade's; each level's hero takes what the last one had.
    auto carriedAt = [&](size_t sample) { return trace.samples.at(sample).carried; };
    ASSERT_GT(trace.events[0].samplesBefore, 10u);
    const size_t leftDemo = trace.events[0].samplesBefore - 1, inGlade = trace.events[1].samplesBefore;
    const size_t leftGlade = trace.events[2].samplesBefore - 1, backInDemo = trace.events[3].samplesBefore;
    EXPECT_EQ(carriedAt(leftDemo), 3);
    EXPECT_EQ(carriedAt(inGlade), 3) << "the glade's own hero starts with 2";
    EXPECT_EQ(carriedAt(leftGlade), 4);
    EXPECT_EQ(carriedAt(backInDemo), 4) << "the demo level's saved hero had 3";
    EXPECT_EQ(trace.samples.back().carried, 4);
    for (size_t i : {leftDemo, inGlade, leftGlade, backInDemo})
        EXPECT_FLOAT_EQ(trace.samples.at(i).health, 100.0f) << i;
    // The hero walks on from each arrival.
    EXPECT_LT(trace.samples.at(leftGlade).z, 6000.0f);
}

// On a disc without the glade the gate says so: the hero is back in the demo level as it was
// left, a message box over it until the confirm command closes it, and walks on; the word for the
// glade still waits.
TEST_F(DemoTransitionRun, AGateToAMissingLevelLeavesTheHeroWhereItWas) {
    const fs::path disc = dir_ / "disc";
    fs::copy(fs::path(TALVO_BINARY_DIR) / "disc", disc, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(disc))
        if (entry.path().filename() == "Glade.lvl") fs::remove(entry.path());
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255\n48 0 dualshock2 lx=0\n"
                            "100 0 dualshock2 ly=255\n126 0 dualshock2 lx=0\n180 0 dualshock2\n"
                            "220 0 dualshock2 cross\n222 0 dualshock2\n240 0 dualshock2 lx=255\n"
                            "270 0 dualshock2\n";
    const testsupport::RunResult run = testsupport::RunShell(
        "TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo --headless --lockstep --disc '" +
        disc.string() + "' --memcard-dir '" + (dir_ / "card").string() + "' --frames 300 --play-input '" +
        input.string() + "' -- +traceplayer +tracetransitions +fixedcamera +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Failed to open level file Levels/Glade.lvl!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bailing out! - TransitionToLevel failed."), std::string::npos) << run.out;
    const Trace trace = Parse(run.out);
    ASSERT_EQ(trace.events.size(), 2u) << run.out;
    EXPECT_EQ(trace.events[0].what, "leave");
    EXPECT_EQ(trace.events[1].what, "arrive");
    EXPECT_EQ(trace.events[1].level, "Levels/Demo.lvl");
    EXPECT_EQ(trace.events[1].detail, "restored");
    EXPECT_EQ(trace.events[1].queued, 1) << "the word for the glade waits";
    EXPECT_LT(trace.events[1].x, 10500.0f) << "where it entered the gate";
    const size_t back = trace.events[1].samplesBefore;
    ASSERT_GT(trace.samples.size(), back + 20) << "the game goes on";
    EXPECT_EQ(trace.samples.at(back).carried, 3);
    EXPECT_GT(trace.samples.back().x, trace.events[1].x + 5000.0f) << "the hero walked on east";
}

}  // namespace demotransitionruntest_cpp
}  // namespace
