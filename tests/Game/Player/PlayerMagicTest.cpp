// The hero's mana and spells: the clamps and the mana-changed message, no regeneration with time,
// the Casting state's refusal without mana, a cast's single payment even for a clip with two Fire
// events, the aiming modes, and a spell without an effect that still costs its mana.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/PlayerCombatTestSupport.h"

namespace itemtest {
namespace {
namespace playermagictest_cpp {

using gametest::F;

enum { kSword, kProps, kSpell, kGenerator, kNpcRow, kTeam };
constexpr DataUnitID kCast = 0x00150001;
constexpr int kNode = 7;

// Counts the mana-changed messages the hero sends its links.
struct CountingMessages : MessageHandler {
    int SendEx(Object* sender, GameMessage* message, unsigned int size, unsigned int flags) override {
        if (message && message->GetMsgValue() == Player::kMsgManaChanged) ++manaChanged;
        return MessageHandler::SendEx(sender, message, size, flags);
    }
    int manaChanged = 0;
};

class PlayerMagicTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x6B, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, SpellDef::kClassId,
                           ObjectGeneratorDef::kClassId, NPCDef::kClassId, 0x10150});
        SetParam(Own(kSpell), SpellDef::ManaCost, F(3.0f));
        SetParam(Own(kSpell), SpellDef::EffectGen, Own(kGenerator));
        gametest::IdleGeneratorRow(Own(kGenerator));
        SetParam(Own(kSpell), SpellDef::CastingAnim, static_cast<int>(kCast));
        m_pPrevious = g_pMessage;
        g_pMessage = &messages;
        hero->SetSpellTemplate(Own(kSpell));
        hero->SetTeamTemplate(Own(kTeam));
    }
    void TearDown() override {
        g_pMessage = m_pPrevious;
        CombatFixture::TearDown();
    }
    void WithMana(float maximum, float mana) {
        SetParam(first + kHeroRow, PlayerDef::MaxMana, F(maximum));
        hero->SetMana(mana);
    }
    int Fire() {
        AnimEventMessage m;
        m.SetMsgValue(102);
        m.SetWord(1u);
        m.node = kNode;
        m.animation = Playing();
        Param_Message p{nullptr, &m, sizeof m};
        return hero->ReceiveFireMsg(&p);
    }
    size_t Effects() { return MadeFrom(Own(kGenerator)).size(); }
    Object* Enemy(const VECTOR3D& at) { return EnemyNpc(Own(kNpcRow), at)->GetEngineObject(); }

    CountingMessages messages;

private:
    MessageHandler* m_pPrevious = nullptr;
};

TEST_F(PlayerMagicTest, ManaStaysBetweenZeroAndTheMaximumAndTellsItsLinks) {
    Object* listener = Place(nullptr, VECTOR3D(), Own(kGenerator), 10.0f);
    hero->GetEngineObject()->GetLinks().AddLink(listener);
    WithMana(50.0f, 50.0f);
    messages.manaChanged = 0;
    EXPECT_FLOAT_EQ(hero->ChangeMana(10.0f), 10.0f) << "the excess over the maximum";
    EXPECT_FLOAT_EQ(hero->GetMana(), 50.0f);
    EXPECT_EQ(messages.manaChanged, 1) << "a clamp that leaves the value still tells";
    EXPECT_FLOAT_EQ(hero->ChangeMana(0.0f), 0.0f);
    EXPECT_EQ(messages.manaChanged, 1) << "nothing at all for 0";
    EXPECT_FLOAT_EQ(hero->ChangeMana(-20.0f), -20.0f) << "within the range: the amount itself";
    EXPECT_FLOAT_EQ(hero->ChangeMana(-80.0f), -50.0f) << "the shortfall below 0";
    EXPECT_FLOAT_EQ(hero->GetMana(), 0.0f);
    struct Case {
        float set, stored;
    } cases[] = {{20.0f, 20.0f}, {70.0f, 50.0f}, {-5.0f, 0.0f}};
    for (const Case& c : cases) {
        hero->SetMana(c.set);
        EXPECT_FLOAT_EQ(hero->GetMana(), c.stored) << c.set;
    }
    // Mana does not come back with time.
    hero->SetMana(10.0f);
    for (int i = 0; i < 300; ++i) Tick();
    EXPECT_FLOAT_EQ(hero->GetMana(), 10.0f);
}

