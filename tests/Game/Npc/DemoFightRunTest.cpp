// The demo's fight in a scripted headless run of the built game. The hero takes the sword from the
// chest, and the chest's swordsman turns on it and hurts it; its blows strike the swordsman once each
// (the sword's leaf spheres, carried by the hero's attack clips, sweep into the sphere tree the
// character tool writes for the figure) until one of them dies.
// "+traceplayer" gives the hero's states and health, "+tracefight" each figure's template, place
// and health, every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunTalvo.h"

namespace {
namespace demofightruntest_cpp {

namespace fs = std::filesystem;

struct Figure {
    unsigned unit = 0;  // its template's
    float x = 0.0f, z = 0.0f, health = -1.0f;
    bool dead = false;
};

struct Frame {
    std::string states;   // the hero's
    float health = 0.0f;  // the hero's
    std::vector<Figure> figures;
};

// One entry a frame, from the hero's line; the figures' lines before it belong to it.
std::vector<Frame> ParseTrace(const std::string& out) {
    std::vector<Frame> frames;
    Frame next;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        char states[256] = {};
        float x = 0, y = 0, z = 0;
        unsigned db = 0, unit = 0;
        Figure f;
        if (std::sscanf(line.c_str(), "player %f %f %f on \"%*[^\"]\" states \"%255[^\"]\"", &x, &y, &z,
                        states) == 4) {
            next.states = states;
            const size_t at = line.rfind(" health ");
            if (at != std::string::npos) std::sscanf(line.c_str() + at, " health %f", &next.health);
            frames.push_back(next);
            next.figures.clear();
        } else if (std::sscanf(line.c_str(), "fighter %u:%u %f %f %f health %f", &db, &unit, &f.x, &y, &f.z,
                               &f.health) == 6) {
            f.dead = line.find(" dead") != std::string::npos;
            f.unit = unit;
            next.figures.push_back(f);
        }
    }
    return frames;
}

class DemoFightRun : public testing::Test {
protected:
    void SetUp() override {
#if defined(TALVO_ASAN) || defined(TALVO_TSAN)
        GTEST_SKIP() << "a run of drawn frames is far slower than its pace under a sanitizer";
#endif
        dir_ = fs::temp_directory_path() / ("talvo-fight-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // A lockstep run of `frames` frames playing `script` after the walk that takes the sword: the
    // camera stays where the level puts it, so the stick's right is east, and the hero stands north
    // of the chest with the sword by frame 200.
    std::vector<Frame> Play(const std::string& script, int frames) {
        const fs::path input = dir_ / "input.txt";
        std::ofstream(input)
            << "talvo-input 1\n0 0 dualshock2\n30 0 dualshock2 lx=255 ly=128\n72 0 dualshock2\n"
            << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const testsupport::RunResult run = testsupport::RunTalvo(
            "--headless --lockstep --disc '" + disc + "' --memcard-dir '" + (dir_ / "card").string() +
            "' --frames " + std::to_string(frames) + " --play-input '" + input.string() +
            "' -- +traceplayer +tracefight +fixedcamera +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<Frame> trace = ParseTrace(run.out);
        // The level's load takes more frames on a busy machine; the rest are traced.
        EXPECT_GT(trace.size(), static_cast<size_t>(frames - 100)) << run.out;
        return trace;
    }
    // Each change of a figure's health, from its first value, and the frame of the hero's first
    // attack; the figure is the one of template `unit` east of `east` (or any, at 0).
    static std::vector<float> Healths(const std::vector<Frame>& trace, unsigned unit, float east,
                                      int* firstAttack) {
        std::vector<float> healths;
        *firstAttack = -1;
        for (size_t i = 0; i < trace.size(); ++i) {
            if (*firstAttack < 0 && trace[i].states.find("Attack") != std::string::npos)
                *firstAttack = static_cast<int>(i);
            const Figure* it = nullptr;
            for (const Figure& f : trace[i].figures)
                if (f.unit == unit && f.x >= east) it = &f;
            if (!it) continue;
            const float h = it->health;
            if (!healths.empty() && healths.back() == h) continue;
            if (!healths.empty()) {
                EXPECT_GE(*firstAttack, 0) << "frame " << i << ": the figure was hurt before the first swing";
            }
            healths.push_back(h);
        }
        return healths;
    }
    fs::path dir_;
};

// The swordsman turns on the hero as it takes the sword and hurts it before it swings. Stepping
// back west, the hero swings five chains at the swordsman closing in: each blow strikes once, for the sword's
// 25 or the chop's 50, or a fifth of that when the swordsman blocks it. The fight ends within the run: the
// swordsman dies and its body stays, or the hero, kept flinching by its blows, dies first. Game states, not
// frames, are checked: the order in which the level's objects first run may differ from run to run, and with
// it the fight's course.
TEST_F(DemoFightRun, TheGuardsHurtTheHeroAndTheFightEndsInADeath) {
    std::string script = "212 0 dualshock2 lx=0 ly=128\n218 0 dualshock2\n";
    for (int press : {240, 255, 270, 300, 315, 330, 360, 375, 390, 450, 465, 480, 520, 535, 550})
        script +=
            std::to_string(press) + " 0 dualshock2 square\n" + std::to_string(press + 2) + " 0 dualshock2\n";
    const std::vector<Frame> trace = Play(script, 620);
    int firstAttack = -1;
    const std::vector<float> swordsman = Healths(trace, 180, 0.0f, &firstAttack);
    ASSERT_GE(firstAttack, 0) << "the hero never attacked";
    EXPECT_LT(trace[static_cast<size_t>(firstAttack)].health, 100.0f) << "the swordsman never hurt the hero";
    ASSERT_GE(swordsman.size(), 3u) << "the swordsman was struck less than twice";
    EXPECT_EQ(swordsman.front(), 120.0f);
    for (size_t i = 1; i < swordsman.size(); ++i) {
        const float blow = swordsman[i - 1] - std::fmax(swordsman[i], 0.0f);
        const bool whole = blow == 25.0f || blow == 50.0f, blocked = blow == 5.0f || blow == 10.0f;
        EXPECT_TRUE(whole || blocked || swordsman[i] <= 0.0f) << "blow " << i << ": " << blow;
    }
    bool swordsmanDead = false, heroDied = false;
    for (const Frame& f : trace) {
        if (f.states.find("Death") != std::string::npos) heroDied = true;
        for (const Figure& g : f.figures)
            if (g.unit == 180) swordsmanDead = g.dead;
    }
    EXPECT_TRUE(swordsmanDead || heroDied) << "the fight never ended";
    if (swordsmanDead) {
        EXPECT_LE(swordsman.back(), 0.0f);
    }
}

}  // namespace demofightruntest_cpp
}  // namespace
