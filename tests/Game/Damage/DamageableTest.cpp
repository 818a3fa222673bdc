// The damage record and the damageable objects' rules: health, difficulty, invulnerability, the
// blow-up message, saving and the melee attack positions.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Core/EngineClock.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/GameMessage.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Damage/DamageInfo.h"
#include "Shared/DataResource.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace gametest {
namespace {
namespace damageabletest_cpp {

constexpr unsigned int kNpcClass = NPCDef::kClassId;
constexpr unsigned int kModifierClass = DifficultyModifierDef::kClassId;

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

class DamageableTest : public GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        g_uiNow = 1000;
        StartClock(&Now);
    }
    void TearDown() override {
        m_Game.clear();
        GameObjectTest::TearDown();
        SetMillisecondClock(nullptr);
        g_GameState.SetDifficultyLevel(1);
    }
    void Advance(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }
    DamageableQFLObject* Damageable(int row, const VECTOR3D& at = VECTOR3D()) {
        Object* o = Make(row, at);
        m_Game.push_back(std::make_unique<DamageableQFLObject>(o));
        o->SetQFLObject(m_Game.back().get());
        return m_Game.back().get();
    }
    int Send(Object* to, unsigned int number) {
        GameMessage m(number, nullptr);
        return g_pMessage->Message(nullptr, to, &m, sizeof m, 1);
    }
    std::vector<std::unique_ptr<DamageableQFLObject>> m_Game;
};

TEST_F(DamageableTest, TheRecordStartsAtItsDefaults) {
    DamageInfo info;
    EXPECT_EQ(info.m_bCanBeBlocked, 0);
    EXPECT_EQ(info.m_fBlockPushDist, 0.0f);
    EXPECT_EQ(info.m_fDamage, 0.0f);
    EXPECT_EQ(info.m_fStunTime, 0.0f);
    EXPECT_EQ(info.m_fHitReactStrength, 0.0f);
    EXPECT_EQ(info.m_iHitSphere, -1);
    EXPECT_EQ(info.GetAttacker(), nullptr);
    EXPECT_EQ(info.GetDamager(), nullptr);
    EXPECT_EQ(info.m_vHitPoint, VECTOR3D::vZero);
    EXPECT_EQ(info.m_vImpactDir, VECTOR3D::vZero);
    EXPECT_EQ(info.m_eSource, eDamageUnspecified);
    EXPECT_EQ(info.m_iSpecialHitReact, -1);
    EXPECT_EQ(static_cast<int>(eDamageFire), 5);
    DamageMsg msg(info);
    EXPECT_EQ(msg.GetMsgValue(), 0x2001u);
    EXPECT_GE(sizeof msg, sizeof(GameMessage) + sizeof(DamageInfo));
}

TEST_F(DamageableTest, HealthTakesDamageAndInvulnerableObjectsStayAtOne) {
    DamageableQFLObject* d = Damageable(Row(kNpcClass, {F(100.0f), F(100.0f)}));
    EXPECT_TRUE(DamageableQFLObject::Is(d->GetEngineObject()));
    EXPECT_EQ(DamageableQFLObject::Get(d->GetEngineObject()), d);
    EXPECT_EQ(d->GetHealth(), 100.0f);
    DamageInfo hit;
    hit.m_fDamage = 30.0f;
    EXPECT_EQ(d->ProcessDamage(hit), 30.0f);
    EXPECT_EQ(d->GetHealth(), 70.0f);
    EXPECT_EQ(d->HealDamage(50.0f), 100.0f);  // the maximum holds
    d->SetHealth(250.0f);
    EXPECT_EQ(d->GetHealth(), 100.0f);
    EXPECT_FALSE(d->IsDead());
    d->SetHealth(5.0f);
    d->SetInvulnerable(true);
    EXPECT_EQ(d->TakeDamage(20.0f), 20.0f);
    EXPECT_EQ(d->GetHealth(), 1.0f);
    EXPECT_FALSE(d->IsDead());
    d->SetInvulnerable(false);
    EXPECT_EQ(d->TakeDamage(20.0f), 20.0f);
    EXPECT_EQ(d->GetHealth(), -19.0f);  // no lower bound
    EXPECT_TRUE(d->IsDead());
    d->SetInvulnerable(true);
    EXPECT_FALSE(d->IsDead());
}

