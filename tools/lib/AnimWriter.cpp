#include "AnimWriter.h"

#include <cmath>
#include <cstring>
#include <map>

#include "DatabaseWriter.h"

namespace tools {

namespace {

ResourceBytes& F32(ResourceBytes& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return b.U32(bits);
}

ResourceBytes& I32(ResourceBytes& b, int32_t v) { return b.U32(static_cast<uint32_t>(v)); }

}  // namespace

std::vector<uint8_t> EncodeCharacter(const CharacterDesc& c) {
    ResourceBytes b;
    for (float f : c.sphere) F32(b, f);
    for (float f : c.box) F32(b, f);
    I32(b, static_cast<int32_t>(c.lods.size()));
    for (size_t i = 1; i < c.lods.size(); ++i) b.Text("lod" + std::to_string(i));
    I32(b, 0);  // no carried 36-byte records
    I32(b, c.vertexCount);
    I32(b, static_cast<int32_t>(c.nodes.size()));
    for (const CharacterNodeDesc& n : c.nodes) {
        for (float f : n.frame) F32(b, f);
        I32(b, n.value);
        I32(b, n.firstChild);
        I32(b, n.nextSibling);
        for (size_t l = 0; l < c.lods.size(); ++l) {
            const auto* env = l < n.envelopes.size() ? &n.envelopes[l] : nullptr;
            b.U16(static_cast<uint16_t>(env ? env->size() : 0));
            if (env)
                for (const auto& [v, w] : *env) {
                    I32(b, v);
                    F32(b, w);
                }
        }
    }
    for (const CharacterLODDesc& l : c.lods) {
        b.U16(static_cast<uint16_t>(l.meshes.size()));
        F32(b, l.switchDistance);
        for (const CharacterMeshDesc& m : l.meshes) {
            b.U32(m.a).U32(m.b);
            I32(b, m.firstVertex);
            I32(b, m.vertexCount);
            I32(b, m.firstPolygon);
            I32(b, m.polygonCount);
        }
    }
    b.U16(static_cast<uint16_t>(c.animations.size()));
    for (uint32_t a : c.animations) b.U32(a);
    b.U16(static_cast<uint16_t>(c.channels.size()));
    for (const CharacterChannelDesc& ch : c.channels) {
        I32(b, ch.node);
        b.U16(static_cast<uint16_t>(ch.parts.size()));
        for (uint16_t p : ch.parts) b.U16(p);
    }
    b.U16(static_cast<uint16_t>(c.spheres.size()));
    for (const CharacterSphereDesc& s : c.spheres) {
        b.U16(static_cast<uint16_t>(s.firstChild)).U16(static_cast<uint16_t>(s.nextSibling));
        for (float f : s.centre) F32(b, f);
        F32(b, s.radius);
        I32(b, s.node);
    }
    return b.Bytes();
}

std::vector<uint8_t> EncodeAnimHeader(const AnimationDesc& a) {
    ResourceBytes b;
    b.Text(a.name).Text("");
    b.U32(0).U32(0);
    b.Text("");
    b.U32(0);
    F32(b, a.length);
    b.U32(a.flags);
    I32(b, a.headerNodesOverride >= 0 ? a.headerNodesOverride : static_cast<int32_t>(a.tracks.size()));
    b.U32(0);
    F32(b, a.defaultTransition);
    b.U32(0);
    F32(b, a.speed);
    b.U32(0);
    return b.Bytes();
}

std::vector<uint8_t> EncodeAnimFrames(const AnimationDesc& a) {
    ResourceBytes b;
    I32(b, static_cast<int32_t>(a.tracks.size()));
    uint32_t offset = 0;
    for (const AnimTrackDesc& t : a.tracks) {
        b.U32(offset).U32(static_cast<uint32_t>(t.keys.size())).U32(t.translated ? 0x80000000u : 0u);
        for (float f : t.constant) F32(b, f);
        offset += static_cast<uint32_t>(t.keys.size()) * (t.translated ? 32u : 20u);
    }
    b.U32(offset);
    for (const AnimTrackDesc& t : a.tracks)
        for (const AnimKeyDesc& k : t.keys) {
            F32(b, k.time);
            for (float f : k.rotation) F32(b, f);
            if (t.translated)
                for (float f : k.translation) F32(b, f);
        }
    return b.Bytes();
}

std::vector<uint8_t> EncodeAnimTransitions(const AnimationDesc& a) {
    ResourceBytes b;
    b.U16(static_cast<uint16_t>(a.transitions.size()));
    for (const auto& [target, time] : a.transitions) {
        b.U32(target);
        F32(b, time);
    }
    return b.Bytes();
}

std::vector<uint8_t> EncodeAnimEvents(const AnimationDesc& a) {
    ResourceBytes b;
    b.U32(static_cast<uint32_t>(a.events.size()));
    for (const AnimEventDesc& e : a.events) {
        b.U32(e.type);
        F32(b, e.time);
        I32(b, e.node);
        b.U32(e.value);
    }
    b.U32(static_cast<uint32_t>(a.sounds.size()));
    for (uint32_t s : a.sounds) b.U32(s);
    return b.Bytes();
}

ModelUnitResources AnimationResources(const AnimationDesc& a) {
    ModelUnitResources r;
    r.resources.emplace_back(kAnimHeaderType, EncodeAnimHeader(a));
    r.resources.emplace_back(kAnimFramesType, EncodeAnimFrames(a));
    if (!a.transitions.empty()) r.resources.emplace_back(kAnimTransitionsType, EncodeAnimTransitions(a));
    if (!a.events.empty() || !a.sounds.empty())
        r.resources.emplace_back(kAnimEventsType, EncodeAnimEvents(a));
    return r;
}

std::string CheckAnimation(const AnimationDesc& a, int characterNodes) {
    if (a.tracks.empty()) return "an animation without tracks";
    if (characterNodes > 0 && static_cast<int>(a.tracks.size()) != characterNodes)
        return "the animation has " + std::to_string(a.tracks.size()) + " tracks for a character of " +
               std::to_string(characterNodes) + " nodes";
    if (!(a.length > 0.0f)) return "an animation's length must be above 0";
    uint64_t bytes = 0;
    for (size_t n = 0; n < a.tracks.size(); ++n) {
        const AnimTrackDesc& t = a.tracks[n];
        for (size_t k = 1; k < t.keys.size(); ++k)
            if (!(t.keys[k].time > t.keys[k - 1].time))
                return "node " + std::to_string(n) + " has keys out of time order or at one time";
        bytes += t.keys.size() * (t.translated ? 32u : 20u);
    }
    if (bytes > 0xFFFFFFFFu) return "more key data than 4 GiB";
    if (a.transitions.size() > 0xFFFF) return "more than 65535 transitions";
    for (const AnimEventDesc& e : a.events) {
        if (e.type > 1) return "an event of an unknown type";
        if (e.node < 0 || e.node >= static_cast<int>(a.tracks.size()))
            return "an event on a node that does not exist";
    }
    if (a.name.size() > 0xFFFF) return "the name is longer than 65535 bytes";
    return "";
}

std::string CheckCharacter(const CharacterDesc& c) {
    const int nodes = static_cast<int>(c.nodes.size());
    if (nodes < 1) return "a character without nodes";
    if (nodes > kMaxCharacterNodes) return "more than 256 nodes (weights name their node in one byte)";
    if (c.lods.empty()) return "a character without levels of detail";
    if (c.vertexCount > 0x10000) return "more than 65536 vertices";
    if (c.channels.size() > 0xFFFF || c.spheres.size() > 0xFFFF || c.animations.size() > 0xFFFF)
        return "more than 65535 channels, spheres or animations";
    std::vector<int> named(static_cast<size_t>(nodes), 0);
    for (const CharacterNodeDesc& n : c.nodes)
        for (int link : {n.firstChild, n.nextSibling}) {
            if (link < 0 || link >= nodes) return "a node link beyond the nodes";
            if (link != 0 && named[static_cast<size_t>(link)]++) return "a node named twice in the tree";
        }
    std::map<int, int> perVertex;
    for (size_t l = 0; l < c.lods.size(); ++l) {
        if (c.lods[l].meshes.size() > 0xFFFF) return "more than 65535 meshes in a level";
        if (l > 0 && !(c.lods[l].switchDistance > c.lods[l - 1].switchDistance))
            return "level " + std::to_string(l) + "'s switch distance is not above the one before";
        const int first = c.lods[l].meshes.empty() ? 0 : c.lods[l].meshes[0].firstVertex;
        for (const CharacterNodeDesc& n : c.nodes) {
            if (l >= n.envelopes.size()) continue;
            if (n.envelopes[l].size() > 0xFFFF) return "more than 65535 weights of one node in a level";
            for (const auto& [v, w] : n.envelopes[l]) {
                if (v < 0 || v + first >= c.vertexCount) return "a weight on a vertex beyond the level's";
                if (++perVertex[v + first] > kMaxWeightsPerVertex)
                    return "vertex " + std::to_string(v + first) + " is weighted to more than 4 nodes";
                if (!(w >= 0.0f && w <= 1.0f)) return "a weight outside 0 to 1";
            }
        }
    }
    for (const CharacterChannelDesc& ch : c.channels) {
        if (ch.node < 0 || ch.node >= nodes) return "a channel on a node that does not exist";
        if (!ch.parts.empty() && ch.parts.size() != c.lods.size())
            return "a channel's parts differ from the LODs";
    }
    for (const CharacterSphereDesc& s : c.spheres)
        if (s.node < 0 || s.node >= nodes) return "a sphere on a node that does not exist";
    return "";
}

}  // namespace tools
