// The ring: worn from the inventory it makes the hero invisible to NPCs and unhurt by enemies with
// a team, pulls the level's eyes in with their morph timed to purity's end (a missing eye left out),
// and drains purity until the ring death; taken off it undoes all of it and its object goes. The
// wash's alpha, the eyes' distance at wide views and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/World/OriginalObjectTable.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Player/TheVelkrin.h"

namespace itemtest {
namespace {
namespace playerringtest_cpp {

using gametest::F;

enum { kSword, kProps, kRing, kNpcRow, kTeam, kEye, kLevel };

// Keeps the set-time messages an eye receives.
struct Eye : QFLObject {
    using QFLObject::QFLObject;
    int ReceiveMessage(Param_Message* m) override {
        if (m && m->message && m->message->GetMsgValue() == TheVelkrin::kMsgSetMorphTime && m->size >= 20)
            times.push_back(*reinterpret_cast<const float*>(reinterpret_cast<const char*>(m->message) + 16));
        return 0;
    }
    std::vector<float> times;
};

class PlayerRingTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x6C,
                    {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, TheVelkrinDef::kClassId,
                     NPCDef::kClassId, 0x10150, MorphingModelDef::kClassId, LevelPropertiesDef::kClassId});
        hero->SetTeamTemplate(Own(kTeam));
        ASSERT_EQ(hero->AddToInventory(Own(kRing), 1), 1);
        g_GameState.SetLevelParams(&g_Templatedb(Own(kLevel))->GetParams());
    }
    void TearDown() override {
        g_GameState.SetLevelParams(nullptr);
        // The eyes' entries go with them: a later test's eye 901 would find a stale one first.
        levelobj.Reset();
        for (auto& e : eyes) e->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        eyes.clear();
        CombatFixture::TearDown();
    }
    // Eyes of the level with instance ids 901, 902, ...; `missing` ids are listed but not placed.
    void Eyes(int placed, std::initializer_list<int> missing = {}) {
        std::vector<int> ids;
        for (int i = 0; i < placed; ++i) {
            Object* o = Place(nullptr, VECTOR3D(0.0f, 0.0f, 0.0f), Own(kEye), 100.0f);
            eyes.push_back(std::make_unique<Eye>(o));
            o->SetQFLObject(eyes.back().get());
            const int at = levelobj.Allocate(1);
            levelobj.SetId(at, 901 + i);
            levelobj.SetObject(at, o);
            ids.push_back(901 + i);
        }
        ids.insert(ids.end(), missing.begin(), missing.end());
        TemplateParameters* block = g_Templatedb(Own(kLevel))->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + static_cast<int>(ids.size())));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[LevelPropertiesDef::EyeOfVerroth] = (static_cast<int>(ids.size()) << 16) | count;
        std::copy(ids.begin(), ids.end(), data + count);
        levelobj.SortInstances();
        // The level's parameters are a copy made when they are set.
        g_GameState.SetLevelParams(&g_Templatedb(Own(kLevel))->GetParams());
    }
    // A tenth of a second of the hero's states and upkeep.
    void Upkeep() {
        Tick(100);
        hero->UpdateMisc();
    }
    TheVelkrin* Wear() {
        EXPECT_EQ(hero->UseItem(Own(kRing)), 1);
        return TheVelkrin::Get(hero->GetRing());
    }
    // An NPC of a team of its own (its row's).
    Npc* Enemy() {
        Npc* npc = EnemyNpc(Own(kNpcRow), VECTOR3D(30000.0f, 300.0f, 28000.0f));
        npc->SetTeamTemplate(Own(kNpcRow));
        return npc;
    }

    std::vector<std::unique_ptr<Eye>> eyes;
};

TEST_F(PlayerRingTest, WornTheHeroIsUnseenAndUnhurtByEnemiesAndTakenOffItIsBack) {
    Npc* enemy = Enemy();
    TheVelkrin* ring = Wear();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetOwner(), hero->GetEngineObject());
    EXPECT_TRUE(hero->IsInvisible());
    EXPECT_TRUE(enemy->IsObjectInvisible(hero->GetEngineObject()));
    DamageInfo hit;
    hit.m_fDamage = 10.0f;
    hit.m_Attacker.SetObject(enemy->GetEngineObject());
    EXPECT_FLOAT_EQ(hero->ProcessDamage(hit), -1.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 100.0f);
    // A teamless source (a trap) still hurts.
    DamageInfo trap;
    trap.m_fDamage = 10.0f;
    hero->ProcessDamage(trap);
    EXPECT_LT(hero->GetHealth(), 100.0f);
    // The hero fades to the ring's alpha over its fade-out time.
    for (int i = 0; i < 25; ++i) Upkeep();
    EXPECT_FLOAT_EQ(hero->GetInvisibilityEffect().GetAlpha(), 0.2f);

    Object* worn = hero->GetRing();
    EXPECT_EQ(hero->UseItem(Own(kRing)), 1) << "used again it comes off";
    EXPECT_EQ(hero->GetRing(), nullptr);
    EXPECT_TRUE(worn->IsDestroyed());
    EXPECT_FALSE(hero->IsInvisible());
    EXPECT_FALSE(enemy->IsObjectInvisible(hero->GetEngineObject()));
    EXPECT_EQ(hero->GetInventory()->GetItemQuantity(Own(kRing)), 1) << "the entry stays";
}

