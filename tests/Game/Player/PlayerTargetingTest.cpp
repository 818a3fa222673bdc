// The hero's lock-on targets and the Aim state: the cycle of selections over scored candidates, the
// close candidates that skip the view tests, the sight test leaving the collision of others as it
// found it, the nearest target, the release window of the target command, the direction sectors
// with their dodges, strafes and rolls, and a long run of selections over targets in and out of
// view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Collide/Collide.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/PlayerCombatTestSupport.h"

namespace itemtest {
namespace {
namespace playertargetingtest_cpp {

using gametest::F;
using Props = PlayerWeaponPropertiesDef;

enum { kSword, kProps, kNpcRow, kTeam, kStatic, kBow, kBowProps };
constexpr float kLu = 2048.0f;
constexpr DataUnitID kReady = 0x00140001, kStrafeLeft = 0x00140002, kDodgeLeft = 0x00140003,
                     kStrafeRight = 0x00140004, kDodgeRight = 0x00140005, kBack = 0x00140006,
                     kDodgeBack = 0x00140007, kForward = 0x00140008, kDodgeForward = 0x00140009,
                     kForwardLeft = 0x0014000A, kForwardRight = 0x0014000B, kBackLeft = 0x0014000C,
                     kBackRight = 0x0014000D, kRollLeft = 0x00140010, kRollRight = 0x00140011,
                     kRollBack = 0x00140012, kJump = 0x00140020;

// Every clip lasts one second.
struct OneSecondClips : AnimDataBase {
    OneSecondClips() : AnimDataBase(0x1000) {}
    float AnimLength(DataUnitID) override { return 1.0f; }
};

class PlayerTargetingTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x6A, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, NPCDef::kClassId,
                           0x10150, StaticObjectDef::kClassId, RangedWeaponDef::kClassId,
                           PlayerWeaponPropertiesDef::kClassId});
        SetParam(Own(kBow), RangedWeaponDef::RightProperties, Own(kBowProps));
        SetParam(Own(kBowProps), Props::WeaponChan, kHand);
        const std::pair<int, DataUnitID> clips[] = {{Props::AimReadyAnim, kReady},
                                                    {Props::AimStrafeLeftAnim, kStrafeLeft},
                                                    {Props::AimDodgeLeftAnim, kDodgeLeft},
                                                    {Props::AimStrafeRightAnim, kStrafeRight},
                                                    {Props::AimDodgeRightAnim, kDodgeRight},
                                                    {Props::AimMoveBackAnim, kBack},
                                                    {Props::AimDodgeBackAnim, kDodgeBack},
                                                    {Props::AimMoveForwardAnim, kForward},
                                                    {Props::AimDodgeForwardAnim, kDodgeForward},
                                                    {Props::AimMoveForwardLeftAnim, kForwardLeft},
                                                    {Props::AimMoveForwardRightAnim, kForwardRight},
                                                    {Props::AimMoveBackwardLeftAnim, kBackLeft},
                                                    {Props::AimMoveBackwardRightAnim, kBackRight}};
        for (auto [index, clip] : clips) SetParam(Own(kProps), index, static_cast<int>(clip));
        SetHero(PlayerDef::AimRollLeftAnim, static_cast<int>(kRollLeft));
        SetHero(PlayerDef::AimRollRightAnim, static_cast<int>(kRollRight));
        SetHero(PlayerDef::AimRollBackAnim, static_cast<int>(kRollBack));
        SetHero(PlayerDef::JumpAnim, static_cast<int>(kJump));
        hero->SetTeamTemplate(Own(kTeam));
        camera = Place(nullptr, VECTOR3D(30000.0f, 2000.0f, 36000.0f), Own(kStatic), 10.0f);
        camera->SetLayerIndex(0);
        g_ObjectManager.SetCameraObject(camera);
        m_pClips = g_pAnimdb;
        g_pAnimdb = &clips1s;
        Player::ResetAimStatics();
        g_pjsMove.SetRawVector(VECTOR2D(0.0f, 0.0f));
    }
    void TearDown() override {
        g_pjsMove.SetRawVector(VECTOR2D(0.0f, 0.0f));
        g_pAnimdb = m_pClips;
        g_ObjectManager.SetCameraObject(nullptr);
        CombatFixture::TearDown();
    }
    Object* Enemy(const VECTOR3D& at) { return EnemyNpc(Own(kNpcRow), at)->GetEngineObject(); }
    // Ahead of the hero (minus Z) by `lu` level units.
    static VECTOR3D Ahead(float lu) { return VECTOR3D(30000.0f, 300.0f, 30000.0f - lu * kLu); }
    void AimHeld(bool on) { pad.next[ePadR1] = on ? 1.0f : 0.0f; }
    void JumpHeld(bool on) { pad.next[ePadCross] = on ? 1.0f : 0.0f; }
    // The stick as a world direction (x, z) while no camera turns it.
    static void Stick(float x, float z) { g_pjsMove.SetRawVector(VECTOR2D(x, z)); }
    // The Aim state started with the sword drawn and the target command held.
    void StartAiming() {
        Draw();
        AimHeld(true);
        Tick();
        ASSERT_EQ(hero->AddState(ePS_Aim), 1);
    }

    Object* camera = nullptr;
    OneSecondClips clips1s;

