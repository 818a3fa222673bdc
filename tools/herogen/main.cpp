// herogen: writes the demo hero, a skinned figure of 21 joints with three levels of detail, a brow
// and a nose on the face side of its head, and its ready, walk, run, sneak, strafe-left,
// strafe-right, jump, fall and land animations (with the arms hanging and swinging from the
// shoulders) and its sword fight (three swings with their recoveries, a guard, two flinches and a
// death; the sword arm held out at the side, the other hanging), its ladder, ledge, switch and push
// and pull clips, as one glTF 2.0 file (JSON with its buffer embedded). Lengths in metres; the hero faces -z
// and walks along it, as every character of the game faces along minus the z axis of its frame, with +x at
// its right. With "turntable" first it writes the demo's turning platform instead: a hexagonal deck two level
// units across on a root joint that makes one turn about y in 20 seconds. With "npc" first it writes
// the demo's non-player figure: the hero's joints in other proportions (shorter, broad-shouldered,
// hunched, with a big head and long arms, so that it is never taken for the hero) and its idle,
// walk, run, hit and die animations and its fighting ones; its left forearm and hand are a mesh of
// their own at each level, the part a blow can cut off. With "archer" first it writes the same
// clips on a tall, lean figure, the demo's bowman.
//   herogen <output.gltf>
//   herogen turntable <output.gltf>
//   herogen npc <output.gltf>
//   herogen archer <output.gltf>
//   herogen guard <output.gltf>   (the non-player figure in armour: the chest's swordsman)
//   herogen companion <output.gltf>   (the second hero: the hero's frame and clips, hooded and
//                                      cloaked)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ToolSupport.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Joint {
    const char* name;
    int parent;
    std::array<float, 3> offset;  // from the parent, metres
    float half;                   // half width of the joint's box
    int minLod;                   // the least detailed level that still draws it
};

// Root (hips) at 0.95 m; the spine up, arms out along x, legs down.
const Joint kJoints[] = {
    {"root", -1, {0, 0.95f, 0}, 0.14f, 2},        {"spine", 0, {0, 0.15f, 0}, 0.13f, 2},
    {"chest", 1, {0, 0.2f, 0}, 0.16f, 2},         {"neck", 2, {0, 0.22f, 0}, 0.05f, 1},
    {"head", 3, {0, 0.1f, 0}, 0.11f, 2},          {"l_shoulder", 2, {0.12f, 0.18f, 0}, 0.06f, 1},
    {"l_upperarm", 5, {0.08f, 0, 0}, 0.05f, 2},   {"l_forearm", 6, {0.28f, 0, 0}, 0.045f, 2},
    {"l_hand", 7, {0.25f, 0, 0}, 0.04f, 0},       {"r_shoulder", 2, {-0.12f, 0.18f, 0}, 0.06f, 1},
    {"r_upperarm", 9, {-0.08f, 0, 0}, 0.05f, 2},  {"r_forearm", 10, {-0.28f, 0, 0}, 0.045f, 2},
    {"r_hand", 11, {-0.25f, 0, 0}, 0.04f, 0},     {"l_thigh", 0, {0.1f, -0.05f, 0}, 0.07f, 2},
    {"l_shin", 13, {0, -0.42f, 0}, 0.055f, 2},    {"l_foot", 14, {0, -0.4f, 0}, 0.05f, 1},
    {"l_toe", 15, {0, -0.05f, -0.12f}, 0.04f, 0}, {"r_thigh", 0, {-0.1f, -0.05f, 0}, 0.07f, 2},
    {"r_shin", 17, {0, -0.42f, 0}, 0.055f, 2},    {"r_foot", 18, {0, -0.4f, 0}, 0.05f, 1},
    {"r_toe", 19, {0, -0.05f, -0.12f}, 0.04f, 0},
};
constexpr int kNumJoints = sizeof kJoints / sizeof kJoints[0];

// The non-player figure: the same joints, a squat, broad frame with a heavy head and long arms.
const Joint kNpcJoints[] = {
    {"root", -1, {0, 0.8f, 0}, 0.19f, 2},         {"spine", 0, {0, 0.14f, 0.03f}, 0.18f, 2},
    {"chest", 1, {0, 0.2f, 0.05f}, 0.24f, 2},     {"neck", 2, {0, 0.2f, 0.04f}, 0.08f, 1},
    {"head", 3, {0, 0.1f, 0.02f}, 0.17f, 2},      {"l_shoulder", 2, {0.2f, 0.15f, 0}, 0.09f, 1},
    {"l_upperarm", 5, {0.1f, 0, 0}, 0.075f, 2},   {"l_forearm", 6, {0.32f, 0, 0}, 0.07f, 2},
    {"l_hand", 7, {0.3f, 0, 0}, 0.08f, 0},        {"r_shoulder", 2, {-0.2f, 0.15f, 0}, 0.09f, 1},
    {"r_upperarm", 9, {-0.1f, 0, 0}, 0.075f, 2},  {"r_forearm", 10, {-0.32f, 0, 0}, 0.07f, 2},
    {"r_hand", 11, {-0.3f, 0, 0}, 0.08f, 0},      {"l_thigh", 0, {0.14f, -0.05f, 0}, 0.1f, 2},
    {"l_shin", 13, {0, -0.36f, 0}, 0.08f, 2},     {"l_foot", 14, {0, -0.33f, 0}, 0.07f, 1},
    {"l_toe", 15, {0, -0.06f, -0.14f}, 0.06f, 0}, {"r_thigh", 0, {-0.14f, -0.05f, 0}, 0.1f, 2},
    {"r_shin", 17, {0, -0.36f, 0}, 0.08f, 2},     {"r_foot", 18, {0, -0.33f, 0}, 0.07f, 1},
    {"r_toe", 19, {0, -0.06f, -0.14f}, 0.06f, 0},
};
static_assert(sizeof kNpcJoints / sizeof kNpcJoints[0] == kNumJoints, "both figures share the joints' names");

// The archer: the same joints again, tall and lean, with a small head and thin limbs, so that it is
// told apart at a glance from the squat figure and from the hero.
const Joint kArcherJoints[] = {
    {"root", -1, {0, 1.05f, 0}, 0.1f, 2},          {"spine", 0, {0, 0.18f, 0}, 0.09f, 2},
    {"chest", 1, {0, 0.24f, 0}, 0.12f, 2},         {"neck", 2, {0, 0.26f, 0}, 0.04f, 1},
    {"head", 3, {0, 0.1f, 0}, 0.085f, 2},          {"l_shoulder", 2, {0.11f, 0.2f, 0}, 0.045f, 1},
    {"l_upperarm", 5, {0.08f, 0, 0}, 0.035f, 2},   {"l_forearm", 6, {0.3f, 0, 0}, 0.03f, 2},
    {"l_hand", 7, {0.27f, 0, 0}, 0.035f, 0},       {"r_shoulder", 2, {-0.11f, 0.2f, 0}, 0.045f, 1},
    {"r_upperarm", 9, {-0.08f, 0, 0}, 0.035f, 2},  {"r_forearm", 10, {-0.3f, 0, 0}, 0.03f, 2},
    {"r_hand", 11, {-0.27f, 0, 0}, 0.035f, 0},     {"l_thigh", 0, {0.09f, -0.05f, 0}, 0.055f, 2},
    {"l_shin", 13, {0, -0.48f, 0}, 0.04f, 2},      {"l_foot", 14, {0, -0.46f, 0}, 0.04f, 1},
    {"l_toe", 15, {0, -0.05f, -0.13f}, 0.035f, 0}, {"r_thigh", 0, {-0.09f, -0.05f, 0}, 0.055f, 2},
    {"r_shin", 17, {0, -0.48f, 0}, 0.04f, 2},      {"r_foot", 18, {0, -0.46f, 0}, 0.04f, 1},
    {"r_toe", 19, {0, -0.05f, -0.13f}, 0.035f, 0},
};
static_assert(sizeof kArcherJoints / sizeof kArcherJoints[0] == kNumJoints,
              "every figure shares the joints' names");

// The figure being written: the hero's or the non-player one.
const Joint* g_Joints = kJoints;
float g_RootHeight = 0.95f;
// The swordsman of the chest: the non-player figure in armour, a crested helmet and broad plates on
// both shoulders, so that it is told apart from the other figures at a glance.
bool g_bArmour = false;
// The second hero the player can switch to: the hero's joints, so that every hero clip fits it,
// under a tall pointed hood and with a cloak down its back to the hips.
bool g_bCompanion = false;
// The plain non-player figure's left forearm, with the hand below it, is a part a blow can cut
// off: its boxes are a mesh of their own at every level ("..._part_l_forearm"). -1: none.
int g_iPartJoint = -1;

