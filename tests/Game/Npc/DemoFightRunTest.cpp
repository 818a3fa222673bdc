// The demo's fight in a scripted headless run of the built game. The hero takes the sword from the
// chest, and the chest's swordsman turns on it and hurts it; its blows strike the swordsman once each
// (the sword's leaf spheres, carried by the hero's attack clips, sweep into the sphere tree the
// character tool writes for the figure) until one of them dies.
// "+traceplayer" gives the hero's states and health, "+tracefight" each figure's template, place,
// health, facing and behaviour tree, every frame. The fight is recorded: two runs of one script write
// the same frames and sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoRunTest.h"
#include "support/MilestoneScript.h"
#include "support/PngRead.h"
#include "support/RunTalvo.h"

namespace {
namespace demofightruntest_cpp {

namespace fs = std::filesystem;

struct Figure {
    unsigned unit = 0;  // its template's
    float x = 0.0f, z = 0.0f, health = -1.0f;
    float facingX = 0.0f, facingZ = 0.0f;
    bool dead = false;
    std::string tree;  // its behaviours' names, root first
};

struct Frame {
    std::string states;   // the hero's
    float health = 0.0f;  // the hero's
    float x = 0.0f, z = 0.0f;
    std::vector<Figure> figures;
};

struct Recorded {
    std::vector<Frame> trace;
    std::vector<uint64_t> frames;  // the frame files' hashes, in order
    uint64_t audio = 0;            // the sound file's hash
    std::string eyes;              // the stealth meter in each frame file: '-' none, 'g', 'a', 'r'
};

// The stealth meter's eye at the top right, read left of its pupil: grey while no NPC has noticed
// the hero, amber while one has heard it, red while one is after it ('-' when it is not shown).
char Eye(const std::vector<uint32_t>& frame) {
    if (frame.size() != 640u * 448u) return '?';
    const uint32_t c = frame[33 * 640 + 571];
    const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (r > 150 && g < 100) return 'r';
    if (r > 150 && g > 120 && b < 100) return 'a';
    // The grey eye is as green as red, bluer by a little; the sky behind the meter is far greener.
    if (r > 60 && r < 120 && g + 12 >= r && g <= r + 12 && b >= r + 8 && b <= r + 40) return 'g';
    return '-';
}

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
            next.x = x;
            next.z = z;
            const size_t at = line.rfind(" health ");
            if (at != std::string::npos) std::sscanf(line.c_str() + at, " health %f", &next.health);
            frames.push_back(next);
            next.figures.clear();
        } else if (std::sscanf(line.c_str(), "fighter %u:%u %f %f %f health %f", &db, &unit, &f.x, &y, &f.z,
                               &f.health) == 6) {
            f.dead = line.find(" dead") != std::string::npos;
            f.unit = unit;
            const size_t facing = line.find(" facing "), tree = line.find(" tree ");
            if (facing != std::string::npos)
                std::sscanf(line.c_str() + facing, " facing %f %f", &f.facingX, &f.facingZ);
            if (tree != std::string::npos) f.tree = line.substr(tree + 6);
            next.figures.push_back(f);
        }
    }
    return frames;
}