private:
    AnimDataBase* m_pClips = nullptr;
};

TEST_F(PlayerTargetingTest, SelectionsCycleThroughTheCandidatesBestFirst) {
    Object* a = Enemy(Ahead(1.0f));
    Object* b = Enemy(Ahead(3.0f));
    Object* c = Enemy(Ahead(5.0f));
    const float sa = hero->CalculateTargetScore(a), sb = hero->CalculateTargetScore(b),
                sc = hero->CalculateTargetScore(c);
    EXPECT_GT(sa, sb);
    EXPECT_GT(sb, sc);
    EXPECT_GE(sc, 0.0f);
    const Object* expected[] = {a, b, c, a, b};
    for (const Object* o : expected) {
        ASSERT_TRUE(hero->SelectNextTarget());
        EXPECT_EQ(hero->GetTargetObject(), o);
    }
    // B leaves and comes back: it waits for the cycle to start again.
    b->SetRunState(Object::kRunNever);
    ASSERT_TRUE(hero->SelectNextTarget());
    EXPECT_EQ(hero->GetTargetObject(), c);
    b->SetRunState(Object::kRunAlways);
    ASSERT_TRUE(hero->SelectNextTarget());
    EXPECT_EQ(hero->GetTargetObject(), a) << "every candidate has had its turn: the cycle restarts";
    ASSERT_TRUE(hero->SelectNextTarget());
    EXPECT_EQ(hero->GetTargetObject(), b);

    Player::AvailTargets hi{0.5f, nullptr}, lo{0.2f, nullptr};
    EXPECT_EQ(Player::CompareTargets(hi, lo), -1);
    EXPECT_EQ(Player::CompareTargets(lo, hi), 1);
    EXPECT_EQ(Player::CompareTargets(hi, hi), 1) << "equal scores are never reported equal";
}

TEST_F(PlayerTargetingTest, NoNpcGivesFalseAndNoneQualifyingGivesTrueWithoutATarget) {
    hero->SetTargetObject(camera);
    EXPECT_FALSE(hero->SelectNextTarget());
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
    Object* friendly = Enemy(Ahead(1.0f));
    Npc::Get(friendly)->SetTeamTemplate(Own(kTeam));
    Enemy(Ahead(7.0f));  // beyond the melee lock distance
    EXPECT_TRUE(hero->SelectNextTarget());
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
    EXPECT_EQ(hero->GetTargetCandidates().Count(), 0);
}

