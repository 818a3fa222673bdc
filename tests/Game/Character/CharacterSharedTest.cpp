// The helpers characters share: footsteps by the material underfoot, the hit reaction by strength,
// the aiming point and the team.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {
namespace charactersharedtest_cpp {

using collidetest::CollideTest;

constexpr DatabaseID kRowsDb = 0x32;
// Texture ids of the test: a quiet floor, a damaging floor, one whose texture is still loading.
constexpr uint32_t kQuietTex = 0x00400001, kHotTex = 0x00400002, kPendingTex = 0x00400003;
constexpr uint32_t kNoMaterialTex = 0x00400004;
// Sound ids.
constexpr uint32_t kStepA = 0x00500001, kStepB = 0x00500002, kLand = 0x00500003, kHotStep = 0x00500004;

// The texture database of the test: textures by id, each with its material row.
class FakeTextures : public TextureDataBase {
public:
    FakeTextures() : TextureDataBase(TextureDataBase::kDefaultMemoryLimit) {}
    Texture* GetTextureFromId(DataUnitID id) override {
        auto it = textures.find(static_cast<uint32_t>(id));
        if (it == textures.end()) return nullptr;
        it->second->AddReference();
        return it->second.get();
    }
    Texture* Add(uint32_t id, int materialRow, bool ready) {
        auto t = std::make_unique<Texture>(DataUnitID(id));
        t->SetClassTemplate(materialRow);
        if (ready) t->DataUnit::Validate();
        Texture* raw = t.get();
        textures[id] = std::move(t);
        return raw;
    }
    std::map<uint32_t, std::unique_ptr<Texture>> textures;
};

// The sound database of the test: records what is played and keeps each voice's volume.
class FakeSounds : public SoundDataBase {
public:
    struct Played {
        uint32_t sound;
        VECTOR3D at;
    };
    int Play(DataUnitID id, const VECTOR3D& position, unsigned int, float) override {
        played.push_back({static_cast<uint32_t>(id), position});
        volumes[static_cast<int>(played.size())] = baseVolume;
        return static_cast<int>(played.size());
    }
    float PSound_GetVolume(int handle) override { return volumes[handle]; }
    int PSound_SetVolume(int handle, float volume) override {
        volumes[handle] = volume;
        return 0;
    }
    float baseVolume = 0.8f;
    std::vector<Played> played;
    std::map<int, float> volumes;
};

// A damageable character with a team and an aiming point of its own.
class TeamMember : public DamageableQFLObject {
public:
    TeamMember(Object* o, int team) : DamageableQFLObject(o), m_iTeam(team) {}
    int GetTeamTemplate() const override { return m_iTeam; }
    VECTOR3D GetTargetPosition() const override { return VECTOR3D(1, 2, 3); }

private:
    int m_iTeam;
};

// One template row: its class and a block of plain values followed by the elements of its lists,
// each list given as (parameter index, elements).
struct RowContent {
    unsigned int classId;
    int objectType;
    std::vector<int> values;
    std::vector<std::pair<int, std::vector<int>>> lists;
};

int AsInt(float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

class CharacterSharedTest : public CollideTest {
protected:
    // Rows of the test database.
    enum {
        kSoundInfo,   // "InvestigateSound"
        kSteps,       // "Footsteps" with Player 1 lists
        kHotSteps,    // "Footsteps" of the damaging floor
        kQuiet,       // "Standard Material" of the quiet floor
        kHot,         // a material that does damage
        kReactLight,  // hit reactions, thresholds 1, 3, 5
        kReactMid,
        kReactHeavy,
        kSpecial,    // a special hit reaction of type kSpecialType
        kCharacter,  // holds the hit-reaction lists
        kPlayerRow,  // "Player"
        kNpcRow,     // "NPC"
        kTeamRow,    // "Team"
        kRowCount
    };
    static constexpr int kSpecialType = kTeamRow;  // any template index serves as a type

    void SetUp() override {
        CollideTest::SetUp();
        savedTextures = g_pTexturedb;
        savedSounds = g_pSounddb;
        g_pTexturedb = &textures;
        g_pSounddb = &sounds;
        first = g_Templatedb.AddObjectTemplates(kRowCount, kRowsDb);
        ASSERT_GE(first, 0);
        const auto at = [this](int r) { return first + r; };
        // Footsteps: list k = category * 5 + strength; Player 1 light has two sounds, land one.
        std::vector<int> steps(21, 0);
        steps[FootstepsDef::SoundInformation] = at(kSoundInfo);
        std::vector<int> hot(21, 0);
        hot[FootstepsDef::SoundInformation] = at(kSoundInfo);
        std::vector<int> material(23, 0);
        material[MaterialDef::Footsteps] = at(kSteps);
        std::vector<int> hotMaterial(23, 0);
        hotMaterial[MaterialDef::Footsteps] = at(kHotSteps);
        hotMaterial[MaterialDef::DamagePerSec] = AsInt(5.0f);
        const auto reaction = [](float threshold) { return std::vector<int>{-1, AsInt(threshold)}; };
        std::vector<int> special{kSpecialType, AsInt(100.0f)};
        std::vector<int> character(34, 0);
        const std::vector<RowContent> rows = {
            {InvestigateSoundDef::kClassId, 4, {AsInt(10.0f), 0}, {}},
            {kFootstepsClass,
             1,
             steps,
             {{0, {int(kStepA), int(kStepB)}},
              {3, {int(kLand)}},
              {4, {int(kStepA)}},
              {10, {int(kStepB)}},
              {14, {int(kLand)}}}},
            {kFootstepsClass, 1, hot, {{0, {int(kHotStep)}}}},
            {StandardMaterialDef::kClassId, 1, material, {}},
            {StandardMaterialDef::kClassId, 1, hotMaterial, {}},
            {0x10114, 16, reaction(1.0f), {}},
            {0x10114, 16, reaction(3.0f), {}},
            {0x10114, 16, reaction(5.0f), {}},
            {0x10114, 16, special, {}},
            {NPCDef::kClassId,
             3,
             character,
             {{12, {at(kReactLight), at(kReactMid), at(kReactHeavy)}}, {33, {at(kSpecial)}}}},
            {kPlayerClass, 3, {}, {}},
            {Npc::kClassId, 3, {}, {}},
            {0x10150, 4, {}, {}},
        };
        for (int r = 0; r < kRowCount; ++r) Fill(at(r), rows[static_cast<size_t>(r)]);

        textures.Add(kQuietTex, at(kQuiet), true);
        textures.Add(kHotTex, at(kHot), true);
        textures.Add(kPendingTex, at(kQuiet), false);
        textures.Add(kNoMaterialTex, -1, true);
        // The floor's elements all draw with the quiet texture.
        MaterialTable& land = g_Land.GetLandMaterials();
        land.Allocate(1);
        land.SetTexture(0, kQuietTex);
        Layer* floor = g_Land.GetLayer(0);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) floor->Elem(x, z)->m_wTexture = 0;
        Npc::s_daNoiseList.Clear();
    }
    void TearDown() override {
        Npc::s_daNoiseList.Clear();
        g_Land.GetLandMaterials().Free();
        for (auto& q : members) q->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        g_pTexturedb = savedTextures;
        g_pSounddb = savedSounds;
        CollideTest::TearDown();
        members.clear();
        g_Templatedb.RemoveDatabase(kRowsDb);
    }

    void Fill(int row, const RowContent& content) {
        ObjectTemplate* t = g_Templatedb(row);
        t->SetClass(content.classId, content.objectType);
        t->SetFlagBits(ObjectTemplate::kResolved);
        int total = static_cast<int>(content.values.size());
        for (const auto& l : content.lists) total = std::max(total, l.first + 1);
        int elements = 0;
        for (const auto& l : content.lists) elements += static_cast<int>(l.second.size());
        ASSERT_EQ(t->GetParams().AddTemplateParams(total + elements), 0);
        int* v = t->GetParams().GetBlock()->GetDataPointer();
        for (int i = 0; i < total + elements; ++i) v[i] = 0;
        for (size_t i = 0; i < content.values.size(); ++i) v[i] = content.values[i];
        int next = total;
        for (const auto& [index, list] : content.lists) {
            v[index] = next | (static_cast<int>(list.size()) << 16);
            for (int e : list) v[next++] = e;
        }
    }

    // An object of one of the test rows standing on the floor.
    Object* Make(int row, const VECTOR3D& at) {
        Object* o = Place(nullptr, at, collidetest::kDoorRow);
        o->SetTemplateIndex(static_cast<unsigned short>(first + row));
        o->GetParams().SetBlock(g_Templatedb(first + row)->GetParams().GetBlock());
        return o;
    }
    Object* Member(int row, int team, const VECTOR3D& at = VECTOR3D(5000, 0, 5000)) {
        Object* o = Make(row, at);
        members.push_back(std::make_unique<TeamMember>(o, team));
        o->SetQFLObject(members.back().get());
        return o;
    }

    FakeTextures textures;
    FakeSounds sounds;
    TextureDataBase* savedTextures = nullptr;
    SoundDataBase* savedSounds = nullptr;
    int first = -1;
    std::vector<std::unique_ptr<TeamMember>> members;
};

TEST_F(CharacterSharedTest, FootstepsOnTheLandscapeByMaterialCategoryAndStrength) {
    Object* hero = Member(kPlayerRow, first + kTeamRow);
    std::map<uint32_t, int> references;
    for (auto& [id, t] : textures.textures) references[id] = t->GetReferenceCount();
    RandomizedDUList memory;
    // A one-sound list plays it every time, at the walker, and NPCs hear it with the walker's team.
    for (int i = 0; i < 3; ++i)
        PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLand, 1.0f, &memory);
    ASSERT_EQ(sounds.played.size(), 3u);
    for (const auto& p : sounds.played) {
        EXPECT_EQ(p.sound, kLand);
        EXPECT_EQ(p.at, hero->GetPosition());
    }
    ASSERT_EQ(Npc::s_daNoiseList.Count(), 3);
    EXPECT_EQ(Npc::s_daNoiseList[0].team, first + kTeamRow);
    EXPECT_EQ(Npc::s_daNoiseList[0].soundTemplate, first + kSoundInfo);
    EXPECT_EQ(Npc::s_daNoiseList[0].position, hero->GetPosition());
    EXPECT_EQ(Npc::s_daNoiseList[0].time, 2.0f);
    EXPECT_EQ(memory.count, 1);
    EXPECT_EQ(memory.last, 0);