std::array<float, 3> GlobalRest(int j) {
    std::array<float, 3> p{0, 0, 0};
    for (int k = j; k >= 0; k = g_Joints[k].parent)
        for (int i = 0; i < 3; ++i) p[static_cast<size_t>(i)] += g_Joints[k].offset[static_cast<size_t>(i)];
    return p;
}

int FirstChild(int j) {
    for (int k = 0; k < kNumJoints; ++k)
        if (g_Joints[k].parent == j) return k;
    return -1;
}

class Buffer {
public:
    size_t Add(const void* data, size_t bytes) {
        while (m_bytes.size() % 4) m_bytes.push_back(0);
        const size_t at = m_bytes.size();
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
        return at;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::string Base64(const std::vector<uint8_t>& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += t[(v >> s) & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = in[i] << 16;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

struct Gltf {
    Buffer buffer;
    std::vector<std::string> views, accessors, meshes, nodes, animations;

    int View(size_t at, size_t bytes) {
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(at) +
                        ",\"byteLength\":" + std::to_string(bytes) + "}");
        return static_cast<int>(views.size()) - 1;
    }
    int Floats(const std::vector<float>& v, int width, const char* type, bool bounds) {
        const int view = View(buffer.Add(v.data(), v.size() * 4), v.size() * 4);
        std::string a = "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":5126,\"count\":" +
                        std::to_string(v.size() / static_cast<size_t>(width)) + ",\"type\":\"" + type + "\"";
        if (bounds) {
            std::vector<float> lo(static_cast<size_t>(width), 1e30f), hi(static_cast<size_t>(width), -1e30f);
            for (size_t i = 0; i < v.size(); ++i) {
                lo[i % static_cast<size_t>(width)] = std::min(lo[i % static_cast<size_t>(width)], v[i]);
                hi[i % static_cast<size_t>(width)] = std::max(hi[i % static_cast<size_t>(width)], v[i]);
            }
            auto list = [](const std::vector<float>& x) {
                std::ostringstream s;
                s << "[";
                for (size_t i = 0; i < x.size(); ++i) s << (i ? "," : "") << x[i];
                return s.str() + "]";
            };
            a += ",\"min\":" + list(lo) + ",\"max\":" + list(hi);
        }
        accessors.push_back(a + "}");
        return static_cast<int>(accessors.size()) - 1;
    }
    int Integers(const std::vector<uint16_t>& v, const char* type, int width) {
        const int view = View(buffer.Add(v.data(), v.size() * 2), v.size() * 2);
        accessors.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":5123,\"count\":" +
                            std::to_string(v.size() / static_cast<size_t>(width)) + ",\"type\":\"" + type +
                            "\"}");
        return static_cast<int>(accessors.size()) - 1;
    }
};

int Joint(const char* name);

bool InPart(int j) {
    for (int k = j; g_iPartJoint >= 0 && k >= 0; k = g_Joints[k].parent)
        if (k == g_iPartJoint) return true;
    return false;
}

// One box per joint drawn at this level, from the joint toward its first child; the far corners
// share their weight with the child, so that bends are smooth, and one of them with the parent too.
// `part`: the cuttable part's boxes alone, else the rest of the figure.
void AddMesh(Gltf& g, int lod, bool part = false) {
    std::vector<float> pos, wts;
    std::vector<uint16_t> jnt, idx;
    for (int j = 0; j < kNumJoints; ++j) {
        if (g_Joints[j].minLod < lod || InPart(j) != part) continue;
        const auto a = GlobalRest(j);
        const int child = FirstChild(j);
        auto b = a;
        if (child >= 0)
            b = GlobalRest(child);
        else
            b[1] += g_Joints[j].half * 1.5f;
        const float h = g_Joints[j].half;
        // The box's cross-section lies across the bone: z and y for a bone along x (the arms),
        // else x and z, which keeps the feet flat on the ground.
        const bool sideways = std::fabs(b[0] - a[0]) > std::fabs(b[1] - a[1]) &&
                              std::fabs(b[0] - a[0]) > std::fabs(b[2] - a[2]);
        static const int kAcross[2][2] = {{0, 2}, {2, 1}};
        const int across = sideways ? 1 : 0;
        const auto base = static_cast<uint16_t>(pos.size() / 3);
        for (int end = 0; end < 2; ++end)
            for (int c = 0; c < 4; ++c) {
                auto p = end ? b : a;
                p[static_cast<size_t>(kAcross[across][0])] += (c & 1) ? h : -h;
                p[static_cast<size_t>(kAcross[across][1])] += (c & 2) ? h : -h;
                pos.insert(pos.end(), {p[0], p[1], p[2]});
                const bool shared = end == 1 && child >= 0 && g_Joints[child].minLod >= lod;
                const int parent = g_Joints[j].parent;
                // One far corner of each shared box also leans on the joint's parent: three weights.
                const bool three = shared && c == 3 && parent >= 0 && g_Joints[parent].minLod >= lod;
                jnt.insert(jnt.end(), {static_cast<uint16_t>(j), static_cast<uint16_t>(shared ? child : 0),
                                       static_cast<uint16_t>(three ? parent : 0), 0});
                if (three)
                    wts.insert(wts.end(), {0.5f, 0.3f, 0.2f, 0.0f});
                else
                    wts.insert(wts.end(), {shared ? 0.6f : 1.0f, shared ? 0.4f : 0.0f, 0.0f, 0.0f});
            }
        static const int kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 7, 5}, {4, 6, 7}, {0, 4, 5}, {0, 5, 1},
                                          {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        for (const auto& f : kFaces)
            for (int k : f) idx.push_back(static_cast<uint16_t>(base + k));
    }
    if (g_Joints == kJoints && !part) {
        // The hero's face side: a brow and a nose on the front (-z) of its head, so that its facing
        // reads in the picture. The head's box reaches from its joint up by 1.5 half widths.
        int head = 0;
        while (head < kNumJoints - 1 && std::strcmp(g_Joints[head].name, "head") != 0) ++head;
        const auto c = GlobalRest(head);
        const float h = g_Joints[head].half;
        const auto box = [&](std::array<float, 3> lo, std::array<float, 3> hi) {
            const auto base = static_cast<uint16_t>(pos.size() / 3);
            for (int k = 0; k < 8; ++k) {
                pos.insert(pos.end(),
                           {(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2]});
                jnt.insert(jnt.end(), {static_cast<uint16_t>(head), 0, 0, 0});
                wts.insert(wts.end(), {1.0f, 0.0f, 0.0f, 0.0f});
            }
            static const int kBoxFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                                 {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                                 {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
            for (const auto& f : kBoxFaces)
                for (int k : f) idx.push_back(static_cast<uint16_t>(base + k));
        };
        const float top = c[1] + 1.5f * h;
        box({c[0] - 0.8f * h, top - 0.55f * h, c[2] - h - 0.05f},
            {c[0] + 0.8f * h, top - 0.3f * h, c[2] - h});
        box({c[0] - 0.2f * h, top - 1.1f * h, c[2] - h - 0.07f}, {c[0] + 0.2f * h, top - 0.6f * h, c[2] - h});
    }
    // The armour: boxes in the rest pose, each on one joint, at the finer two levels.
    const auto plate = [&](int j, std::array<float, 3> lo, std::array<float, 3> hi) {
        const auto base = static_cast<uint16_t>(pos.size() / 3);
        for (int c = 0; c < 8; ++c) {
            pos.insert(pos.end(),
                       {(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]});
            jnt.insert(jnt.end(), {static_cast<uint16_t>(j), 0, 0, 0});
            wts.insert(wts.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        static const int kBox[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                        {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
        for (const auto& f : kBox)
            for (int k : f) idx.push_back(static_cast<uint16_t>(base + k));
    };
    if (g_bArmour && lod <= 1 && !part) {
        const int head = Joint("head");
        const auto top = GlobalRest(head);
        const float crown = top[1] + g_Joints[head].half * 1.5f;
        plate(head, {top[0] - 0.03f, crown - 0.05f, top[2] - 0.2f},
              {top[0] + 0.03f, crown + 0.2f, top[2] + 0.16f});
        for (const char* side : {"l_shoulder", "r_shoulder"}) {
            const int j = Joint(side);
            const auto at = GlobalRest(j);
            plate(j, {at[0] - 0.14f, at[1] - 0.02f, at[2] - 0.16f},
                  {at[0] + 0.14f, at[1] + 0.09f, at[2] + 0.16f});
        }
    }
    if (g_bCompanion && !part) {
        const int head = Joint("head");
        const auto top = GlobalRest(head);
        const float h = g_Joints[head].half;
        const float crown = top[1] + h * 1.5f;
        // The hood over the head, then two narrower steps rising to its point.
        plate(head, {top[0] - 1.25f * h, top[1] - 0.2f * h, top[2] - 1.1f * h},
              {top[0] + 1.25f * h, crown + 0.15f * h, top[2] + 1.3f * h});
        plate(head, {top[0] - 0.8f * h, crown + 0.15f * h, top[2] - 0.5f * h},
              {top[0] + 0.8f * h, crown + 1.1f * h, top[2] + 0.9f * h});
        plate(head, {top[0] - 0.35f * h, crown + 1.1f * h, top[2]},
              {top[0] + 0.35f * h, crown + 2.0f * h, top[2] + 0.6f * h});
        if (lod <= 1) {
            const int chest = Joint("chest");
            const auto back = GlobalRest(chest);
            const float half = g_Joints[chest].half;
            plate(chest, {back[0] - 1.4f * half, g_RootHeight - 0.05f, back[2] + half + 0.01f},
                  {back[0] + 1.4f * half, back[1] + 0.3f, back[2] + half + 0.04f});
        }
    }
    const int p = g.Floats(pos, 3, "VEC3", true);
    const int w = g.Floats(wts, 4, "VEC4", false);
    const int jo = g.Integers(jnt, "VEC4", 4);
    const int ix = g.Integers(idx, "SCALAR", 1);
    g.meshes.push_back(
        "{\"name\":\"" +
        std::string(g_Joints == kJoints
                        ? (g_bCompanion ? "companion" : "hero")
                        : (g_Joints == kArcherJoints ? "archer" : (g_bArmour ? "guard" : "npc"))) +
        (part ? std::string("_part_") + g_Joints[g_iPartJoint].name : std::string()) + "_LOD" +
        std::to_string(lod) + "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
        ",\"JOINTS_0\":" + std::to_string(jo) + ",\"WEIGHTS_0\":" + std::to_string(w) +
        "},\"indices\":" + std::to_string(ix) + ",\"mode\":4}]}");
}

// A pose at time t: a rotation angle about x for each joint and the root's translation, both as if
// the hero faced +z; AddAnimation mirrors them to its facing of -z.
struct Pose {
    std::array<float, kNumJoints> angle{};  // about the joint's x axis
    std::array<float, kNumJoints> yaw{};    // then about its parent's y axis
    std::array<float, kNumJoints> roll{};   // first, about its z axis (as the figure faces -z)
    std::array<float, 3> root{0, g_RootHeight, 0};
    // A joint's turn given whole (x, y, z, w, as written), in place of its three angles.
    std::array<std::array<float, 4>, kNumJoints> turn{};
    std::array<bool, kNumJoints> whole{};
};
using PoseFn = std::function<Pose(float)>;

int Joint(const char* name) {
    for (int j = 0; j < kNumJoints; ++j)
        if (std::strcmp(g_Joints[j].name, name) == 0) return j;
    return 0;
}

Pose Gait(float t, float period, float stride, float speed, float crouch, float swing) {
    Pose p;
    const float ph = 2.0f * kPi * t / period;
    p.root = {0.0f, g_RootHeight - crouch + 0.03f * std::fabs(std::sin(ph)), speed * t};
    p.angle[static_cast<size_t>(Joint("l_thigh"))] = -stride * std::sin(ph);
    p.angle[static_cast<size_t>(Joint("r_thigh"))] = stride * std::sin(ph);
    p.angle[static_cast<size_t>(Joint("l_shin"))] = stride * (0.5f + 0.5f * std::sin(ph + 1.2f));
    p.angle[static_cast<size_t>(Joint("r_shin"))] = stride * (0.5f - 0.5f * std::sin(ph + 1.2f));
    p.angle[static_cast<size_t>(Joint("l_upperarm"))] = swing * std::sin(ph);
    p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -swing * std::sin(ph);
    p.angle[static_cast<size_t>(Joint("spine"))] = crouch * 0.8f;
    return p;
}

// The hero's arms hang from the shoulders (rolled down from the rest pose's arms out along x)
// and swing there, forward and back, as the gait's upper-arm angles say; the elbows bend forward
// by `bend`.
Pose ArmsDown(Pose p, float leftBend, float rightBend) {
    constexpr float kDown = 1.4f;  // short of straight down, clear of the chest
    const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
    p.roll[at("l_shoulder")] = -kDown;
    p.roll[at("r_shoulder")] = kDown;
    for (const char* side : {"l", "r"}) {
        const size_t shoulder = at((std::string(side) + "_shoulder").c_str());
        const size_t upper = at((std::string(side) + "_upperarm").c_str());
        p.angle[shoulder] += p.angle[upper];
        p.angle[upper] = 0.0f;
    }
    // The rolled shoulder's y axis is the body's x on the left and minus it on the right.
    p.yaw[at("l_forearm")] = leftBend;
    p.yaw[at("r_forearm")] = -rightBend;
    return p;
}
Pose ArmsDown(Pose p, float bend) { return ArmsDown(p, bend, bend); }

// Knees bent so that the hips stand `drop` metres lower with the feet flat under them, where the
// straight legs put them: the thigh forward by a, the shin back by c from the vertical, with
// thigh sin a = shin sin c. Bent knees leave the legs room to reach down a slope.
Pose Stand(Pose p, float drop) {
    const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
    const float thigh = -g_Joints[at("l_shin")].offset[1], shin = -g_Joints[at("l_foot")].offset[1];
    float lo = 0.0f, hi = 1.2f, a = 0.0f, c = 0.0f;
    for (int i = 0; i < 40; ++i) {
        a = 0.5f * (lo + hi);
        c = std::asin(std::min(1.0f, thigh * std::sin(a) / shin));
        (thigh * std::cos(a) + shin * std::cos(c) > thigh + shin - drop ? lo : hi) = a;
    }
    p.root[1] -= drop;
    for (const char* side : {"l", "r"}) {
        p.angle[at((std::string(side) + "_thigh").c_str())] -= a;
        p.angle[at((std::string(side) + "_shin").c_str())] += a + c;
        p.angle[at((std::string(side) + "_foot").c_str())] -= c;
    }
    return p;
}

// A joint's turn as written (x, y, z, w): the pose's angles mirrored to the facing of -z, or its
// whole turn.
std::array<float, 4> JointTurn(const Pose& p, size_t j) {
    if (p.whole[j]) return p.turn[j];
    const float a = -p.angle[j], b = p.yaw[j], c = p.roll[j];
    // q(y, b) * q(x, a) * q(z, c): the roll, then the turn about x, then about y.
    const float sx = std::sin(a / 2.0f), cx = std::cos(a / 2.0f);
    const float sy = std::sin(b / 2.0f), cy = std::cos(b / 2.0f);
    const float sz = std::sin(c / 2.0f), cz = std::cos(c / 2.0f);
    const float qx = cy * sx, qy = sy * cx, qz = -sy * sx, qw = cy * cx;
    return {qx * cz + qy * sz, qy * cz - qx * sz, qw * sz + qz * cz, qw * cz - qz * sz};
}

std::array<float, 4> Multiply(const std::array<float, 4>& p, const std::array<float, 4>& q) {
    return {p[3] * q[0] + p[0] * q[3] + p[1] * q[2] - p[2] * q[1],
            p[3] * q[1] - p[0] * q[2] + p[1] * q[3] + p[2] * q[0],
            p[3] * q[2] + p[0] * q[1] - p[1] * q[0] + p[2] * q[3],
            p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
}

// The sword arm brought from out at the side to before the chest, from the shoulder, the elbow a
// little bent: the hand turns back by what the arm turned, so that the blade points where the pose
// pointed it.
Pose SwordArmForward(Pose p) {
    const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
    const size_t shoulder = at("r_shoulder"), upper = at("r_upperarm"), fore = at("r_forearm"),
                 hand = at("r_hand");
    const std::array<float, 4> blade = JointTurn(p, hand);
    p.roll[shoulder] = 1.4f;
    p.angle[shoulder] = -1.1f;
    p.yaw[fore] = -0.4f;
    const std::array<float, 4> arm =
        Multiply(Multiply(JointTurn(p, shoulder), JointTurn(p, upper)), JointTurn(p, fore));
    p.turn[hand] = Multiply({-arm[0], -arm[1], -arm[2], arm[3]}, blade);
    p.whole[hand] = true;
    return p;
}

void AddAnimation(Gltf& g, const char* name, float length, const PoseFn& pose) {
    const float dt = 1.0f / 30.0f;
    std::vector<float> times;
    // glTF keeps no length of its own: the last key's time is the length, so a loop's last key
    // stands at its length (the pose of its first key, one cycle on).
    const int keys = static_cast<int>(std::lround(length / dt)) + 1;
    for (int k = 0; k < keys; ++k) times.push_back(std::min(static_cast<float>(k) * dt, length));
    const int input = g.Floats(times, 1, "SCALAR", true);
    std::string samplers, channels;
    int sampler = 0;
    auto add = [&](int node, const char* path, const std::vector<float>& out, int width, const char* type) {
        const int o = g.Floats(out, width, type, false);
        samplers += std::string(sampler ? "," : "") + "{\"input\":" + std::to_string(input) +
                    ",\"output\":" + std::to_string(o) + ",\"interpolation\":\"LINEAR\"}";
        channels += std::string(sampler ? "," : "") + "{\"sampler\":" + std::to_string(sampler) +
                    ",\"target\":{\"node\":" + std::to_string(node) + ",\"path\":\"" + path + "\"}}";
        ++sampler;
    };
    std::vector<float> root;
    for (float t : times) {
        const Pose p = pose(t);
        root.insert(root.end(), {p.root[0], p.root[1], -p.root[2]});
    }
    add(0, "translation", root, 3, "VEC3");
    for (int j = 0; j < kNumJoints; ++j) {
        std::vector<float> rot;
        for (float t : times) {
            const Pose p = pose(t);
            const float a = -p.angle[static_cast<size_t>(j)];
            const float b = p.yaw[static_cast<size_t>(j)];
            const float c = p.roll[static_cast<size_t>(j)];
            if (c != 0.0f || p.whole[static_cast<size_t>(j)]) {
                const std::array<float, 4> q = JointTurn(p, static_cast<size_t>(j));
                rot.insert(rot.end(), q.begin(), q.end());
            } else if (b == 0.0f) {
                rot.insert(rot.end(), {std::sin(a / 2.0f), 0.0f, 0.0f, std::cos(a / 2.0f)});
            } else {
                // The turn about y after the one about x: q(y, b) * q(x, a).
                const float sx = std::sin(a / 2.0f), cx = std::cos(a / 2.0f);
                const float sy = std::sin(b / 2.0f), cy = std::cos(b / 2.0f);
                rot.insert(rot.end(), {cy * sx, sy * cx, -sy * sx, cy * cx});
            }
        }
        add(j, "rotation", rot, 4, "VEC4");
    }
    g.animations.push_back("{\"name\":\"" + std::string(name) + "\",\"samplers\":[" + samplers +
                           "],\"channels\":[" + channels + "]}");
}

// The turntable: the root joint low in the deck (its sphere is too small to reach anything above
// the deck's top, so the turntable's own bounds never stand in the way of a walker on it), the deck
// joint above it carrying the hexagonal prism, and the loop "turn": the root about y, one turn in
// 20 seconds, a key every half second, its translation held where it rests.
std::string Turntable() {
    Gltf g;
    constexpr float kRadius = 1.0f, kHeight = 0.1f, kRootY = 0.02f, kDeckY = 0.05f;
    std::vector<float> pos, wts;
    std::vector<uint16_t> jnt, idx;
    auto vertex = [&](float x, float y, float z) {
        pos.insert(pos.end(), {x, y, z});
        jnt.insert(jnt.end(), {1, 0, 0, 0});
        wts.insert(wts.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    };
    // 0 top centre, 1-6 top rim, 7 bottom centre, 8-13 bottom rim.
    vertex(0.0f, kHeight, 0.0f);
    for (int k = 0; k < 6; ++k)
        vertex(kRadius * std::cos(kPi * k / 3.0f), kHeight, kRadius * std::sin(kPi * k / 3.0f));
    vertex(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 6; ++k)
        vertex(kRadius * std::cos(kPi * k / 3.0f), 0.0f, kRadius * std::sin(kPi * k / 3.0f));
    for (int k = 0; k < 6; ++k) {
        const auto a = static_cast<uint16_t>(1 + k), b = static_cast<uint16_t>(1 + (k + 1) % 6);
        const auto c = static_cast<uint16_t>(a + 7), d = static_cast<uint16_t>(b + 7);
        // Counter-clockwise seen from outside: the top from above, the bottom from below.
        idx.insert(idx.end(), {0, b, a, 7, c, d, a, b, d, a, d, c});
    }
    const int p = g.Floats(pos, 3, "VEC3", true);
    const int w = g.Floats(wts, 4, "VEC4", false);
    const int jo = g.Integers(jnt, "VEC4", 4);
    const int ix = g.Integers(idx, "SCALAR", 1);
    g.meshes.push_back(
        "{\"name\":\"turntable\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
        ",\"JOINTS_0\":" + std::to_string(jo) + ",\"WEIGHTS_0\":" + std::to_string(w) +
        "},\"indices\":" + std::to_string(ix) + ",\"mode\":4}]}");
    std::ostringstream nodes;
    nodes << "{\"name\":\"root\",\"translation\":[0," << kRootY << ",0],\"children\":[1]},"
          << "{\"name\":\"deck\",\"translation\":[0," << (kDeckY - kRootY) << ",0]},"
          << "{\"name\":\"turntable\",\"mesh\":0,\"skin\":0}";
    const std::vector<float> inverseBind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -kRootY, 0, 1,
                                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -kDeckY, 0, 1};
    const int ibm = g.Floats(inverseBind, 16, "MAT4", false);
    constexpr float kLength = 20.0f, kStep = 0.5f;
    std::vector<float> times, rot, trans;
    for (int k = 0; k <= static_cast<int>(kLength / kStep); ++k) {
        const float t = static_cast<float>(k) * kStep;
        const float a = 2.0f * kPi * t / kLength;
        times.push_back(t);
        rot.insert(rot.end(), {0.0f, std::sin(a / 2.0f), 0.0f, std::cos(a / 2.0f)});
        trans.insert(trans.end(), {0.0f, kRootY, 0.0f});
    }
    const int input = g.Floats(times, 1, "SCALAR", true);
    const int r = g.Floats(rot, 4, "VEC4", false);
    const int t = g.Floats(trans, 3, "VEC3", false);
    const std::string animation =
        "{\"name\":\"turn\",\"samplers\":[{\"input\":" + std::to_string(input) +
        ",\"output\":" + std::to_string(r) +
        ",\"interpolation\":\"LINEAR\"},{\"input\":" + std::to_string(input) +
        ",\"output\":" + std::to_string(t) +
        ",\"interpolation\":\"LINEAR\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,"
        "\"path\":\"rotation\"}},{\"sampler\":1,\"target\":{\"node\":0,\"path\":\"translation\"}}]}";
    auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
        return out;
    };
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":\"herogen\"},\"scene\":0,"
           "\"scenes\":[{\"nodes\":[0,2]}],\"nodes\":[" +
           nodes.str() + "],\"meshes\":[" + join(g.meshes) +
           "],\"skins\":[{\"joints\":[0,1],\"inverseBindMatrices\":" + std::to_string(ibm) +
           ",\"skeleton\":0}],\"animations\":[" + animation + "],\"accessors\":[" + join(g.accessors) +
           "],\"bufferViews\":[" + join(g.views) +
           "],\"buffers\":[{\"byteLength\":" + std::to_string(g.buffer.Bytes().size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + Base64(g.buffer.Bytes()) + "\"}]}\n";
}

// The non-player figure lying on its back by the share k of its fall (0 standing, 1 down).
Pose Fallen(float k) {
    Pose p;
    p.root = {0.0f, g_RootHeight - 0.62f * k * k, 0.3f * k};
    p.angle[static_cast<size_t>(Joint("spine"))] = -1.3f * k;
    p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] =
        -1.2f * k;
    p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] = 1.4f * k;
    p.angle[static_cast<size_t>(Joint("l_upperarm"))] = p.angle[static_cast<size_t>(Joint("r_upperarm"))] =
        -1.5f * k;
    return p;
}

// The hero's fight: three swings of the sword in the right hand (a slash across the front, the
// backhand, an overhead chop), each with its recovery back to the stance, a guard, a light and a
// heavy flinch, and a fall to the ground. The blade points along the hand's z: a turn of the
// hand about x by `angle` points it at (0, sin, cos) of it, forward at pi.
Pose Fight(float twist, float hand, float bend) {
    Pose p;
    // The free left arm hangs from its shoulder, a little forward, the elbow bent.
    p.roll[static_cast<size_t>(Joint("l_shoulder"))] = -1.4f;
    p.angle[static_cast<size_t>(Joint("l_shoulder"))] = -0.3f;
    p.yaw[static_cast<size_t>(Joint("l_forearm"))] = 0.6f;
    p.yaw[static_cast<size_t>(Joint("chest"))] = twist;
    p.angle[static_cast<size_t>(Joint("spine"))] = bend;
    p.angle[static_cast<size_t>(Joint("r_hand"))] = hand;
    p.angle[static_cast<size_t>(Joint("l_thigh"))] = -0.3f;
    p.angle[static_cast<size_t>(Joint("l_shin"))] = 0.4f;
    p.angle[static_cast<size_t>(Joint("r_thigh"))] = 0.2f;
    return p;
}

Pose Blend(const Pose& a, const Pose& b, float k) {
    const float u = std::clamp(k, 0.0f, 1.0f);
    const float s = u * u * (3.0f - 2.0f * u);
    Pose p;
    for (size_t j = 0; j < p.angle.size(); ++j) {
        p.angle[j] = a.angle[j] + (b.angle[j] - a.angle[j]) * s;
        p.yaw[j] = a.yaw[j] + (b.yaw[j] - a.yaw[j]) * s;
        p.roll[j] = a.roll[j] + (b.roll[j] - a.roll[j]) * s;
    }
    for (size_t i = 0; i < 3; ++i) p.root[i] = a.root[i] + (b.root[i] - a.root[i]) * s;
    return p;
}

// A swing: from the stance to the wind-up by `ready`, the blow to `struck` by `done`, then held.
void AddSwing(Gltf& g, const char* name, const char* recovery, float length, const Pose& windUp,
              const Pose& struck, float ready, float done) {
    const Pose stance = Fight(0.0f, kPi, 0.0f);
    AddAnimation(g, name, length, [=](float t) {
        return SwordArmForward(t < ready ? Blend(stance, windUp, t / ready)
                                         : Blend(windUp, struck, (t - ready) / (done - ready)));
    });
    AddAnimation(g, recovery, 0.4f,
                 [=](float t) { return SwordArmForward(Blend(struck, stance, t / 0.4f)); });
}

void AddHeroFightAnimations(Gltf& g) {
    // The slashes sweep the blade pointing forward and down, at the height of a shorter foe's chest.
    const float low = kPi + 0.6f;
    AddSwing(g, "attack1", "attack1_end", 0.7f, Fight(0.9f, low, 0.3f), Fight(-1.2f, low, 0.4f), 0.15f,
             0.45f);
    AddSwing(g, "attack2", "attack2_end", 0.7f, Fight(-1.2f, low, 0.4f), Fight(0.9f, low, 0.3f), 0.15f,
             0.45f);
    AddSwing(g, "attack3", "attack3_end", 0.9f, Fight(-0.5f, 1.2f, -0.2f), Fight(-0.5f, kPi + 0.7f, 0.5f),
             0.3f, 0.6f);
    AddAnimation(g, "block", 1.0f, [](float t) {
        Pose p = Fight(-0.6f, kPi / 2.0f + 0.3f, 0.1f);
        p.root[1] += 0.01f * std::sin(2.0f * kPi * t);
        return SwordArmForward(p);
    });
    // The flinches and the fall throw the arms forward from where they hang (no blow is struck in
    // them, so the sword's reach does not matter there).
    AddAnimation(g, "hit_light", 0.4f, [](float t) {
        const float k = std::sin(kPi * t / 0.4f);
        Pose p = Fight(0.0f, kPi, -0.4f * k);
        p.angle[static_cast<size_t>(Joint("head"))] = -0.4f * k;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.5f * k;
        return ArmsDown(p, 0.3f + 0.5f * k);
    });
    AddAnimation(g, "hit_heavy", 0.8f, [](float t) {
        const float k = std::sin(kPi * t / 0.8f);
        Pose p = Fight(0.3f * k, kPi - 0.6f * k, -0.8f * k);
        p.root[1] -= 0.1f * k;
        p.angle[static_cast<size_t>(Joint("head"))] = -0.6f * k;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.9f * k;
        return ArmsDown(p, 0.3f + 0.8f * k);
    });
    AddAnimation(g, "die", 1.2f, [](float t) { return ArmsDown(Fallen(std::min(1.0f, t / 0.9f)), 0.3f); });
}

// A fighting crouch: knees bent, the chest forward, both fists up before it.
Pose Guard(float t, float period) {
    Pose p;
    const float b = std::sin(2.0f * kPi * t / period);
    p.root[1] = g_RootHeight - 0.08f + 0.01f * b;
    p.angle[static_cast<size_t>(Joint("spine"))] = 0.15f;
    p.angle[static_cast<size_t>(Joint("chest"))] = 0.3f + 0.03f * b;
    p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] = -0.35f;
    p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] = 0.6f;
    p.angle[static_cast<size_t>(Joint("l_upperarm"))] = -0.9f;
    p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.9f;
    return p;
}

// The guard's arms: from the shoulders, raised by the upper arms' angles, the elbows bent to bring
// the fists up before the chest.
Pose GuardArms(Pose p) { return ArmsDown(p, 1.3f); }

// The guards' fighting clips: the crouch, an overhead blow of the right arm, a block with both
// arms raised high, drawing a bow and loosing it.
void AddNpcCombatAnimations(Gltf& g) {
    AddAnimation(g, "fight_ready", 1.6f, [](float t) { return GuardArms(Guard(t, 1.6f)); });
    AddAnimation(g, "strike", 0.9f, [](float t) {
        Pose p = Guard(0.0f, 1.6f);
        // Up over the head by 0.35 s, down through the target by 0.6 s, back by the end.
        const float up =
            t < 0.35f ? t / 0.35f
                      : (t < 0.6f ? 1.0f - (t - 0.35f) / 0.25f * 1.6f : -0.6f + (t - 0.6f) / 0.3f * 0.6f);
        p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.9f - 1.8f * up;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.3f - 0.25f * up;
        p.root[2] = 0.25f * std::sin(kPi * t / 0.9f);
        return GuardArms(p);
    });
    AddAnimation(g, "block", 1.0f, [](float t) {
        Pose p = Guard(t, 1.0f);
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -2.2f;
        p.angle[static_cast<size_t>(Joint("head"))] = 0.3f;
        return GuardArms(p);
    });
    AddAnimation(g, "draw", 1.0f, [](float t) {
        Pose p;
        const float k = std::min(1.0f, t / 0.6f);
        p.root[1] = g_RootHeight;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.1f;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] = -1.5f * k;
        p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -1.3f * k;
        // The bow arm straight out before the chest, the drawing hand bent back to it.
        return ArmsDown(p, 0.0f, 1.6f * k);
    });
    AddAnimation(g, "loose", 0.6f, [](float t) {
        Pose p;
        const float k = t < 0.2f ? 1.0f : std::max(0.0f, 1.0f - (t - 0.2f) / 0.4f);
        p.root[1] = g_RootHeight;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.1f;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] = -1.5f;
        p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -1.3f * k;
        // The bow arm straight out before the chest, the drawing hand bent back to it.
        return ArmsDown(p, 0.0f, 1.6f * k);
    });
}

// The hero at range and with magic: the bow held out in the right hand towards the target, its
// steps, dodges and rolls around the target in eight directions, the bow taken from the back,
// drawn and loosed (third and first person), and two casts of both hands.
Pose Aiming(float bob) {
    Pose p;
    p.root[1] = g_RootHeight + bob;
    p.angle[static_cast<size_t>(Joint("l_upperarm"))] = -1.4f;
    p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -1.5f;
    p.yaw[static_cast<size_t>(Joint("chest"))] = 0.3f;
    return p;
}

// The arms on the bow: both raised before the hero from the shoulders, the bow hand (the right,
// where the weapon is held) straight out, the left bent back towards the chest by `draw`.
Pose OnBow(Pose p, float draw) { return ArmsDown(p, 0.5f + 1.3f * draw, 0.05f); }

// A step of the aimed gait moving the root by (x, z) metres a second, the arms kept on the bow.
Pose AimStep(float t, float period, float x, float z) {
    Pose p = Gait(t, period, 0.35f, 0.0f, 0.08f, 0.0f);
    const Pose a = Aiming(0.0f);
    p.angle[static_cast<size_t>(Joint("l_upperarm"))] = a.angle[static_cast<size_t>(Joint("l_upperarm"))];
    p.angle[static_cast<size_t>(Joint("r_upperarm"))] = a.angle[static_cast<size_t>(Joint("r_upperarm"))];
    p.yaw[static_cast<size_t>(Joint("chest"))] = a.yaw[static_cast<size_t>(Joint("chest"))];
    p.root[0] = x * t;
    p.root[2] = z * t;
    return OnBow(p, 0.0f);
}

// A low, quick move of `length` seconds by (x, z) metres in all, crouched in its middle.
Pose Duck(float t, float length, float x, float z, float depth) {
    const float k = std::sin(kPi * std::min(1.0f, t / length));
    Pose p = Aiming(-depth * k);
    p.angle[static_cast<size_t>(Joint("spine"))] = 0.9f * depth * k;
    p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] =
        -2.0f * depth * k;
    p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] =
        3.0f * depth * k;
    const float u = std::min(1.0f, t / length);
    p.root[0] = x * u;
    p.root[2] = z * u;
    return OnBow(p, 0.0f);
}

void AddHeroRangeAndMagicAnimations(Gltf& g) {
    AddAnimation(g, "aim_ready", 1.0f,
                 [](float t) { return OnBow(Aiming(0.01f * std::sin(2.0f * kPi * t)), 0.0f); });
    AddAnimation(g, "aim_strafe_left", 1.0f, [](float t) { return AimStep(t, 1.0f, -1.0f, 0.0f); });
    AddAnimation(g, "aim_strafe_right", 1.0f, [](float t) { return AimStep(t, 1.0f, 1.0f, 0.0f); });
    AddAnimation(g, "aim_move_forward", 0.8f, [](float t) { return AimStep(t, 0.8f, 0.0f, 2.0f); });
    AddAnimation(g, "aim_move_back", 0.9f, [](float t) { return AimStep(t, 0.9f, 0.0f, -1.2f); });
    AddAnimation(g, "aim_move_forward_left", 0.8f, [](float t) { return AimStep(t, 0.8f, -1.1f, 1.1f); });
    AddAnimation(g, "aim_move_forward_right", 0.8f, [](float t) { return AimStep(t, 0.8f, 1.1f, 1.1f); });
    AddAnimation(g, "aim_move_back_left", 0.9f, [](float t) { return AimStep(t, 0.9f, -0.8f, -0.8f); });
    AddAnimation(g, "aim_move_back_right", 0.9f, [](float t) { return AimStep(t, 0.9f, 0.8f, -0.8f); });
    // Side dodges hop in place (the game slides the hero); forward and back ones move by the clip.
    AddAnimation(g, "aim_dodge_left", 0.5f, [](float t) { return Duck(t, 0.5f, 0.0f, 0.0f, 0.15f); });
    AddAnimation(g, "aim_dodge_right", 0.5f, [](float t) { return Duck(t, 0.5f, 0.0f, 0.0f, 0.15f); });
    AddAnimation(g, "aim_dodge_forward", 0.6f, [](float t) { return Duck(t, 0.6f, 0.0f, 1.5f, 0.15f); });
    AddAnimation(g, "aim_dodge_back", 0.6f, [](float t) { return Duck(t, 0.6f, 0.0f, -1.5f, 0.15f); });
    AddAnimation(g, "aim_roll_left", 0.8f, [](float t) { return Duck(t, 0.8f, -2.0f, 0.0f, 0.4f); });
    AddAnimation(g, "aim_roll_right", 0.8f, [](float t) { return Duck(t, 0.8f, 2.0f, 0.0f, 0.4f); });
    AddAnimation(g, "aim_roll_back", 0.8f, [](float t) { return Duck(t, 0.8f, 0.0f, -2.0f, 0.4f); });
    // The right hand reaches over the shoulder for the bow and brings it forward.
    AddAnimation(g, "bow_retrieve", 0.6f, [](float t) {
        const float k = std::sin(kPi * std::min(1.0f, t / 0.6f));
        Pose p = Blend(Pose{}, Aiming(0.0f), t / 0.6f);
        p.root[1] = g_RootHeight;
        p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -2.6f * k;
        return ArmsDown(p, 0.3f + 0.2f * t / 0.6f, 0.3f * (1.0f - t / 0.6f) + 0.05f * t / 0.6f);
    });
    // Drawn back to the chest, loosed, and the arm relaxing.
    auto loose = [](float t, float length) {
        const float draw = t > 0.6f * length ? 1.0f - (t - 0.6f * length) / (0.4f * length)
                                             : std::min(1.0f, t / (0.6f * length));
        return OnBow(Aiming(0.0f), draw);
    };
    AddAnimation(g, "bow_fire", 0.8f, [=](float t) { return loose(t, 0.8f); });
    AddAnimation(g, "bow_fire_fp", 0.6f, [=](float t) { return loose(t, 0.6f); });
    // Both hands gather at the chest and thrust forward; the second sweeps from the side.
    AddAnimation(g, "cast_thrust", 1.0f, [](float t) {
        Pose p;
        p.root[1] = g_RootHeight;
        const float k = t < 0.6f ? t / 0.6f : 1.0f - (t - 0.6f) / 0.4f;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -1.5f * k;
        p.angle[static_cast<size_t>(Joint("spine"))] = 0.2f * k;
        return ArmsDown(p, 1.2f - 1.0f * k);
    });
    AddAnimation(g, "cast_sweep", 1.2f, [](float t) {
        Pose p;
        p.root[1] = g_RootHeight;
        const float k = std::sin(kPi * t / 1.2f);
        p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -1.3f * k;
        p.yaw[static_cast<size_t>(Joint("chest"))] = -0.6f + 1.2f * t / 1.2f;
        return ArmsDown(p, 0.3f, 0.3f);
    });
}

// The hero's clips that move its frame on every axis (the ladder, the ledge, pushing and pulling):
// the root's track is the hips' travel from where the clip starts, so a clip that starts in place
// starts at (0, 0, 0); the game holds the drawn hips at their rest height over the frame.
Pose Travel(Pose p, float x, float y, float z) {
    p.root = {x, y, z};
    return p;
}

float Ease(float u) {
    const float k = std::clamp(u, 0.0f, 1.0f);
    return k * k * (3.0f - 2.0f * k);
}

// Standing at ease, as the ready clip starts: where the clips that leave the ladder or the ledge end.
Pose Standing() {
    Pose p;
    return ArmsDown(Stand(p, 0.03f), 0.15f);
}

// On a ladder, facing its rungs: the hands up on a rung above the head, the feet on one below. Over
// a climbing step (u from 0 to 1) the left knee lifts and the left hand reaches up, then the right.
Pose OnLadder(float u) {
    const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
    const float s = std::sin(2.0f * kPi * u), l = std::max(0.0f, s), r = std::max(0.0f, -s);
    Pose p;
    p.angle[at("spine")] = 0.08f;
    p.angle[at("l_thigh")] = -1.0f * l;
    p.angle[at("l_shin")] = 1.5f * l;
    p.angle[at("r_thigh")] = -1.0f * r;
    p.angle[at("r_shin")] = 1.5f * r;
    p.angle[at("l_upperarm")] = -2.65f - 0.3f * l;
    p.angle[at("r_upperarm")] = -2.65f - 0.3f * r;
    return ArmsDown(p, 0.7f - 0.5f * l, 0.7f - 0.5f * r);
}

// Hanging by the hands from a ledge in front of and above the head, the legs down, swaying by `sway`
// and, shimmying, reaching out with one hand (`reach` below 0 the left, above 0 the right).
Pose Hanging(float sway, float reach) {
    const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
    Pose p;
    p.angle[at("spine")] = 0.05f + 0.04f * sway;
    p.angle[at("l_thigh")] = -0.15f - 0.1f * sway;
    p.angle[at("r_thigh")] = -0.1f + 0.1f * sway;
    p.angle[at("l_shin")] = p.angle[at("r_shin")] = 0.3f;
    p.angle[at("l_upperarm")] = -2.8f + 0.2f * std::max(0.0f, -reach);
    p.angle[at("r_upperarm")] = -2.8f + 0.2f * std::max(0.0f, reach);
    p.roll[at("l_thigh")] = -0.15f * std::max(0.0f, -reach);
    p.roll[at("r_thigh")] = 0.15f * std::max(0.0f, reach);
    return ArmsDown(p, 0.25f);
}

// Leaning into a block with both hands on it (push) or leaning back from it (pull), one foot back;
// `step` from 0 to 1 swings the legs through a stride.
Pose AtBlock(bool pull, float step) {
    const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
    const float s = std::sin(2.0f * kPi * step);
    Pose p;
    p.angle[at("spine")] = pull ? -0.15f : 0.35f;
    p.angle[at("chest")] = pull ? -0.05f : 0.1f;
    p.angle[at("l_thigh")] = (pull ? -0.3f : -0.15f) - 0.35f * s;
    p.angle[at("r_thigh")] = (pull ? 0.1f : 0.35f) + 0.35f * s;
    p.angle[at("l_shin")] = 0.2f + 0.3f * std::max(0.0f, s);
    p.angle[at("r_shin")] = 0.2f + 0.3f * std::max(0.0f, -s);
    p.angle[at("l_upperarm")] = p.angle[at("r_upperarm")] = pull ? -1.35f : -1.55f;
    return ArmsDown(p, pull ? 0.3f : 0.7f);
}

// Ladder (climbing step, idle, the dismounts at the bottom and at the top to the left and to the
// right), ledge (hang, hoist, shimmies), switch and push and pull clips. A climbing step rises by a
// rung; the bottom dismount steps back down a rung to the ground, the top ones climb up and forward
// onto the top, and the hoist climbs from the hang up onto the ledge the hands hold.
void AddHeroInteractionAnimations(Gltf& g) {
    constexpr float kRung = 0.3f, kTop = 0.6f, kHoist = 2.07f;
    AddAnimation(g, "ladder_climb", 0.8f,
                 [](float t) { return Travel(OnLadder(t / 0.8f), 0.0f, kRung * Ease(t / 0.8f), 0.0f); });
    AddAnimation(g, "ladder_idle", 2.0f, [](float t) {
        Pose p = OnLadder(0.0f);
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.03f * std::sin(kPi * t);
        return Travel(p, 0.0f, 0.0f, 0.0f);
    });
    AddAnimation(g, "ladder_off_bottom", 0.9f, [](float t) {
        const float u = t / 0.9f;
        Pose p = Blend(OnLadder(0.25f * std::min(1.0f, 2.0f * u)), Standing(), (u - 0.3f) / 0.7f);
        return Travel(p, 0.0f, -kRung * Ease(u / 0.6f), -0.45f * Ease(u));
    });
    for (const float side : {-1.0f, 1.0f}) {
        AddAnimation(g, side < 0.0f ? "ladder_off_top_left" : "ladder_off_top_right", 1.2f, [=](float t) {
            const float u = t / 1.2f;
            // Up the last rungs, a knee onto the top, then up on the feet.
            Pose p = Blend(OnLadder(side < 0.0f ? 0.25f * std::min(1.0f, 3.0f * u) : 0.75f), Standing(),
                           (u - 0.55f) / 0.45f);
            const size_t thigh = static_cast<size_t>(Joint(side < 0.0f ? "l_thigh" : "r_thigh"));
            const size_t shin = static_cast<size_t>(Joint(side < 0.0f ? "l_shin" : "r_shin"));
            const float knee = std::sin(kPi * std::clamp((u - 0.3f) / 0.5f, 0.0f, 1.0f));
            p.angle[thigh] -= 1.2f * knee;
            p.angle[shin] += 1.6f * knee;
            return Travel(p, 0.2f * side * Ease((u - 0.3f) / 0.6f), kTop * Ease(u / 0.6f),
                          0.7f * Ease((u - 0.35f) / 0.6f));
        });
    }
    AddAnimation(g, "ledge_hang", 2.0f,
                 [](float t) { return Travel(Hanging(std::sin(kPi * t), 0.0f), 0.0f, 0.0f, 0.0f); });
    AddAnimation(g, "ledge_hoist", 1.4f, [](float t) {
        const float u = t / 1.4f;
        const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
        // Pulled up until the hands are at the hips, a knee up onto the top, then standing.
        Pose p = Blend(Hanging(0.0f, 0.0f), Standing(), (u - 0.7f) / 0.3f);
        const float pull = Ease(u / 0.45f) * (1.0f - Ease((u - 0.7f) / 0.3f));
        p.angle[at("l_shoulder")] += 2.2f * pull;
        p.angle[at("r_shoulder")] += 2.2f * pull;
        const float knee = std::sin(kPi * std::clamp((u - 0.4f) / 0.45f, 0.0f, 1.0f));
        p.angle[at("l_thigh")] -= 1.3f * knee;
        p.angle[at("l_shin")] += 1.8f * knee;
        p.angle[at("spine")] += 0.4f * knee;
        return Travel(p, 0.0f, kHoist * Ease(u / 0.75f), 0.3f * Ease((u - 0.4f) / 0.5f));
    });
    for (const float side : {-1.0f, 1.0f}) {
        AddAnimation(g, side < 0.0f ? "ledge_shimmy_left" : "ledge_shimmy_right", 1.0f, [=](float t) {
            const float reach = side * std::max(0.0f, std::sin(2.0f * kPi * t));
            return Travel(Hanging(0.3f * std::sin(2.0f * kPi * t), reach), 0.5f * side * t, 0.0f, 0.0f);
        });
    }
    // A lever thrown: the right hand reaches forward to its handle and pulls it down and back.
    AddAnimation(g, "use_switch", 1.2f, [](float t) {
        const auto at = [](const char* name) { return static_cast<size_t>(Joint(name)); };
        const float u = t / 1.2f;
        Pose p = Standing();
        const float reach = Ease(u / 0.3f) * (1.0f - Ease((u - 0.75f) / 0.25f));
        const float pull = Ease((u - 0.3f) / 0.35f) * (1.0f - Ease((u - 0.75f) / 0.25f));
        p.angle[at("r_shoulder")] += -0.95f * reach + 0.6f * pull;
        p.angle[at("spine")] += 0.25f * reach - 0.1f * pull;
        p.yaw[at("r_forearm")] = -0.15f - 0.5f * reach;
        return p;
    });
    AddAnimation(g, "push_idle", 2.0f, [](float t) {
        Pose p = AtBlock(false, 0.0f);
        p.angle[static_cast<size_t>(Joint("chest"))] += 0.02f * std::sin(kPi * t);
        return Travel(p, 0.0f, 0.0f, 0.0f);
    });
    AddAnimation(g, "pull_idle", 2.0f, [](float t) {
        Pose p = AtBlock(true, 0.0f);
        p.angle[static_cast<size_t>(Joint("chest"))] += 0.02f * std::sin(kPi * t);
        return Travel(p, 0.0f, 0.0f, 0.0f);
    });
    AddAnimation(g, "pull", 1.2f,
                 [](float t) { return Travel(AtBlock(true, t / 1.2f), 0.0f, 0.0f, -0.5f * t / 1.2f); });
    AddAnimation(g, "push", 1.2f,
                 [](float t) { return Travel(AtBlock(false, t / 1.2f), 0.0f, 0.0f, 0.6f * t / 1.2f); });
    AddAnimation(g, "push_to_pull", 0.5f, [](float t) {
        return Travel(Blend(AtBlock(false, 0.0f), AtBlock(true, 0.0f), t / 0.5f), 0.0f, 0.0f, 0.0f);
    });
    AddAnimation(g, "pull_to_push", 0.5f, [](float t) {
        return Travel(Blend(AtBlock(true, 0.0f), AtBlock(false, 0.0f), t / 0.5f), 0.0f, 0.0f, 0.0f);
    });
}

// The non-player figure's clips: a heavy idle, a lumbering walk, a run, a flinch, a fall, a look
// around, and a knock-down with lying and getting up.
void AddNpcAnimations(Gltf& g) {
    AddAnimation(g, "idle", 2.4f, [](float t) {
        Pose p;
        const float b = std::sin(2.0f * kPi * t / 2.4f);
        p.root[1] = g_RootHeight + 0.015f * b;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.25f + 0.04f * b;
        p.angle[static_cast<size_t>(Joint("head"))] = -0.2f - 0.04f * b;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] = 0.1f * b;
        p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.1f * b;
        return ArmsDown(p, 0.3f);
    });
    AddAnimation(g, "walk", 1.2f, [](float t) {
        Pose p = Gait(t, 1.2f, 0.45f, 1.1f, 0.05f, 0.5f);
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.25f;
        return ArmsDown(p, 0.4f);
    });
    AddAnimation(g, "run", 0.7f, [](float t) {
        Pose p = Gait(t, 0.7f, 0.8f, 3.4f, 0.08f, 0.9f);
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.4f;
        return ArmsDown(p, 1.2f);
    });
    AddAnimation(g, "hit", 0.5f, [](float t) {
        Pose p;
        const float k = std::sin(kPi * t / 0.5f);
        p.root = {0.0f, g_RootHeight - 0.05f * k, -0.15f * k};
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.25f - 0.6f * k;
        p.angle[static_cast<size_t>(Joint("head"))] = -0.5f * k;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.8f * k;
        return ArmsDown(p, 0.3f);
    });
    AddAnimation(g, "die", 1.2f, [](float t) { return ArmsDown(Fallen(std::min(1.0f, t / 0.9f)), 0.3f); });
    // A look around between idles: the head turns left, then right, then back.
    AddAnimation(g, "look", 2.0f, [](float t) {
        Pose p;
        p.root[1] = g_RootHeight;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.25f;
        p.angle[static_cast<size_t>(Joint("head"))] = -0.2f + 0.5f * std::sin(2.0f * kPi * t / 2.0f);
        return ArmsDown(p, 0.3f);
    });
    // A heavy blow's knock-down: thrown back onto the ground, lying there, and getting up.
    AddAnimation(g, "knockdown", 0.6f,
                 [](float t) { return ArmsDown(Fallen(std::min(1.0f, t / 0.5f)), 0.3f); });
    AddAnimation(g, "down", 1.0f, [](float t) {
        Pose p = Fallen(1.0f);
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.05f * std::sin(2.0f * kPi * t);
        return ArmsDown(p, 0.3f);
    });
    AddAnimation(g, "getup", 1.0f,
                 [](float t) { return ArmsDown(Fallen(1.0f - std::min(1.0f, t / 0.9f)), 0.3f); });
    // Leaving the ground, in the air and landing, for jumps and the changes between floor and
    // ceiling: a crouch that springs up with the arms thrown up, a tuck, and a crouch that takes
    // the weight and rises.
    AddAnimation(g, "leap", 0.4f, [](float t) {
        Pose p;
        const float k = std::sin(kPi * std::min(1.0f, t / 0.3f));
        p.root[1] = g_RootHeight - 0.2f * k;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.25f + 0.3f * k;
        p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] =
            -0.9f * k;
        p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] =
            1.2f * k;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -2.2f * t / 0.4f;
        return ArmsDown(p, 0.3f);
    });
    AddAnimation(g, "airborne", 0.6f, [](float t) {
        Pose p;
        const float b = 0.1f * std::sin(2.0f * kPi * t / 0.6f);
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.35f;
        p.angle[static_cast<size_t>(Joint("l_thigh"))] = -1.1f + b;
        p.angle[static_cast<size_t>(Joint("r_thigh"))] = -1.1f - b;
        p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] = 1.5f;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -2.2f + b;
        return ArmsDown(p, 0.3f);
    });
    AddAnimation(g, "alight", 0.5f, [](float t) {
        Pose p;
        const float k = std::sin(kPi * t / 0.5f);
        p.root[1] = g_RootHeight - 0.25f * k;
        p.angle[static_cast<size_t>(Joint("chest"))] = 0.25f + 0.35f * k;
        p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] =
            -1.0f * k;
        p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] =
            1.4f * k;
        p.angle[static_cast<size_t>(Joint("l_upperarm"))] =
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -0.6f * k;
        return ArmsDown(p, 0.3f);
    });
    AddNpcCombatAnimations(g);
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: herogen <output.gltf>\n       herogen turntable <output.gltf>\n       herogen npc "
        "<output.gltf>\n       herogen archer <output.gltf>\n       herogen guard <output.gltf>\n"
        "       herogen companion <output.gltf>\n"
        "       herogen --help | --version\n";
    const int standard = tools::StandardOptions(argc, argv, "herogen", usage);
    if (standard >= 0) return standard;
    const bool turntable = argc == 3 && std::strcmp(argv[1], "turntable") == 0;
    const bool archer = argc == 3 && std::strcmp(argv[1], "archer") == 0;
    const bool guard = argc == 3 && std::strcmp(argv[1], "guard") == 0;
    const bool companion = argc == 3 && std::strcmp(argv[1], "companion") == 0;
    const bool npc = (argc == 3 && std::strcmp(argv[1], "npc") == 0) || archer || guard;
    if (argc != 2 && !turntable && !npc && !companion) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const int refused =
        tools::RefuseOptions(argc, argv, turntable || npc || companion ? 2 : 1, "herogen", usage);
    if (refused >= 0) return refused;
    if (turntable) {
        const std::string json = Turntable();
        std::string error;
        if (!tools::WriteHostFileReplacing(argv[2], json.data(), json.size(), &error)) {
            std::fprintf(stderr, "herogen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    const char* output = npc || companion ? argv[2] : argv[1];
    g_bCompanion = companion;
    if (npc) {
        g_Joints = archer ? kArcherJoints : kNpcJoints;
        g_RootHeight = archer ? 1.05f : 0.8f;
        g_bArmour = guard;
        if (!archer && !guard) g_iPartJoint = Joint("l_forearm");
    }
    const char* figure =
        archer ? "archer" : (guard ? "guard" : (npc ? "npc" : (companion ? "companion" : "hero")));
    Gltf g;
    // Joints, then the three mesh nodes.
    std::vector<std::string> children(kNumJoints);
    for (int j = 1; j < kNumJoints; ++j)
        children[static_cast<size_t>(g_Joints[j].parent)] +=
            (children[static_cast<size_t>(g_Joints[j].parent)].empty() ? "" : ",") + std::to_string(j);
    for (int j = 0; j < kNumJoints; ++j) {
        std::ostringstream n;
        n << "{\"name\":\"" << g_Joints[j].name << "\",\"translation\":[" << g_Joints[j].offset[0] << ","
          << g_Joints[j].offset[1] << "," << g_Joints[j].offset[2] << "]";
        if (!children[static_cast<size_t>(j)].empty())
            n << ",\"children\":[" << children[static_cast<size_t>(j)] << "]";
        g.nodes.push_back(n.str() + "}");
    }
    std::vector<float> inverseBind;
    for (int j = 0; j < kNumJoints; ++j) {
        const auto p = GlobalRest(j);
        inverseBind.insert(inverseBind.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1});
    }
    const int ibm = g.Floats(inverseBind, 16, "MAT4", false);
    std::string meshNodes;
    for (int lod = 0; lod < 3; ++lod)
        for (bool part : {false, true}) {
            if (part && g_iPartJoint < 0) continue;
            AddMesh(g, lod, part);
            meshNodes += "," + std::to_string(g.nodes.size());
            g.nodes.push_back("{\"name\":\"" + std::string(figure) +
                              (part ? std::string("_part_") + g_Joints[g_iPartJoint].name : std::string()) +
                              "_LOD" + std::to_string(lod) +
                              "\",\"mesh\":" + std::to_string(g.meshes.size() - 1) + ",\"skin\":0}");
        }
    if (npc) {
        AddNpcAnimations(g);
    } else {
        // Standing at ease, the knees a little bent.
        AddAnimation(g, "ready", 2.0f, [](float t) {
            Pose p;
            p.root[1] = 0.95f + 0.01f * std::sin(kPi * t);
            p.angle[static_cast<size_t>(Joint("chest"))] = 0.03f * std::sin(kPi * t);
            return ArmsDown(Stand(p, 0.03f), 0.15f);
        });
        AddAnimation(g, "walk", 1.0f,
                     [](float t) { return ArmsDown(Gait(t, 1.0f, 0.5f, 1.4f, 0.0f, 0.4f), 0.3f); });
        AddAnimation(g, "run", 0.6f,
                     [](float t) { return ArmsDown(Gait(t, 0.6f, 0.9f, 4.0f, 0.05f, 0.8f), 1.3f); });
        AddAnimation(g, "sneak", 1.4f,
                     [](float t) { return ArmsDown(Gait(t, 1.4f, 0.35f, 0.6f, 0.2f, 0.15f), 0.6f); });
        // Sideways steps: the gait's legs, the root moving along the hero's right (+x) or left.
        AddAnimation(g, "strafe_left", 1.0f, [](float t) {
            Pose p = Gait(t, 1.0f, 0.25f, 0.0f, 0.05f, 0.1f);
            p.root[0] = -1.0f * t;
            return ArmsDown(p, 0.3f);
        });
        AddAnimation(g, "strafe_right", 1.0f, [](float t) {
            Pose p = Gait(t, 1.0f, 0.25f, 0.0f, 0.05f, 0.1f);
            p.root[0] = 1.0f * t;
            return ArmsDown(p, 0.3f);
        });
        AddAnimation(g, "jump", 0.8f, [](float t) {
            Pose p;
            p.root = {0.0f, 0.95f + 2.0f * t * (0.8f - t), 1.5f * t};
            p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] =
                -0.6f;
            p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] =
                0.9f;
            return ArmsDown(p, 0.3f);
        });
        AddAnimation(g, "fall", 1.0f, [](float t) {
            Pose p;
            p.root = {0.0f, 0.95f - 3.0f * t, 0.0f};
            p.angle[static_cast<size_t>(Joint("l_upperarm"))] = -1.2f + 0.2f * std::sin(2 * kPi * t);
            p.angle[static_cast<size_t>(Joint("r_upperarm"))] = -1.2f - 0.2f * std::sin(2 * kPi * t);
            return ArmsDown(p, 0.3f);
        });
        AddAnimation(g, "land", 0.5f, [](float t) {
            Pose p;
            const float c = 0.3f * std::sin(kPi * t / 0.5f);
            p.root[1] = 0.95f - c;
            p.angle[static_cast<size_t>(Joint("l_thigh"))] = p.angle[static_cast<size_t>(Joint("r_thigh"))] =
                -2.0f * c;
            p.angle[static_cast<size_t>(Joint("l_shin"))] = p.angle[static_cast<size_t>(Joint("r_shin"))] =
                3.0f * c;
            return ArmsDown(p, 0.3f);
        });
        AddHeroFightAnimations(g);
        AddHeroRangeAndMagicAnimations(g);
        AddHeroInteractionAnimations(g);
    }
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
        return s;
    };
    std::string joints;
    for (int j = 0; j < kNumJoints; ++j) joints += (j ? "," : "") + std::to_string(j);
    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"herogen\"},\"scene\":0,"
        "\"scenes\":[{\"nodes\":[0" +
        meshNodes + "]}],\"nodes\":[" + join(g.nodes) + "],\"meshes\":[" + join(g.meshes) +
        "],\"skins\":[{\"joints\":[" + joints + "],\"inverseBindMatrices\":" + std::to_string(ibm) +
        ",\"skeleton\":0}],\"animations\":[" + join(g.animations) + "],\"accessors\":[" + join(g.accessors) +
        "],\"bufferViews\":[" + join(g.views) +
        "],\"buffers\":[{\"byteLength\":" + std::to_string(g.buffer.Bytes().size()) +
        ",\"uri\":\"data:application/octet-stream;base64," + Base64(g.buffer.Bytes()) + "\"}]}\n";
    std::string error;
    if (!tools::WriteHostFileReplacing(output, json.data(), json.size(), &error)) {
        std::fprintf(stderr, "herogen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
