// Fixtures of the animation tests: characters and animations written by the content tool's
// encoders into a database of the test's own and loaded through the real loader.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "tools/lib/AnimWriter.h"
#include "tools/lib/ModelWriter.h"

namespace animtest {

constexpr DatabaseID kDb = 0x23;
constexpr uint32_t Id(uint16_t unit) { return (static_cast<uint32_t>(kDb) << 16) | unit; }

// How many messages since the last look contain `part` (empties the sink).
inline int CountErrors(const std::string& part) {
    int n = 0;
    for (const std::string& m : ErrorSink::Take())
        if (m.find(part) != std::string::npos) ++n;
    return n;
}

// A chain-and-branch skeleton of n nodes: node i's parent is (i - 1) / 2, one vertex per node
// weighted to it, three levels of detail over the same vertices split in thirds.
inline tools::CharacterDesc Skeleton(int n, uint32_t defaultAnimation = 0) {
    tools::CharacterDesc c;
    c.sphere = {0, 1, 0, 2};
    c.box = {-1, 0, -1, 2, 0, 0, 0, 2, 0, 0, 0, 2};
    c.vertexCount = n;
    c.nodes.resize(static_cast<size_t>(n));
    std::vector<int> lastChild(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i) {
        const int p = (i - 1) / 2;
        if (lastChild[static_cast<size_t>(p)] == 0)
            c.nodes[static_cast<size_t>(p)].firstChild = i;
        else
            c.nodes[static_cast<size_t>(lastChild[static_cast<size_t>(p)])].nextSibling = i;
        lastChild[static_cast<size_t>(p)] = i;
    }
    c.lods.resize(1);
    c.lods[0].meshes.push_back({0, 0, 0, n, 0, 1});
    for (int i = 0; i < n; ++i) c.nodes[static_cast<size_t>(i)].envelopes = {{{i, 1.0f}}};
    if (defaultAnimation) c.animations.push_back(defaultAnimation);
    c.spheres.push_back({0, 0, {0, 0, 0}, 0.5f, 0});
    return c;
}

inline tools::ModelUnitResources CharacterUnit(const tools::CharacterDesc& c,
                                               const std::string& name = "hero") {
    tools::ModelUnitResources r;
    tools::ModelHeaderRecord h;
    h.name = name;
    h.kind = 1;
    r.resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    std::vector<tools::Vec3> positions;
    for (int i = 0; i < c.vertexCount; ++i) positions.push_back({0.0f, 0.1f * static_cast<float>(i), 0.0f});
    r.resources.emplace_back(tools::kModelVerticesType, tools::EncodeModelVertices(positions, {}));
    tools::ModelPolygonRecord p;
    p.v = {0, static_cast<uint16_t>(c.vertexCount > 1 ? 1 : 0),
           static_cast<uint16_t>(c.vertexCount > 2 ? 2 : 0), 0};
    r.resources.emplace_back(tools::kModelPolygonsType, tools::EncodeModelPolygons({p}, 0));
    r.resources.emplace_back(tools::kModelCharacterType, tools::EncodeCharacter(c));
    return r;
}

// A rotation of `angle` radians about y.
inline std::array<float, 4> RotY(float angle) {
    return {0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f)};
}

// An animation of n nodes: every node turns about y by `turn` x (node + 1) over the length,
// keys every `step` seconds; the root's keys carry a translation moving `travel` level units
// along z over the length (and the constant translation (0, 0.1, 0) elsewhere).
inline tools::AnimationDesc Motion(int n, float length, float step, float turn, float travel,
                                   bool loop = true, const std::string& name = "motion") {
    tools::AnimationDesc a;
    a.name = name;
    a.length = length;
    a.flags = loop ? 0u : 1u;
    for (int i = 0; i < n; ++i) {
        tools::AnimTrackDesc t;
        t.translated = i == 0;
        t.constant = {0.0f, 0.1f, 0.0f};
        const int keys = static_cast<int>(std::lround(length / step));
        for (int k = 0; k < keys; ++k) {
            const float time = static_cast<float>(k) * step;
            tools::AnimKeyDesc key;
            key.time = time;
            key.rotation = RotY(turn * static_cast<float>(i + 1) * time / length);
            key.translation = {0.0f, 0.0f, travel * time / length};
            t.keys.push_back(key);
        }
        a.tracks.push_back(t);
    }
    return a;
}

constexpr float kBentChainBone = 0.1f * 2048.0f;

// A rotation of `angle` radians about z.
inline std::array<float, 4> RotZ(float angle) {
    return {0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)};
}