class DemoFightRun : public testsupport::DemoRunTest {
protected:
    // A lockstep run of `frames` frames playing `script` (an input script that starts with the walk
    // that takes the sword): the camera stays where the level puts it, so the stick's right is
    // east, and the hero stands north of the chest with the sword by frame 200. Every fourth frame
    // is written; with `eyes`, the stealth meter is read from each.
    Recorded Play(const std::string& name, const std::string& script, int frames, bool eyes = false) {
        const fs::path input = dir_ / "input.txt", out = dir_ / name;
        fs::create_directories(out);
        std::ofstream(input) << script;
        const std::string disc = (fs::path(TALVO_BINARY_DIR) / "disc").string();
        const testsupport::RunResult run = testsupport::RunShell(
            "TALVO_SHOW_ERRORS=1 " + std::string(TALVO_BINARY_DIR) + "/talvo --headless --lockstep --disc '" +
            disc + "' --memcard-dir '" + (out / "card").string() + "' --frames " + std::to_string(frames) +
            " --frames-dir '" + (out / "f").string() + "' --frame-every 4 --audio-file '" +
            (out / "a.wav").string() + "' --play-input '" + input.string() +
            "' -- +traceplayer +tracefight +fixedcamera +level '\"Levels/Demo.lvl\"'");
        EXPECT_EQ(run.status, 0) << run.out;
        // The fight's content is what the engine accepts: every blow, block and arrow of it, and
        // the sparks they strike, with every error shown, print none.
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(line.rfind("Error:", 0) == 0 || line.rfind("WARNING!", 0) == 0) << line;
        Recorded r;
        r.trace = ParseTrace(run.out);
        // The level's load takes more frames on a busy machine; the rest are traced.
        EXPECT_GT(r.trace.size(), static_cast<size_t>(frames - 100)) << run.out;
        if (fs::exists(out / "f")) r.frames = testsupport::HashFolder(out / "f");
        if (eyes && fs::exists(out / "f")) {
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(out / "f")) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            int w = 0, h = 0;
            for (const fs::path& f : files) r.eyes += Eye(testsupport::ReadPng(f.string(), &w, &h));
        }
        if (fs::exists(out / "a.wav")) r.audio = testsupport::HashFile(out / "a.wav");
        return r;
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
                // An archer's arrow (10) may strike a guard in its way before the hero swings.
                EXPECT_TRUE(*firstAttack >= 0 || healths.back() - h == 10.0f)
                    << "frame " << i << ": the figure was hurt before the first swing";
            }
            healths.push_back(h);
        }
        return healths;
    }
    // Stepping back west, then five chains of three swings.
    static std::string FightScript() { return testsupport::FightScript(); }
    static constexpr int kFightFrames = 620;
    // The fight script's first run, played once for the suite's tests.
    const Recorded& Fight() {
        static const Recorded fight = Play("a", FightScript(), kFightFrames, true);
        return fight;
    }
    // The swordsman (template 180) in each frame, or null.
    static const Figure* Swordsman(const Frame& f) {
        for (const Figure& g : f.figures)
            if (g.unit == 180) return &g;
        return nullptr;
    }
};