    // A NoDetect step sounds but adds no noise; the volume factor scales the voice, at most 1.
    sounds.played.clear();
    Npc::s_daNoiseList.Clear();
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundNoDetect, 0.5f, nullptr);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].sound, kStepA);
    EXPECT_FLOAT_EQ(sounds.volumes[1], 0.4f);
    EXPECT_EQ(Npc::s_daNoiseList.Count(), 0);
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLight, 2.0f, nullptr);
    EXPECT_FLOAT_EQ(sounds.volumes[2], 1.0f);

    // Lists without sounds (Player 2, heavy) and a texture still loading play nothing.
    sounds.played.clear();
    PlayFootStepSound(hero, nullptr, eFootStepPlayer2, eFootSoundLight, 1.0f, nullptr);
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundHeavy, 1.0f, nullptr);
    g_Land.GetLandMaterials().SetTexture(0, kPendingTex);
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLand, 1.0f, nullptr);
    g_Land.GetLandMaterials().SetTexture(0, kNoMaterialTex);
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLand, 1.0f, nullptr);
    EXPECT_TRUE(sounds.played.empty());
    // Off the landscape there is no ground texture.
    g_Land.GetLandMaterials().SetTexture(0, kQuietTex);
    hero->SetLayerIndex(-1);
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLand, 1.0f, nullptr);
    EXPECT_TRUE(sounds.played.empty());
    // The textures' references are all given back.
    for (auto& [id, t] : textures.textures) EXPECT_EQ(t->GetReferenceCount(), references[id]) << id;
}

