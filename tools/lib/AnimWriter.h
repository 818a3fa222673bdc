// Writers of skeletal data: the character sub-resource of a model unit (520) and the four chunks
// of an animation unit (0x501 header, 0x502 keys, 0x504 transitions, 0x505 events and sounds).
// Lengths are in level units (the engine multiplies them by 2048). The encoders write what they
// are given; BuildCharacter and the importer check what the formats can hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ModelWriter.h"

namespace tools {

constexpr uint16_t kAnimHeaderType = 0x501;
constexpr uint16_t kAnimFramesType = 0x502;
constexpr uint16_t kAnimTransitionsType = 0x504;
constexpr uint16_t kAnimEventsType = 0x505;

// The engine's limits: weights name nodes in a byte, four to a vertex; vertex numbers are 16-bit;
// the envelope, mesh, channel and sphere counts are 16-bit.
constexpr int kMaxCharacterNodes = 256;
constexpr int kMaxWeightsPerVertex = 4;

struct CharacterNodeDesc {
    std::array<float, 12> frame{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};  // position, then rows
    int32_t value = 0;
    int32_t firstChild = 0, nextSibling = 0;
    // Per LOD: (vertex counted from the LOD's first vertex, weight) pairs.
    std::vector<std::vector<std::pair<int32_t, float>>> envelopes;
};

struct CharacterMeshDesc {
    uint32_t a = 0, b = 0;
    int32_t firstVertex = 0, vertexCount = 0, firstPolygon = 0, polygonCount = 0;
};

struct CharacterLODDesc {
    float switchDistance = 0.0f;  // world units; stored squared by the engine
    std::vector<CharacterMeshDesc> meshes;
};

struct CharacterChannelDesc {
    int32_t node = 0;
    std::vector<uint16_t> parts;
};

struct CharacterSphereDesc {
    int16_t firstChild = 0, nextSibling = 0;
    Vec3 centre{};
    float radius = 0.0f;
    int32_t node = 0;
};

struct CharacterDesc {
    std::array<float, 4> sphere{};
    Box12 box{};
    int32_t vertexCount = 0;
    std::vector<CharacterLODDesc> lods;
    std::vector<CharacterNodeDesc> nodes;
    std::vector<uint32_t> animations;  // the first is the default animation
    std::vector<CharacterChannelDesc> channels;
    std::vector<CharacterSphereDesc> spheres;
};

std::vector<uint8_t> EncodeCharacter(const CharacterDesc& c);

struct AnimKeyDesc {
    float time = 0.0f;
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
    Vec3 translation{};
};

struct AnimTrackDesc {
    bool translated = false;
    Vec3 constant{};  // the translation when the keys carry none
    std::vector<AnimKeyDesc> keys;
};

struct AnimEventDesc {
    uint32_t type = 0;  // 0 sound, 1 message
    float time = 0.0f;
    int32_t node = 0;
    uint32_t value = 0;
};

struct AnimationDesc {
    std::string name;
    float length = 1.0f;
    uint32_t flags = 0;  // bit 0: does not loop
    float defaultTransition = 0.2f;
    float speed = 1.0f;
    std::vector<AnimTrackDesc> tracks;                    // one per character node, node 0 first
    std::vector<std::pair<uint32_t, float>> transitions;  // (animation left, seconds)
    std::vector<AnimEventDesc> events;
    std::vector<uint32_t> sounds;
    int headerNodesOverride = -1;  // writes this node count in the header instead (for tests)
};

std::vector<uint8_t> EncodeAnimHeader(const AnimationDesc& a);
std::vector<uint8_t> EncodeAnimFrames(const AnimationDesc& a);
std::vector<uint8_t> EncodeAnimTransitions(const AnimationDesc& a);
std::vector<uint8_t> EncodeAnimEvents(const AnimationDesc& a);

// The four chunks of an animation unit, in a unit's resource list.
ModelUnitResources AnimationResources(const AnimationDesc& a);

// What an animation cannot hold: tracks other than one per node, keys out of time order, more
// keys than the key data size can count, events on nodes that do not exist, more transitions
// than 65,535. Empty when it can be written.
std::string CheckAnimation(const AnimationDesc& a, int characterNodes);
// What a character cannot hold (node and weight limits, tree links, LOD order). Empty when fine.
std::string CheckCharacter(const CharacterDesc& c);

}  // namespace tools