// Close NPCs (within CriticalRadius) skip the drawn, facing, camera and sight tests; far ones need
// them. The score falls to 0 at TargetingMaxDist and is -1 beyond.
TEST_F(PlayerTargetingTest, CloseCandidatesSkipTheViewTestsAndFarOnesNeedThem) {
    SetHero(PlayerDef::MaxTargetLockDistance, F(60.0f));
    SetHero(PlayerDef::TargetingPlayerToTargAng, F(90.0f));
    // Behind the hero, behind the camera and behind a wall, one level unit away, not drawn.
    Object* behind = Enemy(VECTOR3D(30000.0f, 0.0f, 30000.0f + kLu));
    behind->SetRendered(false);
    Place(WallModel(), VECTOR3D(29000.0f, 0.0f, 31000.0f), Own(kStatic));
    EXPECT_GE(hero->CalculateTargetScore(behind), 0.0f);
    ASSERT_TRUE(hero->SelectNextTarget());
    EXPECT_EQ(hero->GetTargetObject(), behind);

    // Far ahead, 8 level units beyond a critical radius of 4: drawn, in front and seen it scores;
    // each failing test refuses it.
    SetHero(PlayerDef::CriticalRadius, F(4.0f));
    Object* far = Enemy(Ahead(8.0f));
    EXPECT_GT(hero->CalculateTargetScore(far), 0.0f);
    far->SetRendered(false);
    EXPECT_EQ(hero->CalculateTargetScore(far), -1.0f) << "not drawn";
    far->SetRendered(true);
    hero->GetEngineObject()->GetFrameDirty().Rotate(3.14159265f, 1);
    EXPECT_EQ(hero->CalculateTargetScore(far), -1.0f) << "outside the hero's 90 degrees";
    hero->GetEngineObject()->GetFrameDirty().Rotate(3.14159265f, 1);
    camera->SetPosition(Ahead(12.0f));
    EXPECT_EQ(hero->CalculateTargetScore(far), -1.0f) << "behind the camera";
    camera->SetPosition(VECTOR3D(30000.0f, 300.0f, 36000.0f));

    // At exactly the maximum distance the score is 0 (the centre weight off), beyond it -1.
    SetHero(PlayerDef::TargetingScreenCenterWeight, F(0.0f));
    SetHero(PlayerDef::CriticalRadius, F(100.0f));
    Object* edge = Enemy(Ahead(50.0f));
    const float d = (edge->GetWorldAnimatedSphere().center - hero->GetEngineObject()->GetPosition()).Mag();
    SetHero(PlayerDef::TargetingMaxDist, F(d / kLu));
    EXPECT_NEAR(hero->CalculateTargetScore(edge), 0.0f, 1e-5f);
    SetHero(PlayerDef::TargetingMaxDist, F(d / kLu * 0.99f));
    EXPECT_EQ(hero->CalculateTargetScore(edge), -1.0f);
}

// The sight test switches the NPC's collision off and the filter to its own choice; afterwards
// both stand as they were, whichever way they were.
TEST_F(PlayerTargetingTest, TheSightTestLeavesTheFilterAndTheNpcAsItFoundThem) {
    SetHero(PlayerDef::CriticalRadius, F(4.0f));
    Object* far = Enemy(Ahead(8.0f));
    CollideFilter& filter = g_pCollide->GetFilter();
    for (bool wasOff : {false, true}) {
        far->SetNotCollideable(wasOff);
        filter.SetTest(StaticObjectDef::kClassId, false);
        filter.SetTest(NPCDef::kClassId, true);
        EXPECT_GT(hero->CalculateTargetScore(far), 0.0f);
        EXPECT_EQ(far->IsNotCollideable(), wasOff);
        EXPECT_EQ(filter.GetTest(StaticObjectDef::kClassId), 0) << "not reverted to the defaults";
        EXPECT_EQ(filter.GetTest(NPCDef::kClassId), 1) << "characters are tested again";
    }
    filter.RevertToDefaults();
}

TEST_F(PlayerTargetingTest, TheNearestTargetAndTheEnemyCount) {
    EXPECT_EQ(hero->FindNearestTarget(10.0f), nullptr);
    Object* first = Enemy(VECTOR3D(30000.0f + 2.0f * kLu, 0.0f, 30000.0f));
    Object* twin = Enemy(VECTOR3D(30000.0f - 2.0f * kLu, 0.0f, 30000.0f));
    Object* far = Enemy(Ahead(8.0f));
    EXPECT_EQ(hero->FindNearestTarget(10.0f), first) << "a tie keeps the earlier NPC of the list";
    EXPECT_EQ(hero->FindNearestTarget(1.0f), nullptr);
    Npc::Get(first)->SetHealth(0.0f);
    EXPECT_EQ(hero->FindNearestTarget(10.0f), twin);
    EXPECT_EQ(hero->FindNumEnemiesWithin(-1.0f), 2);
    EXPECT_EQ(hero->FindNumEnemiesWithin(3.0f), 1);
    hero->FaceNearestTarget(10.0f, 90.0f);
    EXPECT_EQ(hero->GetTargetObject(), twin);
    (void)far;
    // Attackers aim at the hero's sphere without a targeted channel.
    const VECTOR3D aim = hero->GetTargetPosition();
    EXPECT_FLOAT_EQ(aim.x, hero->GetEngineObject()->GetWorldSpaceBSphere().center.x);
    EXPECT_FLOAT_EQ(aim.y, hero->GetEngineObject()->GetWorldSpaceBSphere().center.y);
}

