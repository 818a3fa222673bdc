// The character and animation tool as a user runs it: the demo hero's glTF through it, the
// importer's reading of skins, levels and keys, and what it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AnimWriter.h"
#include "CharacterImport.h"

namespace {
namespace animtooltest_cpp {

namespace fs = std::filesystem;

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

class AnimTool : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("talvo-animtool-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(Shell(Tool("herogen") + " " + (dir / "hero.gltf").string()).status, 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    RunResult Run(const std::string& list) {
        std::ofstream(dir / "list.txt") << list;
        return Shell(Tool("animtool") + " " + (dir / "OUT").string() + " 19 " + (dir / "list.txt").string());
    }
    fs::path dir;
};

TEST_F(AnimTool, StandardOptionsAndUsage) {
    for (const char* tool : {"animtool", "herogen"}) {
        EXPECT_EQ(Shell(Tool(tool) + " --help").status, 0);
        EXPECT_EQ(Shell(Tool(tool) + " --version").status, 0);
        EXPECT_EQ(Shell(Tool(tool)).status, 2);
    }
    EXPECT_EQ(Shell(Tool("animtool") + " x 0x13 y").status, 2) << "decimal identifiers only";
    const RunResult missing = Shell(Tool("animtool") + " x 19 /nonexistent/list.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("/nonexistent/list.txt"), std::string::npos);
}

TEST_F(AnimTool, ImportsTheHeroSkeletonLevelsAndAnimations) {
    tools::ImportedCharacter hero;
    std::string error;
    tools::CharacterImportOptions options;
    options.switchDistances = {0, 12, 24};
    ASSERT_TRUE(tools::ImportCharacter((dir / "hero.gltf").string(), options, &hero, &error)) << error;
    const tools::CharacterDesc& c = hero.character;
    ASSERT_EQ(c.nodes.size(), 21u);
    EXPECT_EQ(hero.nodeNames[0], "root");
    ASSERT_EQ(c.lods.size(), 3u);
    EXPECT_GT(c.lods[0].meshes[0].vertexCount, c.lods[2].meshes[0].vertexCount);
    EXPECT_EQ(c.lods[1].meshes[0].firstVertex, c.lods[0].meshes[0].vertexCount) << "levels in order";
    EXPECT_FLOAT_EQ(c.lods[2].switchDistance, 24.0f * 2048.0f);  // level units into world units
    // The root's rest frame takes the hips (0.95 m up) to the origin; every vertex's weights sum
    // to one.
    EXPECT_NEAR(c.nodes[0].frame[1], -0.95f, 1e-4f);
    std::vector<float> sums(static_cast<size_t>(c.vertexCount), 0.0f);
    for (size_t l = 0; l < c.lods.size(); ++l)
        for (const auto& n : c.nodes)
            for (const auto& [v, w] : n.envelopes[l])
                sums[static_cast<size_t>(v + c.lods[l].meshes[0].firstVertex)] += w;
    for (float s : sums) EXPECT_NEAR(s, 1.0f, 1e-5f);

    for (const char* name : {"ready", "walk", "run", "sneak", "jump", "fall", "land"}) {
        SCOPED_TRACE(name);
        tools::AnimationDesc a;
        ASSERT_TRUE(tools::ImportAnimation((dir / "hero.gltf").string(), name, hero, 1.0f, &a, &error))
            << error;
        EXPECT_EQ(a.tracks.size(), 21u);
        EXPECT_TRUE(a.tracks[0].translated) << "the root carries the travel";
        EXPECT_GT(a.tracks[0].keys.size(), 10u);
        EXPECT_EQ(tools::CheckAnimation(a, 21), "");
    }
    tools::AnimationDesc walk;
    ASSERT_TRUE(tools::ImportAnimation((dir / "hero.gltf").string(), "walk", hero, 1.0f, &walk, &error));
    EXPECT_FLOAT_EQ(walk.length, 1.0f);
    EXPECT_NEAR(walk.tracks[0].keys.back().translation[2], -1.4f, 1e-3f);  // along -z, the facing
    EXPECT_FALSE(tools::ImportAnimation((dir / "hero.gltf").string(), "swim", hero, 1.0f, &walk, &error));
    EXPECT_NE(error.find("swim"), std::string::npos);
}

// Joint positions of an animation's key (every track keyed alike, as the hero's are), in the
// figure's space: each joint's local translation and rotation under its parent's.
std::vector<std::array<float, 3>> PoseAt(const tools::ImportedCharacter& hero, const tools::AnimationDesc& a,
                                         size_t key) {
    using Q = std::array<float, 4>;
    const auto mul = [](const Q& p, const Q& q) {
        return Q{p[3] * q[0] + p[0] * q[3] + p[1] * q[2] - p[2] * q[1],
                 p[3] * q[1] - p[0] * q[2] + p[1] * q[3] + p[2] * q[0],
                 p[3] * q[2] + p[0] * q[1] - p[1] * q[0] + p[2] * q[3],
                 p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
    };
    const auto rotate = [&](const Q& q, const std::array<float, 3>& v) {
        const Q r = mul(mul(q, Q{v[0], v[1], v[2], 0.0f}), Q{-q[0], -q[1], -q[2], q[3]});
        return std::array<float, 3>{r[0], r[1], r[2]};
    };
    const size_t n = hero.character.nodes.size();
    std::vector<std::array<float, 3>> at(n);
    std::vector<Q> turn(n);
    const std::function<void(int, const std::array<float, 3>&, const Q&)> walk =
        [&](int node, const std::array<float, 3>& base, const Q& parent) {
            const tools::AnimTrackDesc& t = a.tracks[static_cast<size_t>(node)];
            const tools::AnimKeyDesc& k = t.keys[std::min(key, t.keys.size() - 1)];
            const auto& local = t.translated ? k.translation : t.constant;
            const std::array<float, 3> d = rotate(parent, {local[0], local[1], local[2]});
            at[static_cast<size_t>(node)] = {base[0] + d[0], base[1] + d[1], base[2] + d[2]};
            turn[static_cast<size_t>(node)] = mul(parent, k.rotation);
            for (int c = hero.character.nodes[static_cast<size_t>(node)].firstChild; c > 0;
                 c = hero.character.nodes[static_cast<size_t>(c)].nextSibling)
                walk(c, at[static_cast<size_t>(node)], turn[static_cast<size_t>(node)]);
        };
    walk(0, {0.0f, 0.0f, 0.0f}, Q{0.0f, 0.0f, 0.0f, 1.0f});
    return at;
}

// A figure a player reads: at rest the arms hang at the sides, in the run they swing forward and
// back (the hands travel along the facing) and the legs stride; the head carries a brow and a
// nose on its face side, so its own box is not all it has.
TEST_F(AnimTool, TheHeroStandsWithItsArmsDownAndSwingsThemAsItRuns) {
    tools::ImportedCharacter hero;
    std::string error;
    tools::CharacterImportOptions options;
    options.switchDistances = {0, 12, 24};
    ASSERT_TRUE(tools::ImportCharacter((dir / "hero.gltf").string(), options, &hero, &error)) << error;
    const auto joint = [&](const char* name) {
        const auto it = std::find(hero.nodeNames.begin(), hero.nodeNames.end(), name);
        return static_cast<size_t>(it - hero.nodeNames.begin());
    };
    tools::AnimationDesc ready, run;
    ASSERT_TRUE(tools::ImportAnimation((dir / "hero.gltf").string(), "ready", hero, 1.0f, &ready, &error));
    ASSERT_TRUE(tools::ImportAnimation((dir / "hero.gltf").string(), "run", hero, 1.0f, &run, &error));
    const auto rest = PoseAt(hero, ready, 0);
    for (const char* side : {"l", "r"}) {
        SCOPED_TRACE(side);
        const auto shoulder = rest[joint((std::string(side) + "_shoulder").c_str())];
        const auto hand = rest[joint((std::string(side) + "_hand").c_str())];
        EXPECT_LT(hand[1], shoulder[1] - 0.45f) << "the hand hangs below the shoulder";
        EXPECT_LT(std::fabs(hand[0]), 0.4f) << "beside the body, not out along x";
        float lo = 1e9f, hi = -1e9f, footLo = 1e9f, footHi = -1e9f;
        for (size_t k = 0; k < run.tracks[0].keys.size(); ++k) {
            const auto pose = PoseAt(hero, run, k);
            const auto root = pose[0];
            lo = std::min(lo, pose[joint((std::string(side) + "_hand").c_str())][2] - root[2]);
            hi = std::max(hi, pose[joint((std::string(side) + "_hand").c_str())][2] - root[2]);
            footLo = std::min(footLo, pose[joint((std::string(side) + "_foot").c_str())][2] - root[2]);
            footHi = std::max(footHi, pose[joint((std::string(side) + "_foot").c_str())][2] - root[2]);
        }
        EXPECT_GT(hi - lo, 0.3f) << "the arm swings";
        EXPECT_GT(footHi - footLo, 0.5f) << "the leg strides";
    }
    EXPECT_GE(hero.character.nodes[joint("head")].envelopes[0].size(), 24u) << "a brow and a nose";
}

// Standing, the hero bends its knees a little (the knee forward of the hip, the foot flat under
// it, as high as the straight leg put it), so that a leg has room to reach down a slope; the legs
// the list names mark their feet with the chain's length, and no other node.
TEST_F(AnimTool, TheHeroStandsOnBentKneesAndItsLegsMarkTheirFeet) {
    tools::ImportedCharacter hero;
    std::string error;
    tools::CharacterImportOptions options;
    options.switchDistances = {0, 12, 24};
    options.legs = {{"l_thigh", "l_shin", "l_foot"}, {"r_thigh", "r_shin", "r_foot"}};
    ASSERT_TRUE(tools::ImportCharacter((dir / "hero.gltf").string(), options, &hero, &error)) << error;
    const auto joint = [&](const char* name) {
        const auto it = std::find(hero.nodeNames.begin(), hero.nodeNames.end(), name);
        return static_cast<size_t>(it - hero.nodeNames.begin());
    };
    for (size_t n = 0; n < hero.character.nodes.size(); ++n) {
        const bool foot = n == joint("l_foot") || n == joint("r_foot");
        EXPECT_EQ(hero.character.nodes[n].value, foot ? 3 : 0) << hero.nodeNames[n];
    }
    tools::AnimationDesc ready;
    ASSERT_TRUE(tools::ImportAnimation((dir / "hero.gltf").string(), "ready", hero, 1.0f, &ready, &error));
    const auto pose = PoseAt(hero, ready, 0);
    for (const char* side : {"l", "r"}) {
        SCOPED_TRACE(side);
        const auto hip = pose[joint((std::string(side) + "_thigh").c_str())];
        const auto knee = pose[joint((std::string(side) + "_shin").c_str())];
        const auto foot = pose[joint((std::string(side) + "_foot").c_str())];
        const auto toe = pose[joint((std::string(side) + "_toe").c_str())];
        EXPECT_LT(knee[2], hip[2] - 0.05f) << "the knee forward (the hero faces -z)";
        EXPECT_NEAR(foot[0], hip[0], 1e-3f);
        EXPECT_NEAR(foot[2], hip[2], 2e-3f) << "the foot under the hip";
        EXPECT_NEAR(foot[1], 0.08f, 2e-3f) << "as high as at rest";
        EXPECT_NEAR(toe[1], foot[1] - 0.05f, 2e-3f) << "flat";
        EXPECT_LT(hip[1] - foot[1], 0.82f - 0.02f) << "the hips lower than the straight legs hold them";
    }
}

// Hit, the hero flinches and falls with its arms thrown forward from where they hang, never held
// out along x as the rest pose has them: in every key of those clips each hand stays within the
// body's width. So do its hands on the bow and casting, and the non-player figures' hands in every
// clip they have, fighting or not.
TEST_F(AnimTool, TheHerosFlinchesAndTheFiguresClipsKeepTheArmsFromTheTPose) {
    struct Figure {
        const char* file;
        std::vector<const char*> clips;
        float width;  // the least distance of a hand held out along x from the root, less a little
    };
    const Figure figures[] = {
        {"hero.gltf", {"hit_light", "hit_heavy", "die"}, 0.4f},
        // On the bow the turned chest carries the hands a little farther to the side.
        {"hero.gltf",
         {"aim_ready", "aim_move_forward", "aim_strafe_left", "aim_dodge_left", "aim_roll_right",
          "bow_retrieve", "bow_fire", "bow_fire_fp", "cast_thrust", "cast_sweep"},
         0.45f},
        {"npc.gltf",
         {"idle", "walk", "run", "hit", "die", "look", "knockdown", "down", "getup", "leap", "airborne",
          "alight", "fight_ready", "strike", "block"},
         0.5f},
        {"archer.gltf", {"idle", "walk", "run", "hit", "die", "fight_ready", "draw", "loose", "block"}, 0.5f},
    };
    ASSERT_EQ(Shell(Tool("herogen") + " npc " + (dir / "npc.gltf").string()).status, 0);
    ASSERT_EQ(Shell(Tool("herogen") + " archer " + (dir / "archer.gltf").string()).status, 0);
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.file);
        tools::ImportedCharacter hero;
        std::string error;
        tools::CharacterImportOptions options;
        options.switchDistances = {0, 12, 24};
        ASSERT_TRUE(tools::ImportCharacter((dir / f.file).string(), options, &hero, &error)) << error;
        const auto joint = [&](const char* name) {
            const auto it = std::find(hero.nodeNames.begin(), hero.nodeNames.end(), name);
            return static_cast<size_t>(it - hero.nodeNames.begin());
        };
        for (const char* clip : f.clips) {
            SCOPED_TRACE(clip);
            tools::AnimationDesc anim;
            ASSERT_TRUE(tools::ImportAnimation((dir / f.file).string(), clip, hero, 1.0f, &anim, &error));
            for (size_t k = 0; k < anim.tracks[0].keys.size(); ++k) {
                const auto pose = PoseAt(hero, anim, k);
                for (const char* hand : {"l_hand", "r_hand"})
                    EXPECT_LT(std::fabs(pose[joint(hand)][0] - pose[0][0]), f.width) << hand << " key " << k;
            }
        }
    }
}

// The figure's sphere tree, in bind space: every vertex lies in a leaf of the node it is weighted
// to most, and every sphere with children holds each child's whole sphere, so a ray that passes a
// vertex enters every sphere down to that leaf; without spheres=own a node with children has a
// leaf of its own vertices under its bound.
TEST_F(AnimTool, TheFiguresSpheresHoldTheirSubtreesAndLeavesHoldTheVertices) {
    ASSERT_EQ(Shell(Tool("herogen") + " npc " + (dir / "npc.gltf").string()).status, 0);
    tools::ImportedCharacter figure;
    std::string error;
    ASSERT_TRUE(tools::ImportCharacter((dir / "npc.gltf").string(), {}, &figure, &error)) << error;
    const tools::CharacterDesc& c = figure.character;
    const auto& spheres = c.spheres;
    ASSERT_GT(spheres.size(), c.nodes.size()) << "a leaf of its own under each node with children";
    EXPECT_EQ(spheres[0].node, 0);
    const auto gap = [](const tools::Vec3& a, const tools::Vec3& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    };
    size_t leaves = 0;
    for (size_t i = 0; i < spheres.size(); ++i) {
        SCOPED_TRACE("sphere " + std::to_string(i));
        for (int k = spheres[i].firstChild; k > 0; k = spheres[static_cast<size_t>(k)].nextSibling) {
            ASSERT_LT(static_cast<size_t>(k), spheres.size());
            const auto& child = spheres[static_cast<size_t>(k)];
            EXPECT_LE(gap(child.centre, spheres[i].centre) + child.radius, spheres[i].radius + 1e-4f);
        }
        if (spheres[i].firstChild == 0) ++leaves;
    }
    EXPECT_EQ(leaves, c.nodes.size()) << "one leaf a node";
    // Each level-0 vertex inside a leaf of a node that carries it.
    for (size_t n = 0; n < c.nodes.size(); ++n)
        for (const auto& [v, w] : c.nodes[n].envelopes[0]) {
            if (w < 0.5f) continue;
            bool inside = false;
            for (const auto& s : spheres)
                if (s.firstChild == 0 && s.node == static_cast<int32_t>(n) &&
                    gap(figure.positions[static_cast<size_t>(v)], s.centre) <= s.radius + 1e-4f)
                    inside = true;
            EXPECT_TRUE(inside) << "vertex " << v << " of " << figure.nodeNames[n];
        }
}

// The figure's left forearm, with its hand, is a part a blow can cut off: at every level its
// polygons are one draw group of their own, named on the forearm's channel, which the renderer
// leaves out once the part is lost; no other channel has a part. A part the file gives at only
// some levels, or for a joint the skin lacks, is refused.
TEST_F(AnimTool, TheFiguresForearmIsACuttablePartDrawnAsItsOwnGroupAtEveryLevel) {
    const fs::path file = dir / "npc.gltf";
    ASSERT_EQ(Shell(Tool("herogen") + " npc " + file.string()).status, 0);
    tools::ImportedCharacter figure;
    std::string error;
    ASSERT_TRUE(tools::ImportCharacter(file.string(), {}, &figure, &error)) << error;
    const tools::CharacterDesc& c = figure.character;
    const auto named = [&](const char* name) {
        return static_cast<size_t>(std::find(figure.nodeNames.begin(), figure.nodeNames.end(), name) -
                                   figure.nodeNames.begin());
    };
    const size_t forearm = named("l_forearm"), hand = named("l_hand");
    ASSERT_LT(hand, c.nodes.size());
    for (size_t ch = 0; ch < c.channels.size(); ++ch)
        EXPECT_EQ(c.channels[ch].parts.empty(), ch != forearm) << figure.nodeNames[ch];
    ASSERT_EQ(c.channels[forearm].parts.size(), c.lods.size());
    ASSERT_EQ(figure.levels.size(), c.lods.size());
    for (size_t l = 0; l < c.lods.size(); ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        // Each vertex's heaviest node at this level.
        std::vector<int> heaviest;
        std::vector<float> weight;
        for (size_t n = 0; n < c.nodes.size(); ++n)
            for (const auto& [v, w] : c.nodes[n].envelopes[l]) {
                if (static_cast<size_t>(v) >= heaviest.size()) {
                    heaviest.resize(static_cast<size_t>(v) + 1, -1);
                    weight.resize(static_cast<size_t>(v) + 1, 0.0f);
                }
                if (w > weight[static_cast<size_t>(v)]) {
                    weight[static_cast<size_t>(v)] = w;
                    heaviest[static_cast<size_t>(v)] = static_cast<int>(n);
                }
            }
        const tools::VBMeshRecord& mesh = figure.levels[l];
        const size_t part = c.channels[forearm].parts[l];
        ASSERT_LT(part, mesh.groups.size());
        ASSERT_LT(part, 32u) << "the renderer hides the first 32 groups";
        int inPart = 0;
        for (size_t g = 0; g < mesh.groups.size(); ++g) {
            const auto& group = mesh.groups[g];
            ASSERT_FALSE(group.refs.empty());
            const int first = mesh.buffers[group.refs[0].first].first;
            for (uint8_t local : group.strip) {
                if (local == 0) continue;
                const int node = heaviest[static_cast<size_t>(first + local - 1)];
                const bool limb = node == static_cast<int>(forearm) || node == static_cast<int>(hand);
                EXPECT_EQ(limb, g == part) << "group " << g << " has a vertex of " << figure.nodeNames[node];
                inPart += g == part;
            }
        }
        EXPECT_GE(inPart, 36) << "at least the forearm's box";
    }
    // What the importer refuses, from the same file with a name changed.
    std::string text;
    {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const struct {
        const char* what;
        const char* from;
        const char* to;
        const char* says;
    } refusals[] = {
        {"a level without the part", "npc_part_l_forearm_LOD2", "npc_LOD2", "has no polygons at level 2"},
        {"a joint the skin lacks", "npc_part_l_forearm_LOD1", "npc_part_l_elbow_LOD1", "names no joint"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        std::string changed = text;  // the node's name and its mesh's
        const std::string from = std::string("\"") + r.from + "\"", to = std::string("\"") + r.to + "\"";
        ASSERT_NE(changed.find(from), std::string::npos);
        for (size_t at = changed.find(from); at != std::string::npos; at = changed.find(from, at))
            changed.replace(at, from.size(), to);
        const fs::path bad = dir / "bad.gltf";
        std::ofstream(bad) << changed;
        tools::ImportedCharacter refused;
        EXPECT_FALSE(tools::ImportCharacter(bad.string(), {}, &refused, &error));
        EXPECT_NE(error.find(r.says), std::string::npos) << error;
    }
}

// The turntable: a root low in the deck whose sphere stays inside it (walkers on the deck never
// meet the turntable's own bounds, only its deck's static twin), and a loop that turns the root
// once about y.
TEST_F(AnimTool, ImportsTheTurntable) {
    ASSERT_EQ(Shell(Tool("herogen") + " turntable " + (dir / "turntable.gltf").string()).status, 0);
    tools::ImportedCharacter deck;
    std::string error;
    tools::CharacterImportOptions own;
    own.ownSpheres = true;  // as the demo's list asks
    ASSERT_TRUE(tools::ImportCharacter((dir / "turntable.gltf").string(), own, &deck, &error)) << error;
    ASSERT_EQ(deck.character.nodes.size(), 2u);
    ASSERT_EQ(deck.character.spheres.size(), 2u);
    const float rootY = -deck.character.nodes[0].frame[1];
    EXPECT_NEAR(rootY, 0.02f, 1e-5f);
    EXPECT_LT(rootY + deck.character.spheres[0].radius, 0.1f) << "the root's sphere is under the deck's top";
    tools::AnimationDesc turn;
    ASSERT_TRUE(tools::ImportAnimation((dir / "turntable.gltf").string(), "turn", deck, 1.0f, &turn, &error))
        << error;
    EXPECT_EQ(turn.flags & 1u, 0u) << "loops";
    EXPECT_FLOAT_EQ(turn.length, 20.0f);
    ASSERT_TRUE(turn.tracks[0].translated);
    const auto& keys = turn.tracks[0].keys;
    ASSERT_EQ(keys.size(), 41u);
    EXPECT_NEAR(keys[10].rotation[1], std::sin(3.14159265f / 4.0f), 1e-5f) << "a quarter turn at 5 s";
    EXPECT_NEAR(std::fabs(keys.back().rotation[3]), 1.0f, 1e-5f) << "a whole turn at the end";
}

TEST_F(AnimTool, WritesTheDatabaseAndRefusesWhatTheFormatsCannotHold) {
    const RunResult ok =
        Run("character 1 hero.gltf lods=0,12,24 default=1\n"
            "animation 1 hero.gltf walk from=2:0.3 event=sound:0.5:l_foot:0 sound=65537\n"
            "animation 2 hero.gltf jump once event=message:0.4:root:4096\n");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_TRUE(fs::exists(dir / "OUT.mdu"));
    EXPECT_TRUE(fs::exists(dir / "OUT.adu"));
    EXPECT_TRUE(fs::exists(dir / "OUT.db"));

    struct Case {
        const char* list;
        const char* says;
    };
    const Case cases[] = {
        {"animation 1 hero.gltf walk\n", "needs a character"},
        {"character 1 hero.gltf lods=0,30,20\n", "switch distance"},
        {"character 1 hero.gltf lods=0,1e3,2e3\n", "decimal"},
        {"character 0x1 hero.gltf\n", "unit number"},
        {"character 1 hero.gltf\nanimation 2 hero.gltf swim\n", "no animation named swim"},
        {"character 1 hero.gltf\nanimation 2 hero.gltf walk event=sound:5:l_foot:0\n",
         "outside the animation"},
        {"character 1 hero.gltf\nanimation 2 hero.gltf walk event=sound:0.1:tail:0\n", "event is"},
        {"character 1 missing.gltf\n", "missing.gltf"},
        {"character 1 hero.gltf legs=l_thigh\n", "two to four joints"},
        {"character 1 hero.gltf legs=l_thigh:tail:l_foot\n", "tail is not a joint"},
        {"character 1 hero.gltf legs=l_thigh:l_foot\n", "not a child"},
        {"character 1 hero.gltf legs=r_thigh:r_shin:r_foot,l_shin:l_thigh\n", "not a child"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list);
        fs::remove(dir / "OUT.mdu");
        const RunResult r = Run(k.list);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("list.txt:"), std::string::npos) << "names the list and its line";
        EXPECT_FALSE(fs::exists(dir / "OUT.mdu")) << "nothing is written";
    }
}

// Weights on more than four joints and more than 256 joints cannot be held: the writer's check
// refuses them before anything is encoded.
TEST(AnimWriterCheck, RefusesWeightsAndNodesBeyondTheFormat) {
    tools::CharacterDesc c;
    c.vertexCount = 1;
    c.lods.resize(1);
    c.lods[0].meshes.push_back({0, 0, 0, 1, 0, 0});
    c.nodes.resize(5);
    for (int i = 0; i < 5; ++i) c.nodes[static_cast<size_t>(i)].envelopes = {{{0, 0.2f}}};
    for (int i = 1; i < 5; ++i) c.nodes[static_cast<size_t>(i - 1)].nextSibling = i;
    c.nodes[0].nextSibling = 0;
    c.nodes[0].firstChild = 1;
    EXPECT_NE(tools::CheckCharacter(c).find("more than 4"), std::string::npos);
    c.nodes.resize(300);
    EXPECT_NE(tools::CheckCharacter(c).find("256"), std::string::npos);
    tools::AnimationDesc a;
    a.tracks.resize(2);
    a.tracks[0].keys = {{0.5f, {0, 0, 0, 1}, {}}, {0.5f, {0, 0, 0, 1}, {}}};
    EXPECT_NE(tools::CheckAnimation(a, 2).find("time order"), std::string::npos);
    EXPECT_NE(tools::CheckAnimation(a, 3).find("3 nodes"), std::string::npos);
}

}  // namespace animtooltest_cpp
}  // namespace
