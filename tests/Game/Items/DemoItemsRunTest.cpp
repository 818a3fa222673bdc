// The demo level's items in a scripted headless run of the built game: walking east from the
// start the hero takes the mana bonus on the way into his inventory, and standing north of the
// chest on the platform he opens it, and the sword it throws out flies to him and is taken.
// With the inventory (held R2) the hero wears the ring, chooses the bow over the spell, and puts
// away, drops and takes again the sword. "+traceplayer" gives the hero's position, states, the
// number of his inventory's entries, the worn ring, the chosen spell, the weapon in his hand and
// his mana each frame; "+tracefight" the figures' behaviour trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/RunTalvo.h"

namespace {
namespace demoitemsruntest_cpp {

namespace fs = std::filesystem;

struct Sample {
    float x = 0.0f, z = 0.0f, mana = -1.0f;
    int items = -1, ring = -1, carried = -1;
    unsigned spell = 0, weapon = 0;
    std::string states;
    std::string swordsman;  // the tree of the chest's guard (template 180) traced before this frame
};

std::vector<Sample> ParseTrace(const std::string& out) {
    std::vector<Sample> samples;
    std::istringstream lines(out);
    std::string line, swordsman;
    while (std::getline(lines, line)) {
        if (line.rfind("fighter 2:180 ", 0) == 0) {
            const size_t tree = line.find(" tree ");
            if (tree != std::string::npos) swordsman = line.substr(tree + 6);
            continue;
        }
        if (line.rfind("player ", 0) != 0) continue;
        Sample s;
        float y = 0.0f;
        std::sscanf(line.c_str(), "player %f %f %f", &s.x, &y, &s.z);
        const size_t at = line.rfind(" items ");
        if (at != std::string::npos) std::sscanf(line.c_str() + at, " items %d", &s.items);
        if (const size_t r = line.rfind(" ring "); r != std::string::npos)
            std::sscanf(line.c_str() + r, " ring %d spell %u weapon %u mana %f carried %d", &s.ring, &s.spell,
                        &s.weapon, &s.mana, &s.carried);
        if (const size_t a = line.find(" states \""), b = line.find("\" facing ");
            a != std::string::npos && b > a)
            s.states = line.substr(a + 9, b - a - 9);
        s.swordsman = swordsman;
        samples.push_back(s);
    }
    return samples;
}

class DemoItemsRun : public testsupport::DemoRunTest {
protected:
    std::vector<Sample> Run(const std::string& script, int frames, const char* traces) {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input) << "talvo-input 1\n0 0 dualshock2\n" << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const testsupport::RunResult run = testsupport::RunTalvo(
            "--headless --lockstep --disc '" + disc + "' --memcard-dir '" + (dir_ / "card").string() +
            "' --frames " + std::to_string(frames) + " --play-input '" + input.string() + "' -- " + traces +
            " +fixedcamera +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<Sample> trace = ParseTrace(run.out);
        EXPECT_GT(trace.size(), static_cast<size_t>(frames - 60)) << run.out;
        return trace;
    }
};

// The index of the first sample at or after `from` that `ok` holds for, or the sample count.
template <typename F>
size_t First(const std::vector<Sample>& trace, size_t from, F ok) {
    while (from < trace.size() && !ok(trace[from])) ++from;
    return from;
}

// The camera stays where the level puts it, so the stick's right is east. Thirty frames a second
// in lockstep: the chest waits 1.5 s before it throws, and the sword is in the air about as long.
// The hero carries the ring and the spark spell from the start. Then the sword is drawn at the first
// swing; in the inventory (R2 held, its rows the mana bonus, the sword, the ring and the spell) the
// pad's up takes the sword's row, cross puts the drawn sword away and triangle drops it, and the
// hero takes it again from where it fell at his feet.
TEST_F(DemoItemsRun, TheHeroTakesTheSwordFromTheChestDrawsStowsAndDropsItAndTakesItAgain) {
    const std::vector<Sample> trace =
        Run("30 0 dualshock2 lx=255 ly=128\n72 0 dualshock2\n175 0 dualshock2 square\n177 0 dualshock2\n"
            "240 0 dualshock2 r2\n250 0 dualshock2 r2 up\n252 0 dualshock2 r2\n258 0 dualshock2 r2 cross\n"
            "260 0 dualshock2 r2\n266 0 dualshock2 r2 triangle\n268 0 dualshock2 r2\n274 0 dualshock2\n",
            350, "+traceplayer");
    if (HasFailure()) return;
    const size_t carried = First(trace, 0, [](const Sample& s) { return s.items == 2; });
    ASSERT_LT(carried, trace.size()) << "the ring and the spell are not carried";
    const size_t bonus = First(trace, carried, [](const Sample& s) { return s.items == 3; });
    ASSERT_LT(bonus, trace.size()) << "the mana bonus was not taken";
    EXPECT_LT(trace[bonus].x, 30000.0f) << "taken on the way east, near x = 28000";
    const size_t sword = First(trace, bonus, [](const Sample& s) { return s.items == 4; });
    ASSERT_LT(sword, trace.size()) << "the sword was not taken";
    EXPECT_GT(sword, bonus + 45) << "after the chest's delay and the sword's flight";
    EXPECT_NEAR(trace[sword].x, 36000.0f, 1500.0f) << "the hero stands north of the chest";
    const size_t drawn = First(trace, sword, [](const Sample& s) { return s.weapon == 37; });
    ASSERT_LT(drawn, trace.size()) << "the sword was never drawn";
    EXPECT_NE(trace[drawn].states.find("Attack"), std::string::npos) << "drawn by the swing";
    const size_t stowed = First(trace, drawn, [](const Sample& s) { return s.weapon == 0; });
    ASSERT_LT(stowed, trace.size()) << "the sword was never put away";
    // The game stands still while the inventory is open: the put-away and the drop show together.
    EXPECT_NE(trace[stowed].states.find("Stow"), std::string::npos) << "put away through the Stow state";
    const size_t dropped = First(trace, drawn, [](const Sample& s) { return s.items == 3; });
    ASSERT_LT(dropped, trace.size()) << "the sword was never dropped";
    EXPECT_GE(dropped, stowed);
    const size_t again = First(trace, dropped, [](const Sample& s) { return s.items == 4; });
    ASSERT_LT(again, trace.size()) << "the dropped sword was not taken again";
    EXPECT_EQ(trace.back().items, 4);
    EXPECT_EQ(trace.back().weapon, 0u);
}

// The spark spell is chosen at the start: the fire command (circle) casts it for 10 of the hero's 60
// mana. Walking north-west the hero takes the bow; in the inventory (its rows the ring, the bow and
// the spell; arrows have no row) the pad's up takes the bow's row and cross chooses the bow
// over the spell, the pad's down goes back to the ring's row and cross puts it on. The fire command
// then takes the bow in hand, and pressed again shoots an arrow. Wearing the ring, the hero walks east past
// the chest's guard, who stands facing east: it never turns on him (without the ring the same walk has it
// fight him).
TEST_F(DemoItemsRun, TheHeroCastsChoosesTheBowAndShootsAndWalksPastTheGuardUnseenWearingTheRing) {
    const std::vector<Sample> trace =
        Run("35 0 dualshock2 circle\n38 0 dualshock2\n80 0 dualshock2 lx=0 ly=255\n93 0 dualshock2\n"
            "110 0 dualshock2 r2\n120 0 dualshock2 r2 up\n122 0 dualshock2 r2\n128 0 dualshock2 r2 cross\n"
            "130 0 dualshock2 r2\n136 0 dualshock2 r2 down\n138 0 dualshock2 r2\n144 0 dualshock2 r2 cross\n"
            "146 0 dualshock2 r2\n154 0 dualshock2\n173 0 dualshock2 circle\n176 0 dualshock2\n"
            "201 0 dualshock2 circle\n204 0 dualshock2\n"
            "252 0 dualshock2 lx=128 ly=0\n262 0 dualshock2 lx=255 ly=128\n312 0 dualshock2\n",
            412, "+traceplayer +tracefight");
    if (HasFailure()) return;
    ASSERT_FALSE(trace.empty());
    const size_t cast =
        First(trace, 0, [](const Sample& s) { return s.states.find("Casting") != std::string::npos; });
    ASSERT_LT(cast, trace.size()) << "the spell was never cast";
    EXPECT_EQ(trace[cast].spell, 251u);
    const size_t paid = First(trace, cast, [](const Sample& s) { return s.mana == 50.0f; });
    EXPECT_LT(paid, trace.size()) << "the cast did not cost 10 of the 60 mana";
    const size_t bow = First(trace, paid, [](const Sample& s) { return s.items >= 4; });
    ASSERT_LT(bow, trace.size()) << "the bow and its arrows were not taken";
    const size_t chosen = First(trace, bow, [](const Sample& s) { return s.spell == 0 && s.ring == 1; });
    ASSERT_LT(chosen, trace.size()) << "the bow was not chosen or the ring not worn";
    const size_t shot = First(
        trace, chosen, [](const Sample& s) { return s.states.find("Ranges Attack") != std::string::npos; });
    ASSERT_LT(shot, trace.size()) << "the bow was never shot";
    const size_t inHand = First(trace, shot, [](const Sample& s) { return s.weapon == 47; });
    EXPECT_LT(inHand, trace.size()) << "the bow never came to the hand";
    EXPECT_EQ(trace.back().carried, trace[shot].carried - 1) << "one arrow shot from the inventory";
    EXPECT_EQ(
        First(trace, chosen, [](const Sample& s) { return s.states.find("Casting") != std::string::npos; }),
        trace.size())
        << "the fire command cast again with the bow chosen";
    EXPECT_NEAR(trace.back().x, 34500.0f, 1500.0f) << "the hero stands by the guard";
    EXPECT_NEAR(trace.back().z, 55600.0f, 1500.0f);
    for (size_t i = chosen; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].ring, 1) << "sample " << i;
        EXPECT_EQ(trace[i].swordsman.find("KillEnemies"), std::string::npos)
            << "sample " << i << ": the guard turned on the unseen hero";
        if (HasFailure()) break;
    }
    EXPECT_EQ(trace.back().swordsman.rfind("Hostility/Idle", 0), 0u) << trace.back().swordsman;
}

}  // namespace demoitemsruntest_cpp
}  // namespace