TEST_F(PlayerTargetingTest, AimNeedsAWeaponAndDrawsTheFirstSword) {
    EXPECT_EQ(hero->AimStateStartValidate(), 0) << "the sword in the inventory will do";
    Object* a = Enemy(Ahead(2.0f));
    ASSERT_EQ(hero->AddState(ePS_Aim), 1);
    ASSERT_NE(hero->GetEquippedWeapon(), nullptr);
    EXPECT_EQ(hero->GetEquippedWeapon()->GetTemplateIndex(), Own(kSword));
    EXPECT_EQ(hero->GetTargetObject(), a);
    EXPECT_EQ(hero->GetAimMode(), Player::kAimReady);
    hero->RemoveState(ePS_Aim, false);
    hero->StowWeapon();
    hero->GetInventory()->Remove(Own(kSword), 1);
    EXPECT_EQ(hero->AimStateStartValidate(), -6);
}

// A second press 0.1 s after a release takes the next target and hands it to the camera; a
// release of 0.25 s ends the state, unless an attack ended less than 2 s before.
TEST_F(PlayerTargetingTest, TheReleaseWindowSwitchesTargetsOrEndsTheState) {
    Object* a = Enemy(Ahead(2.0f));
    Object* b = Enemy(Ahead(4.0f));
    StartAiming();
    EXPECT_EQ(hero->GetTargetObject(), a);
    AimHeld(false);
    Tick(33);
    Tick(33);
    Tick(33);
    EXPECT_TRUE(hero->IsInState(ePS_Aim));
    AimHeld(true);
    Tick(33);
    EXPECT_EQ(hero->GetTargetObject(), b);
    EXPECT_FLOAT_EQ(hero->GetTargetButtonTimer(), -1.0f);
    EXPECT_TRUE(hero->IsInState(ePS_Aim));
    AimHeld(false);
    for (int i = 0; i < 7; ++i) Tick(33);
    EXPECT_TRUE(hero->IsInState(ePS_Aim)) << "0.2 s not yet over";
    Tick(50);
    EXPECT_FALSE(hero->IsInState(ePS_Aim));

    // After an attack the state waits out AimStateTimeout from the attack's end.
    AimHeld(true);
    Tick();
    ASSERT_EQ(hero->AddState(ePS_Aim), 1);
    hero->AttackStateEnd();
    EXPECT_FLOAT_EQ(hero->GetAimTimer(), 0.0f);
    AimHeld(false);
    for (int i = 0; i < 50; ++i) Tick(33);
    EXPECT_TRUE(hero->IsInState(ePS_Aim)) << "1.65 s after the attack";
    for (int i = 0; i < 12; ++i) Tick(33);
    EXPECT_FALSE(hero->IsInState(ePS_Aim));
}

TEST_F(PlayerTargetingTest, TheSectorsOfTheStick) {
    const VECTOR3D t(0.0f, 0.0f, -1.0f);
    struct Case {
        float degreesRight;  // clockwise from T seen from above
        int sector;
    } cases[] = {{0, 0},   {20, 0},   {25, 1},   {-25, 7}, {45, 2},  {90, 2},
                 {-90, 6}, {-120, 6}, {-147, 5}, {147, 3}, {170, 4}, {180, 4}};
    for (const Case& c : cases) {
        const float r = c.degreesRight * 0.017453292f;
        const VECTOR3D s(std::sin(r), 0.0f, -std::cos(r));
        EXPECT_EQ(Player::AimSector(s, t), c.sector) << c.degreesRight;
    }
}