TEST_F(PlayerMagicTest, TooLittleManaCastsNothing) {
    WithMana(50.0f, 2.0f);
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    EXPECT_TRUE(actor->played.empty()) << "no casting clip";
    EXPECT_TRUE(hero->IsInState(ePS_Casting));
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_Casting));
    EXPECT_EQ(Effects(), 0u);
    EXPECT_FLOAT_EQ(hero->GetMana(), 2.0f);
}

// The clip's first Fire event spawns the effect and pays; a second in the same cast does neither.
TEST_F(PlayerMagicTest, ACastPaysOnceForAClipWithTwoFireEvents) {
    WithMana(50.0f, 10.0f);
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    EXPECT_EQ(Playing(), kCast);
    EXPECT_EQ(Fire(), 0);
    EXPECT_EQ(Effects(), 1u);
    EXPECT_FLOAT_EQ(hero->GetMana(), 7.0f);
    EXPECT_EQ(Fire(), 0);
    EXPECT_EQ(Effects(), 1u);
    EXPECT_FLOAT_EQ(hero->GetMana(), 7.0f);
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_Casting));
    // The next cast pays again.
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    Fire();
    EXPECT_EQ(Effects(), 2u);
    EXPECT_FLOAT_EQ(hero->GetMana(), 4.0f);
    // Outside the Casting state the event casts nothing.
    hero->RemoveState(ePS_Casting, false);
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    hero->RemoveState(ePS_Casting, false);
    Fire();
    EXPECT_EQ(Effects(), 2u);
}

TEST_F(PlayerMagicTest, TheAimingModes) {
    WithMana(50.0f, 50.0f);
    // A spell that requires a target refuses without an aimed one and costs nothing.
    SetParam(Own(kSpell), SpellDef::Aiming, Player::kSpellRequiresTarget);
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    Fire();
    EXPECT_EQ(Effects(), 0u);
    EXPECT_FLOAT_EQ(hero->GetMana(), 50.0f);
    hero->RemoveState(ePS_Casting, false);

    // Auto target with no enemy near: straight ahead.
    SetParam(Own(kSpell), SpellDef::Aiming, Player::kSpellAutoTarget);
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    Fire();
    std::vector<Object*> made = MadeFrom(Own(kGenerator));
    ASSERT_EQ(made.size(), 1u);
    Object* straight = made[0];
    EXPECT_NEAR(straight->GetFrame().GetAxis(2).z, 1.0f, 1e-4f) << "facing minus Z as the hero does";
    hero->RemoveState(ePS_Casting, false);

    // With an enemy to the east within ProjAutoTargetDist, the effect faces it.
    Object* east = Enemy(VECTOR3D(30000.0f + 4096.0f, 0.0f, 30000.0f));
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    EXPECT_EQ(hero->GetTargetObject(), east);
    Fire();
    made = MadeFrom(Own(kGenerator));
    ASSERT_EQ(made.size(), 2u);
    const VECTOR3D z = (made[0] == straight ? made[1] : made[0])->GetFrame().GetAxis(2);
    EXPECT_LT(z.x, -0.9f) << "its minus Z looks east";
}

TEST_F(PlayerMagicTest, WithoutASpellOrAnEffect) {
    WithMana(50.0f, 10.0f);
    SetParam(Own(kSpell), SpellDef::EffectGen, -1);
    ASSERT_EQ(hero->AddState(ePS_Casting), 1);
    Fire();
    EXPECT_EQ(Effects(), 0u);
    EXPECT_FLOAT_EQ(hero->GetMana(), 7.0f) << "an effectless spell still costs its mana";
    hero->RemoveState(ePS_Casting, false);
    hero->SetSpellTemplate(-1);
    EXPECT_EQ(hero->CastingStateStart(), -13);
    EXPECT_EQ(hero->FireSpell(nullptr), 0) << "not an animation event";
    hero->ForceStates(1u << ePS_Casting);
    AnimEventMessage m;
    m.SetWord(1u);
    Param_Message p{nullptr, &m, sizeof m};
    EXPECT_EQ(hero->FireSpell(&p), -13);
    EXPECT_EQ(hero->CastingStateUpdate(), -13);
    EXPECT_FALSE(hero->IsInState(ePS_Casting));
}

}  // namespace playermagictest_cpp
}  // namespace
}  // namespace itemtest