TEST_F(CharacterSharedTest, TwoSoundsNeverRepeatWhileTheListIsRemembered) {
    Object* hero = Member(kPlayerRow, -1);
    RandomizedDUList memory;
    std::srand(7);
    int a = 0;
    for (int i = 0; i < 400; ++i)
        PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLight, 1.0f, &memory);
    ASSERT_EQ(sounds.played.size(), 400u);
    for (size_t i = 0; i < sounds.played.size(); ++i) {
        if (sounds.played[i].sound == kStepA) ++a;
        if (i > 0) {
            EXPECT_NE(sounds.played[i].sound, sounds.played[i - 1].sound) << i;
        }
    }
    EXPECT_EQ(a, 200);
    // Another list starts afresh: its first pick may be anything, and the count follows the list.
    PlayFootStepSound(hero, nullptr, eFootStepPlayer1, eFootSoundLand, 1.0f, &memory);
    EXPECT_EQ(memory.count, 1);
    EXPECT_EQ(memory.last, 0);
}

TEST_F(CharacterSharedTest, FootstepsOnAWalkedObjectTakeItsPolygonsMaterial) {
    Object* hero = Member(kPlayerRow, -1);
    StaticModel* platform = Block(500.0f);
    platform->AllocateMaterials(2);
    platform->GetMaterials().SetTexture(0, kHotTex);
    platform->GetMaterials().SetTexture(1, kQuietTex);
    ASSERT_EQ(platform->AllocatePolygons(2, false), 0);
    platform->SetNumPolygons(2);
    platform->GetPolygons()[0].m_wMaterial = 0;
    platform->GetPolygons()[1].m_wMaterial = 1;
    Object* ride = Place(platform, VECTOR3D(9000, 0, 9000));
    const int references = platform->GetReferenceCount();
    ModelWalking walk(hero, 0.7f, 0.4f);
    walk.m_WalkedObject = ride;

    struct Case {
        int polygon;
        EFootSoundStrength strength;
        uint32_t expected;  // 0: nothing plays
    };
    // Polygon 0 is the damaging material; without a polygon the first quiet slot with sounds
    // for the step wins (slot 1); the damaging floor's own list names only light steps, so a
    // step no quiet slot has sounds for falls back to slot 0, which has none either.
    const Case cases[] = {
        {0, eFootSoundLight, kHotStep}, {1, eFootSoundLand, kLand}, {-1, eFootSoundLand, kLand},
        {-1, eFootSoundHeavy, 0},       {5, eFootSoundLand, 0},
    };
    for (const Case& c : cases) {
        sounds.played.clear();
        walk.GetModelWalkingArgs()->m_iPolygon = c.polygon;
        PlayFootStepSound(hero, &walk, eFootStepPlayer1, c.strength, 1.0f, nullptr);
        if (c.expected == 0) {
            EXPECT_TRUE(sounds.played.empty()) << c.polygon;
        } else {
            ASSERT_EQ(sounds.played.size(), 1u) << c.polygon;
            EXPECT_EQ(sounds.played[0].sound, c.expected) << c.polygon;
        }
    }
    // A walk that has left the object falls back to the landscape.
    walk.m_WalkedObject = nullptr;
    sounds.played.clear();
    PlayFootStepSound(hero, &walk, eFootStepPlayer1, eFootSoundLand, 1.0f, nullptr);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(platform->GetReferenceCount(), references);
}