// From the ready mode a push to the right dodges right and slides along the stick for the dodge's
// second, D x L world units in all (D the slide distance, L the clip's length); a push forward
// dodges forward.
TEST_F(PlayerTargetingTest, APushFromReadyDodgesAndASideDodgeSlides) {
    Enemy(Ahead(3.0f));
    StartAiming();
    Stick(0.0f, -1.0f);
    Tick();
    EXPECT_EQ(Playing(), kDodgeForward);
    EXPECT_EQ(hero->GetAimSector(), 0);
    Stick(0.0f, 0.0f);
    actor->Finish();
    Tick();
    ASSERT_EQ(Playing(), kReady);
    EXPECT_EQ(hero->GetAimMode(), Player::kAimReady);

    Stick(1.0f, 0.0f);
    Tick();
    EXPECT_EQ(Playing(), kDodgeRight);
    EXPECT_EQ(hero->GetAimMode(), Player::kAimDodging);
    EXPECT_EQ(hero->GetAimSector(), 2);
    EXPECT_FLOAT_EQ(hero->GetDodgeDir().x, 1.0f);
    Stick(0.0f, 0.0f);
    const float x0 = hero->GetEngineObject()->GetPosition().x;
    for (int i = 0; i < 30; ++i) Tick(33);
    const float slid = hero->GetEngineObject()->GetPosition().x - x0;
    EXPECT_NEAR(slid, 3.0f * kLu, 0.06f * 3.0f * kLu) << "D x L with L = 1 s";
    EXPECT_EQ(Playing(), kDodgeRight) << "the ready clip waits for the dodge's end";
    actor->Finish();
    Tick();
    EXPECT_EQ(Playing(), kReady);
}

// Strafing left keeps its clip while the hero turns towards the target; a change of one sector
// (2 to 3) changes the move clip once the running one has ended; a change of two (2 to 4) dodges.
TEST_F(PlayerTargetingTest, StrafingKeepsItsClipAndDirectionChangesMoveOrDodge) {
    Enemy(Ahead(3.0f));
    StartAiming();
    Stick(-1.0f, 0.0f);
    Tick();
    ASSERT_EQ(Playing(), kDodgeLeft);
    actor->Finish();
    Tick();
    EXPECT_EQ(Playing(), kStrafeLeft);
    EXPECT_EQ(hero->GetAimMode(), Player::kAimMoving);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Playing(), kStrafeLeft);

    // Turned away, the hero comes back towards the target at 400 degrees a second.
    hero->GetEngineObject()->GetFrameDirty().Rotate(1.0f, 1);
    const float before = hero->GetFacing().Dot(VECTOR3D(0.0f, 0.0f, -1.0f));
    Tick(100);
    EXPECT_GT(hero->GetFacing().Dot(VECTOR3D(0.0f, 0.0f, -1.0f)), before);

    // Right (2), then back-right (3): one sector, a new move clip after the running one.
    Stick(1.0f, 0.0f);
    Tick();
    ASSERT_EQ(Playing(), kDodgeRight) << "six sectors from left";
    actor->Finish();
    Tick();
    ASSERT_EQ(Playing(), kStrafeRight);
    const float r = 150.0f * 0.017453292f;
    Stick(std::sin(r), -std::cos(r));
    Tick();
    EXPECT_EQ(Playing(), kStrafeRight) << "the strafe plays to its end";
    actor->Finish();
    Tick();
    EXPECT_EQ(Playing(), kBackRight);
    EXPECT_EQ(hero->GetAimSector(), 3);
    // Back to the right, then straight back: two sectors, a back dodge.
    Stick(1.0f, 0.0f);
    actor->Finish();
    Tick();
    ASSERT_EQ(Playing(), kStrafeRight);
    Stick(0.0f, 1.0f);
    Tick();
    EXPECT_EQ(Playing(), kDodgeBack);
    EXPECT_EQ(hero->GetAimMode(), Player::kAimDodging);
}

TEST_F(PlayerTargetingTest, FarFromAnyTargetTheHeroRunsFreely) {
    Enemy(Ahead(9.0f));  // beyond the six level units of the lock
    StartAiming();
    Stick(1.0f, 0.0f);
    Tick();
    EXPECT_EQ(Playing(), kForward);
    EXPECT_TRUE(actor->GetFlags() & Actor::kIgnoreRootOneFrame)
        << "more than 45 degrees off: it turns on the spot";
}