// Purity 50 at a drain of 1 a second: each eye's morph takes 50 s. A listed eye missing from the
// level is left out and the ones after it are still pulled in.
TEST_F(PlayerRingTest, TheEyesMorphUntilPurityWouldEndAndAMissingOneIsSkipped) {
    hero->SetCurPurity(50.0f);
    Eyes(2, {999});
    // The missing one listed first.
    TemplateParameters* block = g_Templatedb(Own(kLevel))->GetParams().GetBlock();
    int* data = block->GetDataPointer();
    const int at = data[LevelPropertiesDef::EyeOfVerroth] & 0xFFFF;
    std::swap(data[at], data[at + 2]);
    g_GameState.SetLevelParams(&g_Templatedb(Own(kLevel))->GetParams());
    TheVelkrin* ring = Wear();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetNumEyes(), 2);
    for (auto& e : eyes) {
        ASSERT_EQ(e->times.size(), 1u);
        EXPECT_FLOAT_EQ(e->times[0], 50.0f);
        EXPECT_EQ(e->GetEngineObject()->RunState(), Object::kRunAlways);
    }
    // Taken off, the eyes stop running and the list empties.
    hero->UseItem(Own(kRing));
    for (auto& e : eyes) EXPECT_EQ(e->GetEngineObject()->RunState(), Object::kRunNever);
}

// With no drain the morph is as long as it can be, not a division by zero.
TEST_F(PlayerRingTest, NoDrainGivesTheLongestMorph) {
    SetParam(Own(kRing), TheVelkrinDef::PurityDecreaseRate, F(0.0f));
    Eyes(1);
    Wear();
    ASSERT_EQ(eyes[0]->times.size(), 1u);
    EXPECT_TRUE(std::isfinite(eyes[0]->times[0]));
    EXPECT_GT(eyes[0]->times[0], 1e30f);
}

// Worn, purity falls 1 a second and its maximum 0.1; carried it comes back 0.5 a second. On and off
// until the drain reaches 0: the hero dies of it.
TEST_F(PlayerRingTest, PurityDrainsWornAndRecoversCarriedUntilTheRingDeath) {
    Wear();
    for (int i = 0; i < 30; ++i) Upkeep();
    EXPECT_NEAR(hero->GetCurPurity(), 97.0f, 0.05f);
    EXPECT_NEAR(hero->GetMaxPurity(), 99.7f, 0.01f);
    hero->UseItem(Own(kRing));
    for (int i = 0; i < 20; ++i) Upkeep();
    EXPECT_NEAR(hero->GetCurPurity(), 98.0f, 0.05f);
    EXPECT_NEAR(hero->GetMaxPurity(), 99.7f, 0.01f) << "the maximum does not recover at rate 0";
    int cycles = 0;
    // Each cycle: ten seconds worn, one carried.
    while (hero->GetCurPurity() > 0.0f && cycles < 1000) {
        Wear();
        for (int i = 0; i < 100 && hero->GetCurPurity() > 0.0f; ++i) Upkeep();
        if (hero->GetRing()) hero->UseItem(Own(kRing));
        for (int i = 0; i < 10 && hero->GetCurPurity() > 0.0f; ++i) Upkeep();
        ++cycles;
    }
    EXPECT_FLOAT_EQ(hero->GetCurPurity(), 0.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), 0.0f);
    EXPECT_GT(cycles, 5);
}

// Each frame the worn ring stands its eyes before the camera, along its facing; without a camera
// object the frame's drawing is refused.
TEST_F(PlayerRingTest, TheEyesStandBeforeTheCameraAndWithoutOneTheDrawIsRefused) {
    Eyes(1);
    TheVelkrin* ring = Wear();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->RenderFullScreenEffects(), -9);
    Object* camera = Place(nullptr, VECTOR3D(31000.0f, 2000.0f, 36000.0f), Own(kEye), 10.0f);
    g_ObjectManager.SetCameraObject(camera);
    EXPECT_EQ(ring->RenderFullScreenEffects(), 0);
    g_ObjectManager.SetCameraObject(nullptr);
    const VECTOR3D offset = eyes[0]->GetEngineObject()->GetPosition() - camera->GetPosition();
    const VECTOR3D facing = camera->GetFrame().NAxis(2) * -1.0f;
    EXPECT_NEAR((offset - facing * offset.Mag()).Mag(), 0.0f, 1.0f);
    EXPECT_FALSE(eyes[0]->GetEngineObject()->IsVisible()) << "drawn by the ring alone";
}

TEST_F(PlayerRingTest, TheWashAlphaAndTheEyeDistance) {
    EXPECT_EQ(TheVelkrin::WashAlpha(1.0f), 128u);
    EXPECT_EQ(TheVelkrin::WashAlpha(0.5f), 63u);
    EXPECT_EQ(TheVelkrin::WashAlpha(0.0f), 0u);
    // 4:3 at 60 degrees: a positive distance; above about 97 degrees the root would be of a
    // negative value.
    EXPECT_GT(TheVelkrin::EyeDistance(100.0f, 4.0f / 3.0f, 60.0f), 0.0f);
    for (float fov : {100.0f, 120.0f, 170.0f}) {
        const float d = TheVelkrin::EyeDistance(100.0f, 4.0f / 3.0f, fov);
        EXPECT_FALSE(std::isnan(d)) << fov;
        EXPECT_GE(d, 0.0f) << fov;
    }
    EXPECT_FALSE(std::isnan(TheVelkrin::EyeDistance(100.0f, 16.0f / 9.0f, 80.0f)));
}

}  // namespace playerringtest_cpp
}  // namespace
}  // namespace itemtest
