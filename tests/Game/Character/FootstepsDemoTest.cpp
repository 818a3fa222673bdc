// Footsteps by the ground underfoot, from the demo disc the build writes: its ground textures name
// their materials, the materials their "Footsteps" templates, and those the sounds of each kind of
// step; the hero's walk, run and landing ask for a light, a heavy and a landing step, the figures'
// walks and runs for an NPC's step.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Animation.h"
#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/Npc/Npc.h"

namespace {
namespace footstepsdemotest_cpp {

constexpr uint32_t TextureId(uint16_t unit) { return (16u << 16) | unit; }
constexpr uint32_t HeroId(uint16_t unit) { return (19u << 16) | unit; }
constexpr uint32_t SoundId(uint16_t unit) { return (24u << 16) | unit; }

// Records the sounds played instead of playing them.
class PlayedSounds : public SoundDataBase {
public:
    int Play(DataUnitID id, const VECTOR3D&, unsigned int, float) override {
        played.push_back(static_cast<uint32_t>(id));
        return static_cast<int>(played.size());
    }
    std::vector<uint32_t> played;
};

class FootstepsDemoTest : public collidetest::CollideTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(collidetest::CollideTest::SetUp());
        // The disc's templates are of the game's classes.
        g_QFLHandler.Release();
        RegisterGameLibrary();
        g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
        // The templates first: the textures name their materials by template.
        ASSERT_NO_FATAL_FAILURE(disc.Open({"Demo", "TEXTURES", "HERO"}, "Demo.odu"));
        savedSounds = g_pSounddb;
        g_pSounddb = &sounds;
        Npc::s_daNoiseList.Clear();
        MaterialTable& land = g_Land.GetLandMaterials();
        land.Allocate(1);
        walker = Place(nullptr, VECTOR3D(5000, 0, 5000), collidetest::kEmptyRow);
        Layer* floor = g_Land.GetLayer(0);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) floor->Elem(x, z)->m_wTexture = 0;
    }
    void TearDown() override {
        for (Texture* t : textures) t->Release(0);
        textures.clear();
        Npc::s_daNoiseList.Clear();
        g_Land.GetLandMaterials().Free();
        g_pSounddb = savedSounds;
        disc.Close();
        // The disc's databases go; its templates stay with the template database until removed.
        g_Templatedb.RemoveDatabase(2);
        collidetest::CollideTest::TearDown();
        g_QFLHandler.Release();
    }
    // The ground under the walker draws with this texture of the disc, loaded.
    bool StandOn(uint16_t unit) {
        Texture* t = g_pTexturedb->GetTextureFromId(TextureId(unit));
        if (!t) return false;
        textures.push_back(t);
        if (!datatest::SpinUntil([t] { return (t->GetState() & 3) == 3; })) return false;
        g_Land.GetLandMaterials().SetTexture(0, TextureId(unit));
        return true;
    }

    enginetest::DemoDisc disc;
    PlayedSounds sounds;
    SoundDataBase* savedSounds = nullptr;
    Object* walker = nullptr;
    std::vector<Texture*> textures;
};

// The hero (Player 1) and the figures (Light NPC) step on both sounds of a ground, the armoured
// figures (Heavy NPC) on the harder one; the second hero's set has no sounds.
TEST_F(FootstepsDemoTest, EachGroundSoundsItsOwnStepsForEveryKindOfStep) {
    const std::set<uint32_t> grass = {SoundId(1), SoundId(2)}, stone = {SoundId(3), SoundId(4)};
    struct Ground {
        const char* name;
        uint16_t texture;
        std::set<uint32_t> steps;  // what a light or heavy step may play; empty: silence
        uint32_t landing;
        uint32_t heavy;  // the one sound of a Heavy NPC's step and landing
    };
    const Ground grounds[] = {
        {"grass", 6, grass, SoundId(1), SoundId(2)},
        {"rock", 7, stone, SoundId(3), SoundId(4)},
        {"sand", 8, grass, SoundId(1), SoundId(2)},
        {"the models' stone", 3, stone, SoundId(3), SoundId(4)},
        {"the platform's stone", 4, stone, SoundId(3), SoundId(4)},
        {"the ground's base texture, of no material", 9, {}, 0, 0},
    };
    for (const Ground& g : grounds) {
        SCOPED_TRACE(g.name);
        ASSERT_TRUE(StandOn(g.texture));
        for (EFootStepCategory set : {eFootStepPlayer1, eFootStepLightNPC, eFootStepHeavyNPC}) {
            const bool heavy = set == eFootStepHeavyNPC;
            const std::set<uint32_t> steps = heavy && g.heavy != 0 ? std::set<uint32_t>{g.heavy}
                                                                   : (heavy ? std::set<uint32_t>{} : g.steps);
            const uint32_t landing = heavy ? g.heavy : g.landing;
            for (EFootSoundStrength strength : {eFootSoundLight, eFootSoundHeavy}) {
                RandomizedDUList memory;
                std::set<uint32_t> heard;
                sounds.played.clear();
                for (int i = 0; i < 20; ++i) PlayFootStepSound(walker, nullptr, set, strength, 1.0f, &memory);
                heard.insert(sounds.played.begin(), sounds.played.end());
                EXPECT_EQ(heard, steps) << "set " << set << ", strength " << strength;
            }
            sounds.played.clear();
            PlayFootStepSound(walker, nullptr, set, eFootSoundLand, 1.0f, nullptr);
            if (landing != 0) {
                EXPECT_EQ(sounds.played, std::vector<uint32_t>{landing}) << "set " << set;
            } else {
                EXPECT_TRUE(sounds.played.empty()) << "set " << set;
            }
        }
    }
    // The second hero's set has no sounds in the demo: a character using it walks silently.
    ASSERT_TRUE(StandOn(6));
    sounds.played.clear();
    PlayFootStepSound(walker, nullptr, eFootStepPlayer2, eFootSoundLight, 1.0f, nullptr);
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(FootstepsDemoTest, TheHerosWalkRunAndLandingAskForFootstepsNotFixedSounds) {
    // Footstep messages: the hero's 200 light, 201 heavy, 203 landing; the figures' and the archer's
    // walks and runs 200, which is the step an NPC plays. Each at least once and nothing else.
    const std::map<uint16_t, uint32_t> wanted = {{2, 200},  {3, 201},  {7, 203}, {12, 200},
                                                 {13, 200}, {66, 200}, {67, 200}};
    // The characters first: their animations are read against their skeletons.
    for (const uint16_t unit : {1, 3, 4}) {
        Model* character = g_Modeldb.GetModelFromId(HeroId(unit));
        ASSERT_NE(character, nullptr) << unit;
        ASSERT_TRUE(datatest::SpinUntil([character] { return !character->IsPending(); }));
        character->Release(0);
    }
    for (const auto& [unit, message] : wanted) {
        SCOPED_TRACE("animation " + std::to_string(unit));
        Animation* a = g_Animdb.GetAnimFromId(HeroId(unit));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(datatest::SpinUntil([a] { return !a->IsPending(); }));
        ASSERT_TRUE(a->IsValid());
        EXPECT_EQ(a->NumSounds(), 0);
        ASSERT_GE(a->GetEventCount(), 1);
        for (int i = 0; i < a->GetEventCount(); ++i) {
            EXPECT_EQ(a->GetEvent(i)->type, AnimationEvent::kMessage);
            EXPECT_EQ(a->GetEvent(i)->value, message);
        }
        a->Release();
    }
}

}  // namespace footstepsdemotest_cpp
}  // namespace