// The swordsman turns on the hero as it takes the sword and hurts it before it swings. Stepping
// back west, the hero swings five chains at the swordsman closing in: each blow strikes once, for the sword's
// 25 or the chop's 50, or a fifth of that when the swordsman blocks it. The fight ends within the run: the
// swordsman dies and its body stays, or the hero, kept flinching by its blows, dies first. A second run of
// the script replays the fight to the same frames and sound (the guards, the archer's arrows and the
// bowman's post all start on the frames of the first).
TEST_F(DemoFightRun, TheGuardsHurtTheHeroAndTheFightEndsInADeathAndReplays) {
    const Recorded& first = Fight();
    const Recorded second = Play("b", FightScript(), kFightFrames);
    if (HasFailure()) return;
    ASSERT_GT(first.frames.size(), 100u);
    EXPECT_EQ(first.frames, second.frames) << "the replay drew other frames";
    EXPECT_NE(first.audio, 0u);
    EXPECT_EQ(first.audio, second.audio) << "the replay wrote other sound";
    const std::vector<Frame>& trace = first.trace;
    int firstAttack = -1;
    const std::vector<float> swordsman = Healths(trace, 180, 0.0f, &firstAttack);
    ASSERT_GE(firstAttack, 0) << "the hero never attacked";
    EXPECT_LT(trace[static_cast<size_t>(firstAttack)].health, 100.0f) << "the swordsman never hurt the hero";
    ASSERT_GE(swordsman.size(), 3u) << "the swordsman was struck less than twice";
    EXPECT_EQ(swordsman.front(), 120.0f);
    for (size_t i = 1; i < swordsman.size(); ++i) {
        const float blow = swordsman[i - 1] - std::fmax(swordsman[i], 0.0f);
        // A blocked blow takes a fifth; an arrow of the archer's that strikes the swordsman takes 10.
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

// The same fight, seen from the swordsman's tree. It stands facing east until the hero comes for the
// sword; then it turns to the hero, walks towards it (a MoveTo under its reposition) and stops
// where that walk ends, in reach; each whole blow of the hero's sets it reacting (a hit reaction at
// the root), the last one dying. Blocked blows, taken at strength -2, choose no reaction.
TEST_F(DemoFightRun, TheSwordsmanTurnsToTheHeroWalksUpToItAndReactsToBlows) {
    const std::vector<Frame>& trace = Fight().trace;
    if (HasFailure()) return;
    auto has = [](const Figure* f, const char* name) { return f && f->tree.find(name) != std::string::npos; };
    size_t turned = 0;  // the frame its fight starts
    while (turned < trace.size() && !has(Swordsman(trace[turned]), "KillEnemies")) ++turned;
    ASSERT_LT(turned, trace.size()) << "the swordsman never turned on the hero";
    for (size_t i = 0; i < turned; ++i) {
        const Figure* s = Swordsman(trace[i]);
        if (!s) continue;
        EXPECT_NEAR(s->facingX, 1.0f, 1e-3f) << "frame " << i << ": it stood facing east";
        EXPECT_EQ(s->tree.rfind("Hostility/Idle", 0), 0u) << "frame " << i << ": " << s->tree;
    }
    // Turning: within two seconds it faces the hero within 5 degrees.
    bool faced = false;
    for (size_t i = turned; i < trace.size() && i < turned + 60 && !faced; ++i) {
        const Figure* s = Swordsman(trace[i]);
        const float dx = trace[i].x - s->x, dz = trace[i].z - s->z, d = std::hypot(dx, dz);
        faced = d > 0.0f && (s->facingX * dx + s->facingZ * dz) / d > std::cos(5.0f * 3.14159265f / 180.0f);
    }
    EXPECT_TRUE(faced) << "it never faced the hero";
    // Its first walk: it moves while the MoveTo runs, ends nearer the hero, and stands once it ends.
    size_t walkFrom = turned;
    while (walkFrom < trace.size() && !has(Swordsman(trace[walkFrom]), "MoveTo")) ++walkFrom;
    ASSERT_LT(walkFrom, trace.size()) << "it never walked";
    size_t walkTo = walkFrom;
    while (walkTo < trace.size() && has(Swordsman(trace[walkTo]), "MoveTo")) ++walkTo;
    ASSERT_LT(walkTo + 10, trace.size()) << "it walked to the end of the run";
    const Figure &from = *Swordsman(trace[walkFrom - 1]), &to = *Swordsman(trace[walkTo]);
    auto toHero = [&](size_t i, const Figure& s) { return std::hypot(trace[i].x - s.x, trace[i].z - s.z); };
    EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 200.0f) << "it hardly moved";
    EXPECT_LT(toHero(walkTo, to), toHero(walkFrom - 1, from) - 200.0f) << "it did not close in";
    EXPECT_LT(toHero(walkTo, to), 3000.0f) << "it stopped out of reach";
    for (size_t i = walkTo; i < walkTo + 10; ++i) {
        const Figure* s = Swordsman(trace[i]);
        if (has(s, "MoveTo") || has(s, "HitReact")) break;
        EXPECT_NEAR(s->x, to.x, 1.0f) << "frame " << i << ": it stops where its walk ends";
        EXPECT_NEAR(s->z, to.z, 1.0f) << "frame " << i;
    }
    // Reactions: within 3 frames of each whole blow a hit reaction (or, for the last, a death) is at
    // the root. A killing blow that finds it knocked down by the one before, or knocks it down
    // itself, ends that reaction on the ground: then the death is the root that follows it, within
    // three seconds (or the run ends first).
    int whole = 0;
    for (size_t i = 1; i < trace.size(); ++i) {
        const Figure *before = Swordsman(trace[i - 1]), *now = Swordsman(trace[i]);
        if (!before || !now || now->health >= before->health) continue;
        const float blow = before->health - std::fmax(now->health, 0.0f);
        if (blow != 25.0f && blow != 50.0f && now->health > 0.0f) continue;  // blocked
        const char* root = now->health > 0.0f ? "HitReact" : "Death";
        bool reacted = false;
        for (size_t j = i; j < trace.size() && j < i + 3 && !reacted; ++j)
            reacted = Swordsman(trace[j]) && Swordsman(trace[j])->tree.rfind(root, 0) == 0;
        if (!reacted && now->health <= 0.0f &&
            (before->tree.rfind("HitReact", 0) == 0 || now->tree.rfind("HitReact", 0) == 0)) {
            size_t j = i;
            while (j < trace.size() && j < i + 90 && has(Swordsman(trace[j]), "HitReact")) ++j;
            reacted = j == trace.size() ||
                      (Swordsman(trace[j]) && Swordsman(trace[j])->tree.rfind("Death", 0) == 0);
        }
        EXPECT_TRUE(reacted) << "frame " << i << ": a blow of " << blow << " and then " << now->tree;
        ++whole;
    }
    EXPECT_GE(whole, 1) << "no whole blow struck it";
}

// The HUD's stealth meter follows the guards: no eye while the level starts and nobody has noticed
// the hero, then the red eye at the top right once a guard turns on the hero, held while the
// swordsman fights; once it no longer does (it or the hero dead), the grey eye.
TEST_F(DemoFightRun, TheStealthMeterTurnsRedWhenTheSwordsmanTurnsOnTheHero) {
    const Recorded& fight = Fight();
    if (HasFailure()) return;
    const std::string& eyes = fight.eyes;
    const std::vector<Frame>& trace = fight.trace;
    auto fighting = [&](size_t i) {
        const Figure* s = Swordsman(trace[i]);
        return s && !s->dead && s->tree.find("KillEnemies") != std::string::npos &&
               trace[i].states.find("Death") == std::string::npos;
    };
    auto hunted = [&](size_t i) {
        for (const Figure& g : trace[i].figures)
            if (g.tree.find("KillEnemies") != std::string::npos) return true;
        return false;
    };
    size_t turned = 0;
    while (turned < trace.size() && !fighting(turned)) ++turned;
    ASSERT_LT(turned, trace.size()) << "the swordsman never turned on the hero";
    size_t ended = turned;
    while (ended < trace.size() && fighting(ended)) ++ended;
    while (turned > 0 && hunted(turned - 1)) --turned;  // the archer may have turned first
    const size_t shown = eyes.find_first_not_of('-');
    ASSERT_NE(shown, std::string::npos) << "the eye never showed";
    EXPECT_EQ(eyes[shown], 'r') << eyes;
    // Every fourth frame is written, the loading screen's first: file k is about game frame
    // 4k - loading, and the trace begins `lead` game frames in.
    const int loading = 4 * static_cast<int>(eyes.size()) - kFightFrames;
    const int lead = kFightFrames - static_cast<int>(trace.size());
    auto traced = [&](size_t k) { return 4 * static_cast<int>(k) - loading - lead; };
    // It turns red with the first guard to turn on the hero: the swordsman, or the archer when the
    // shared generator's draws have it see the hero first.
    size_t first = 0;
    while (first < turned &&
           !std::any_of(trace[first].figures.begin(), trace[first].figures.end(), [](const Figure& g) {
               return g.unit == 181 && g.tree.find("KillEnemies") != std::string::npos;
           }))
        ++first;
    EXPECT_NEAR(traced(shown), static_cast<double>(first), 8.0) << eyes;
    size_t k = shown;
    for (; k < eyes.size() && traced(k) + 8 < static_cast<int>(ended); ++k)
        EXPECT_EQ(eyes[k], 'r') << "frame file " << k << ": " << eyes;
    const size_t after = eyes.find_first_not_of("r-", k);
    if (ended < trace.size() && after != std::string::npos) {
        EXPECT_EQ(eyes[after], 'g') << eyes;
    }
}

}  // namespace demofightruntest_cpp
}  // namespace