TEST_F(CharacterSharedTest, HitReactionsByStrengthAndSpecialType) {
    Object* npc = Make(kCharacter, VECTOR3D(3000, 0, 3000));
    const int light = first + kReactLight, mid = first + kReactMid, heavy = first + kReactHeavy;
    struct Case {
        float strength;
        bool nextStronger;
        int expected;
    };
    const Case cases[] = {
        {3.0f, false, mid},   {3.0f, true, heavy}, {0.5f, false, -1},    {0.5f, true, -1},
        {9.0f, false, heavy}, {9.0f, true, heavy}, {1.0f, false, light}, {2.9f, true, mid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectHitReactionTemplate(npc, 12, c.strength, 1, -1, -1, c.nextStronger), c.expected)
            << c.strength << " " << c.nextStronger;
    // The special list's match wins over the strength; an unknown type falls back to strength.
    EXPECT_EQ(SelectHitReactionTemplate(npc, 12, 0.5f, 1, 33, kSpecialType, false), first + kSpecial);
    EXPECT_EQ(SelectHitReactionTemplate(npc, 12, 3.0f, 1, 33, 999, false), mid);
    // No character, an empty list.
    EXPECT_EQ(SelectHitReactionTemplate(nullptr, 12, 3.0f, 1, -1, -1, false), -1);
    EXPECT_EQ(SelectHitReactionTemplate(npc, 20, 3.0f, 1, -1, -1, false), -1);
}

TEST_F(CharacterSharedTest, AimingPointsAndTeams) {
    Object* shooter = Make(kNpcRow, VECTOR3D(4000, 0, 4000));
    const float height = shooter->GetWorldSpaceBoundingBox().edge[1].y;
    // Facing along -z: 15000 units ahead, raised by the box's height.
    VECTOR3D p = GetAimedTargetPos(shooter, nullptr, shooter, -1.0f);
    EXPECT_FLOAT_EQ(p.x, 4000.0f);
    EXPECT_FLOAT_EQ(p.y, height);
    EXPECT_FLOAT_EQ(p.z, 4000.0f - 15000.0f);
    p = GetAimedTargetPos(shooter, nullptr, shooter, 100.0f);
    EXPECT_FLOAT_EQ(p.z, 3900.0f);
    // A damageable target gives its own aiming point, any other its position.
    Object* npc = Member(kNpcRow, first + kTeamRow, VECTOR3D(6000, 0, 6000));
    EXPECT_EQ(GetAimedTargetPos(shooter, npc, shooter, -1.0f), VECTOR3D(1, 2, 3));
    Object* door = Make(kQuiet, VECTOR3D(7000, 0, 7000));
    EXPECT_EQ(GetAimedTargetPos(shooter, door, nullptr, -1.0f), door->GetPosition());

    // Teams: the player's and an NPC's come from their game objects; a damageable door has none.
    Object* hero = Member(kPlayerRow, 42);
    EXPECT_EQ(GetTeam(hero), 42);
    EXPECT_EQ(GetTeam(npc), first + kTeamRow);
    Object* crate = Member(kQuiet, 7);
    EXPECT_EQ(GetTeam(crate), -1);
    EXPECT_EQ(GetTeam(door), -1);
    EXPECT_EQ(GetTeam(shooter), -1) << "an NPC without its game object";
    EXPECT_EQ(GetTeam(nullptr), -1);
}

// The hero's footstep events: each of the five strengths from an animation event plays through
// the ground's material, NoDetect without a noise; a message not raised by an animation is
// ignored.
TEST_F(CharacterSharedTest, TheHerosFootstepEventsPlayByStrength) {
    Object* o = Make(kPlayerRow, VECTOR3D(5000, 0, 5000));
    auto hero = std::make_unique<Player>(o);
    o->SetQFLObject(hero.get());
    Npc::s_daNoiseList.Clear();
    struct {
        GameMessage header{203, nullptr};
        int32_t node = 0;
        uint32_t animation = 0;
    } step;
    auto send = [&](unsigned int number, unsigned int word) {
        step.header.SetMsgValue(number);
        step.header.SetWord(word);
        g_Message.Message(nullptr, o, &step.header, sizeof step, 7);
    };
    send(203, 0);
    EXPECT_TRUE(sounds.played.empty());
    send(203, 1);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].sound, kLand);
    EXPECT_EQ(Npc::s_daNoiseList.Count(), 1);
    send(204, 1);
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[1].sound, kStepA);
    EXPECT_EQ(Npc::s_daNoiseList.Count(), 1);
    send(201, 1);  // the heavy list has no sounds
    EXPECT_EQ(sounds.played.size(), 2u);
    send(200, 1);
    EXPECT_EQ(sounds.played.size(), 3u);
    o->SetQFLObject(NullQFLObject::Get());
}