TEST_F(PlayerTargetingTest, TheJumpCommandJumpsForwardOrAtRestAndRollsSideways) {
    Enemy(Ahead(3.0f));
    StartAiming();
    JumpHeld(true);
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_Aim));
    EXPECT_TRUE(hero->IsInState(ePS_Jump));
    hero->RemoveState(ePS_Jump, false);
    JumpHeld(false);

    AimHeld(true);
    Tick();
    ASSERT_EQ(hero->AddState(ePS_Aim), 1);
    Stick(-1.0f, 0.0f);
    JumpHeld(true);
    Tick();
    Tick();  // the command reaches the hero by the second frame at the latest
    EXPECT_EQ(Playing(), kRollLeft);
    EXPECT_EQ(hero->GetAimMode(), Player::kAimRolling);
    EXPECT_TRUE(hero->IsInState(ePS_Aim));
    Stick(1.0f, 0.0f);
    Tick();
    EXPECT_EQ(Playing(), kRollLeft) << "the roll plays to its end";
}

TEST_F(PlayerTargetingTest, AFriendlyTargetIsReleasedAndARangedWeaponTakesNoOther) {
    Object* a = Enemy(Ahead(2.0f));
    Object* b = Enemy(Ahead(4.0f));
    StartAiming();
    ASSERT_EQ(hero->GetTargetObject(), a);
    Npc::Get(a)->SetTeamTemplate(Own(kTeam));
    hero->GetAimedStateTargetPos();
    EXPECT_EQ(hero->GetTargetObject(), b) << "with a sword the nearest hostile replaces it";
    ASSERT_NE(hero->EquipWeapon(Own(kBow)), nullptr);
    Npc::Get(b)->SetTeamTemplate(Own(kTeam));
    hero->GetAimedStateTargetPos();
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
    const VECTOR3D p = hero->GetAimedStateTargetPos();
    EXPECT_EQ(hero->GetTargetObject(), nullptr);
    EXPECT_NEAR(p.z, 30000.0f - 15000.0f, 1.0f) << "without a target, the point straight ahead";
}

// Ten NPCs walk in and out of view and of the level's run lists for five minutes of frames while
// the target command is pressed again and again: each pick is a live candidate, and within one
// cycle no NPC is picked twice.
TEST_F(PlayerTargetingTest, FiveMinutesOfCyclingOverTenTargets) {
    SetHero(PlayerDef::MaxTargetLockDistance, F(60.0f));
    SetHero(PlayerDef::CriticalRadius, F(5.0f));
    std::vector<Object*> all;
    for (int i = 0; i < 10; ++i)
        all.push_back(
            Enemy(VECTOR3D(30000.0f + (i - 5) * 1500.0f, 0.0f, 30000.0f - (8.0f + i * 3.0f) * kLu)));
    std::srand(7);
    std::set<Object*> cycle;
    int picks = 0, restarts = 0;
    for (int frame = 0; frame < 5 * 60 * 30; ++frame) {
        Object* o = all[static_cast<size_t>(std::rand() % 10)];
        if (std::rand() % 3 == 0) o->SetRendered(!o->WasRendered());
        if (std::rand() % 50 == 0)
            o->SetRunState(o->RunState() == Object::kRunNever ? Object::kRunAlways : Object::kRunNever);
        if (frame % 9 != 0) continue;
        hero->SelectNextTarget();
        Object* t = hero->GetTargetObject();
        const auto& c = hero->GetTargetCandidates();
        if (!t) {
            ASSERT_EQ(c.Count(), 0) << frame;
            continue;
        }
        ++picks;
        bool listed = false;
        for (int i = 0; i < c.Count(); ++i) listed = listed || c[i].object == t;
        ASSERT_TRUE(listed) << frame;
        ASSERT_TRUE(t->WasRendered() && t->RunState() != Object::kRunNever) << frame;
        if (hero->GetNumTargeted() == 1) {
            cycle.clear();
            ++restarts;
        }
        ASSERT_TRUE(cycle.insert(t).second) << "picked twice in one cycle at frame " << frame;
        ASSERT_LE(hero->GetNumTargeted(), 10);
    }
    EXPECT_GT(picks, 500);
    EXPECT_GT(restarts, 50);
}

}  // namespace playertargetingtest_cpp
}  // namespace
}  // namespace itemtest