// A game object's kind is its class's tag, whatever bits of its own another class keeps: a grouper
// or a billboard with its low bits set is neither damageable nor an NPC, and an NPC's object whose
// game object is another class is no NPC.
TEST_F(DamageableTest, KindsAreToldApartByTagsNotByOtherClassesBits) {
    struct OwnBits : QFLObject {
        explicit OwnBits(Object* o) : QFLObject(o) { m_Flags = 0x3FFFFFFFu; }
    };
    Object* plain = Make(Row(kNpcClass));
    OwnBits own(plain);
    plain->SetQFLObject(&own);
    EXPECT_FALSE(DamageableQFLObject::Is(plain));
    EXPECT_EQ(DamageableQFLObject::Get(plain), nullptr);
    EXPECT_EQ(Npc::Get(plain), nullptr);
    plain->SetQFLObject(NullQFLObject::Get());

    DamageableQFLObject* d = Damageable(Row(kNpcClass));
    EXPECT_EQ(DamageableQFLObject::Get(d->GetEngineObject()), d);
    EXPECT_EQ(Npc::Get(d->GetEngineObject()), nullptr);

    Object* o = Make(Row(kNpcClass));
    auto npc = std::make_unique<Npc>(o);
    o->SetQFLObject(npc.get());
    EXPECT_EQ(Npc::Get(o), npc.get());
    EXPECT_EQ(DamageableQFLObject::Get(o), npc.get());
    o->SetQFLObject(NullQFLObject::Get());
    npc.reset();
}

TEST_F(DamageableTest, DifficultyScalesAndAWrongMaximumIsReported) {
    const int modifier = Row(kModifierClass, {F(0.5f), F(1.0f), F(2.0f), F(4.0f)});
    const int row = Row(kNpcClass, {F(100.0f), F(100.0f), modifier});
    g_GameState.SetDifficultyLevel(3);
    DamageableQFLObject* d = Damageable(row);
    EXPECT_EQ(d->GetHealth(), 400.0f);
    EXPECT_EQ(d->GetHealthMax(), 400.0f);
    EXPECT_FALSE(d->ShouldSave());
    d->SetHealth(300.0f);
    EXPECT_TRUE(d->ShouldSave());

    ErrorSink::Clear();
    g_GameState.SetDifficultyLevel(0);
    DamageableQFLObject* wrong = Damageable(Row(kNpcClass, {F(80.0f), F(60.0f), -1}));
    const auto errors = ErrorSink::Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Health is greater than Max health"), std::string::npos);
    EXPECT_EQ(wrong->GetHealth(), 80.0f);  // above the maximum until the next SetHealth
    EXPECT_EQ(wrong->GetHealthMax(), 60.0f);
    EXPECT_EQ(wrong->GetHealthMultiplier(), 1.0f);
}

TEST_F(DamageableTest, MessagesFromTheTemplateSwitchInvulnerabilityAndBlowUp) {
    // Invulnerable, with the messages 90, 91 and 11 of the defaults.
    DamageableQFLObject* d = Damageable(Row(kNpcClass, {F(50.0f), F(100.0f), -1, 1}));
    EXPECT_TRUE(d->IsInvulnerable());
    Send(d->GetEngineObject(), 91);
    EXPECT_FALSE(d->IsInvulnerable());
    Send(d->GetEngineObject(), 90);
    EXPECT_TRUE(d->IsInvulnerable());
    Send(d->GetEngineObject(), 11);  // the blow-up kills even an invulnerable object
    EXPECT_FALSE(d->IsInvulnerable());
    EXPECT_EQ(d->GetHealth(), 50.0f - DamageableQFLObject::kBlowUpDamage);
    EXPECT_TRUE(d->IsDead());
}