// An NPC's footstep events play the list of its footstep set (Light NPC unless its template says
// otherwise) and NPCs hear the step with the walker's team, all but NoDetect.
TEST_F(CharacterSharedTest, AnNpcsFootstepEventsPlayItsSetAndOtherNpcsHearThem) {
    Object* o = Make(kNpcRow, VECTOR3D(5000, 0, 5000));
    auto npc = std::make_unique<Npc>(o);
    o->SetQFLObject(npc.get());
    Npc::s_daNoiseList.Clear();
    GameMessage step(Npc::kMsgFootStepLight, nullptr);
    Param_Message pm{o, &step, sizeof step};
    EXPECT_EQ(npc->ReceiveMessage(&pm), 0);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].sound, kStepB);
    ASSERT_EQ(Npc::s_daNoiseList.Count(), 1);
    EXPECT_EQ(Npc::s_daNoiseList[0].team, npc->GetTeamTemplate());
    EXPECT_EQ(Npc::s_daNoiseList[0].soundTemplate, first + kSoundInfo);
    step.SetMsgValue(Npc::kMsgFootStepNoDetect);
    npc->ReceiveMessage(&pm);
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[1].sound, kLand);
    EXPECT_EQ(Npc::s_daNoiseList.Count(), 1) << "a NoDetect step is not heard";
    step.SetMsgValue(Npc::kMsgFootStepLight + 1);  // the heavy list has no sounds
    npc->ReceiveMessage(&pm);
    EXPECT_EQ(sounds.played.size(), 2u);
    o->SetQFLObject(NullQFLObject::Get());
}

}  // namespace charactersharedtest_cpp
}  // namespace