class AnimFixture : public datatest::LoaderFixture {
protected:
    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
        Character::Install();
        AnimClock::Inject(0.0f, 1.0f / 30.0f);
    }
    void TearDown() override {
        for (Actor* a : m_Actors) Actor::Destroy(a);
        m_Actors.clear();
        m_Objects.clear();
        g_Animdb.FlushAll(true, 0);
        g_Modeldb.FlushAll(true, 0);
        AnimClock::Restore();
        datatest::LoaderFixture::TearDown();
    }

    // Nodes 0 to 4 in one chain, each with a channel except node 4 when `lastWithoutChannel`;
    // the pose bends every joint by 0.3 radians about z; each bone is kBentChainBone long.
    void WriteBentChain(bool lastWithoutChannel = false) {
        tools::CharacterDesc c;
        c.sphere = {0, 1, 0, 2};
        c.box = {-1, 0, -1, 2, 0, 0, 0, 2, 0, 0, 0, 2};
        c.vertexCount = 5;
        c.nodes.resize(5);
        for (int i = 0; i < 5; ++i) {
            if (i < 4) c.nodes[static_cast<size_t>(i)].firstChild = i + 1;
            c.nodes[static_cast<size_t>(i)].envelopes = {{{i, 1.0f}}};
            if (i < 4 || !lastWithoutChannel) c.channels.push_back({i, {}});
        }
        c.lods.resize(1);
        c.lods[0].meshes.push_back({0, 0, 0, 5, 0, 1});
        c.animations.push_back(Id(1));
        c.spheres.push_back({0, 0, {0, 0, 0}, 0.5f, 0});
        tools::AnimationDesc a;
        a.name = "bent";
        for (int i = 0; i < 5; ++i) {
            tools::AnimTrackDesc t;
            t.constant = {0.0f, i == 0 ? 0.0f : 0.1f, 0.0f};
            tools::AnimKeyDesc key;
            key.rotation = RotZ(i == 0 ? 0.0f : 0.3f);
            t.keys.push_back(key);
            a.tracks.push_back(t);
        }
        Write({{1, CharacterUnit(c)}}, {{1, a}});
        if (Animation* anim = LoadAnimation(1)) anim->Release();
    }
    // A node's position in the object's space, and a target frame at a point.
    static VECTOR3D Pos(Actor* a, int node) { return a->GetNodeRecord(node).frame.position; }
    static SimpleFrame At(const VECTOR3D& p) {
        SimpleFrame f;
        f.position = p;
        return f;
    }

    // Writes the units and loads the database.
    void Write(const std::map<uint16_t, tools::ModelUnitResources>& models,
               const std::map<uint16_t, tools::AnimationDesc>& animations,
               const std::string& name = "Anims") {
        tools::DatabaseWriter db(HostBase(name), kDb);
        for (const auto& [unit, res] : models)
            for (const auto& [type, bytes] : res.resources) db.AddResource(eDataTypeModel, unit, type, bytes);
        for (const auto& [unit, a] : animations)
            for (const auto& [type, bytes] : tools::AnimationResources(a).resources)
                db.AddResource(eDataTypeAnimation, unit, type, bytes);
        ASSERT_TRUE(db.Write());
        ASSERT_EQ(AddAndLoad(name), 0);
    }

    template <class U>
    static U* Loaded(U* u) {
        if (u) {
            EXPECT_TRUE(datatest::SpinUntil([u] { return !u->IsPending(); }));
        }
        return u;
    }
    Character* LoadCharacter(uint16_t unit) {
        Model* m = Loaded(g_Modeldb.GetModelFromId(Id(unit)));
        return m && m->Type() == eGeometryCharacter ? static_cast<Character*>(m) : nullptr;
    }
    Animation* LoadAnimation(uint16_t unit) { return Loaded(g_Animdb.GetAnimFromId(Id(unit))); }

    // An actor on a new visible object whose model is the given character unit.
    Actor* MakeActor(uint16_t characterUnit) {
        m_Objects.emplace_back(new Object);
        Object* o = m_Objects.back().get();
        o->SetModelID(Id(characterUnit));
        o->SetFlags(1u);  // visible
        Actor* a = Actor::Create(o);
        m_Actors.push_back(a);
        Character* c = LoadCharacter(characterUnit);
        a->SetObject(o, c);
        if (c) c->Release();
        return a;
    }

    // Plays an animation on a node at once.
    static int Play(Actor* a, int node, uint16_t unit, float transition = 0.0f) {
        ActorSetChannel r;
        r.animation = Id(unit);
        r.flags = ActorSetChannel::kTransitionTime;
        r.transitionTime = transition;
        return a->SetChannel(node, &r);
    }

    std::vector<std::unique_ptr<Object>> m_Objects;
    std::vector<Actor*> m_Actors;
};

}  // namespace animtest