TEST_F(DamageableTest, SaveAndLoadRoundTripTheBaseRecord) {
    DamageableQFLObject* d = Damageable(Row(kNpcClass));
    d->SetHealth(42.0f);
    d->SetInvulnerable(true);
    d->AddAttacker();
    d->AddAttacker();
    DataResource out(eDataResourceWrite, 1, 64, false);
    ASSERT_EQ(d->Save(&out), 0);
    ASSERT_EQ(out.BytesWritten(), 4u * 4u + 4u);  // four words and the target link's index
    const unsigned char* written = out.Lock();
    std::vector<unsigned char> bytes(written, written + out.BytesWritten());
    out.Unlock();
    DamageableQFLObject* e = Damageable(Row(kNpcClass));
    DataResource in(eDataResourceRead, 1, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    ASSERT_EQ(e->Load(&in), 0);
    EXPECT_EQ(e->GetHealth(), 42.0f);
    EXPECT_EQ(e->GetHealthMax(), 100.0f);
    EXPECT_TRUE(e->IsInvulnerable());
    EXPECT_EQ(e->GetNumberOfAttackers(), 2);
}

TEST_F(DamageableTest, MeleeSlotsSpreadAttackersAndExpire) {
    const int row = Row(kNpcClass);
    SetParam(row, eDP_NumMeleeAttackPositions, 4);
    SetParam(row, eDP_MeleeAttackPositionsRadius, F(0.5f));
    DamageableQFLObject* d = Damageable(row, VECTOR3D(10000, 0, 10000));
    ASSERT_EQ(d->NumMeleeAttackPositions(), 4);
    EXPECT_NEAR(d->GetMeleeAttackPositionRadius(), 1024.0f, 1e-3f);
    // Position 0 along +x, the others evenly around the vertical axis.
    const VECTOR3D o0 = d->GetMeleeAttackOffset(0, 0.0f);
    EXPECT_NEAR(o0.x, 1024.0f, 1e-2f);
    EXPECT_NEAR(o0.z, 0.0f, 1e-2f);
    const VECTOR3D o1 = d->GetMeleeAttackOffset(1, 100.0f);
    EXPECT_NEAR(std::fabs(o1.z), 1124.0f, 1e-1f);
    EXPECT_EQ(d->GetMeleeAttackOffset(4, 0.0f), VECTOR3D::vZero);

    // Two attackers east of it: the first takes slot 0, the second cannot steal it from farther off.
    DamageableQFLObject* a = Damageable(Row(kNpcClass), VECTOR3D(13000, 0, 10000));
    DamageableQFLObject* b = Damageable(Row(kNpcClass), VECTOR3D(14000, 0, 10000));
    int ia = -5, ib = -5;
    float ca = 0, cb = 0;
    VECTOR3D pa, pb;
    d->FindMeleeAttackOffset(a->GetEngineObject(), 0.0f, &ia, &ca, &pa);
    EXPECT_EQ(ia, 0);
    EXPECT_EQ(d->GetMeleeAttackPositionRecord(0).state, MeleeAttackPosition::kClaimed);
    d->FindMeleeAttackOffset(b->GetEngineObject(), 0.0f, &ib, &cb, &pb);
    EXPECT_NE(ib, 0);
    EXPECT_NE(ib, -1);
    // Occupied: the slot is skipped by others even when they come closer.
    EXPECT_TRUE(d->MarkMyMeleeAttackPositionAsOccupied(a->GetEngineObject()));
    EXPECT_EQ(d->GetMeleeAttackPositionRecord(0).claimDistance, 0.0f);
    EXPECT_FALSE(d->MarkMyMeleeAttackPositionAsOccupied(nullptr));
    // A claim not renewed for more than 0.3 s is free for the next attacker.
    Advance(400);
    int ib2 = -5;
    float cb2 = 0;
    VECTOR3D pb2;
    d->FindMeleeAttackOffset(b->GetEngineObject(), 0.0f, &ib2, &cb2, &pb2);
    EXPECT_EQ(ib2, 0);
    EXPECT_EQ(d->GetMeleeAttackPositionRecord(ib).state, MeleeAttackPosition::kFree);
    // No attacker: index -1, zero vector.
    int none = 3;
    EXPECT_EQ(d->FindMeleeAttackOffset(nullptr, 0.0f, &none, nullptr, nullptr), VECTOR3D::vZero);
    EXPECT_EQ(none, -1);
}

TEST_F(DamageableTest, NoSlotsWithoutPositions) {
    const int row = Row(kNpcClass);
    SetParam(row, eDP_NumMeleeAttackPositions, 0);
    DamageableQFLObject* d = Damageable(row);
    DamageableQFLObject* a = Damageable(Row(kNpcClass), VECTOR3D(3000, 0, 0));
    int index = 7;
    EXPECT_EQ(d->FindMeleeAttackOffset(a->GetEngineObject(), 0.0f, &index, nullptr, nullptr),
              VECTOR3D::vZero);
    EXPECT_EQ(index, -1);
}

}  // namespace damageabletest_cpp
}  // namespace
}  // namespace gametest
