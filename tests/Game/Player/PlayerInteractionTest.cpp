// The hero's usable objects: the interface-object search that picks the newest contact and starts
// a switch use, a push or a climb, the Switch state in front of a lever, gripping and being pushed
// back by a pushable block, the climbing checks and a ladder that vanishes under the hero, and
// the Grab Ledge state's hoist delay, letting go and refusal without a hang animation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Input/InputDevice.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Level/Ladder.h"
#include "Game/Level/Pushable.h"
#include "Game/Level/Switch.h"
#include "Game/Player/PlayerCombatTestSupport.h"

namespace itemtest {
namespace {
namespace playerinteractiontest_cpp {

using gametest::F;

enum { kSword, kProps, kSwitchRow, kPushRow, kLadderRow, kBlockCollider, kLedgeRow };
constexpr DataUnitID kUseSwitch = 0x00130050, kPushIdle = 0x00130051, kHang = 0x00130052, kHoist = 0x00130053,
                     kShimmyL = 0x00130054, kShimmyR = 0x00130055;
const VECTOR3D kAt(30000.0f, 0.0f, 30000.0f);
// Template flags of an object that neither runs nor detects when made.
constexpr unsigned int kIdleAtStart = 0x6;

class PlayerInteractionTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(0x5C, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, SwitchDef::kClassId,
                           PushableDef::kClassId, LadderDef::kClassId, ColliderDef::kClassId,
                           StaticObjectDef::kClassId});
        for (int r : {kSwitchRow, kLadderRow}) g_Templatedb(Own(r))->SetFlagBits(kIdleAtStart);
        SetParam(Own(kPushRow), PushableDef::Collider, Own(kBlockCollider));
        SetHero(PlayerDef::UseSwitchAnim, static_cast<int>(kUseSwitch));
        SetHero(PlayerDef::PushIdle, static_cast<int>(kPushIdle));
        camera = Place(nullptr, kAt + VECTOR3D(0, 2000, 4000), first + kColliderRow, 10.0f);
        g_ObjectManager.SetCameraObject(camera);
        g_pjsMove.Lock(0.0f, VECTOR3D());
    }
    void TearDown() override {
        g_ObjectManager.SetCameraObject(nullptr);
        for (auto& o : own) o->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        own.clear();
        CombatFixture::TearDown();
        // The sticks read the released controller again: the next test starts at rest.
        for (PseudoJoystick* js : {&g_pjsMove, &g_pjsLook, &g_pjsFPAim, &g_pjsFPMove})
            js->Lock(0.0f, VECTOR3D());
        UpdatePseudoJoysticks();
    }
    template <class T>
    T* Make(int row, const VECTOR3D& at, float half = 100.0f, float turn = 0.0f) {
        Object* o = Place(Block(half), at, Own(row), half * 1.8f);
        if (turn != 0.0f) o->GetFrameDirty().Rotate(turn, 1);
        own.push_back(std::make_unique<T>(o));
        T* t = static_cast<T*>(own.back().get());
        o->SetQFLObject(t);
        EXPECT_EQ(t->Initialize(nullptr), 0);
        return t;
    }
    // A lever ahead of the hero, facing it.
    Switch* Lever(std::vector<std::pair<int, int>> params = {}) {
        for (auto [i, v] : params) SetParam(Own(kSwitchRow), i, v);
        return Make<Switch>(kSwitchRow, kAt + VECTOR3D(0, 0, -600.0f), 100.0f, 3.14159265f);
    }
    // A block ahead whose grip point is where the hero stands.
    Pushable* Crate() { return Make<Pushable>(kPushRow, kAt + VECTOR3D(0, 0, -2000.0f), 1500.0f); }
    void Action(bool down) { pad.next[ePadTriangle] = down ? 1.0f : 0.0f; }
    // The contacts of a detect pass, then the next frame's input and search.
    void Touch(std::initializer_list<QFLObject*> touched) {
        for (QFLObject* q : touched) hero->AddInterfaceObjectEntry(q->GetEngineObject(), 0);
        Tick();
        hero->ProcessInterfaceObjects();
    }
    Object* camera = nullptr;
    std::vector<std::unique_ptr<QFLObject>> own;
};

TEST_F(PlayerInteractionTest, TappingNextToALeverAndABlockUsesTheOneTouchedLast) {
    Switch* lever = Lever();
    Pushable* crate = Crate();
    Action(true);
    Touch({crate, lever});
    EXPECT_TRUE(hero->IsInState(ePS_Switch));
    EXPECT_EQ(hero->GetInterfaceObject(), lever->GetEngineObject());
    EXPECT_TRUE(lever->IsMoving());
    EXPECT_EQ(hero->GetNumInterfaceObjects(), 0) << "the list is emptied";
}

TEST_F(PlayerInteractionTest, HoldingTheActionNextToBothGripsOnlyTheBlock) {
    Switch* lever = Lever();
    Pushable* crate = Crate();
    Action(true);
    Tick();  // the press is past: only held now
    Touch({crate, lever});
    EXPECT_TRUE(hero->IsInState(ePS_PushPull));
    EXPECT_EQ(hero->GetInterfaceObject(), crate->GetEngineObject());
    EXPECT_FALSE(lever->IsMoving());
}

TEST_F(PlayerInteractionTest, ASearchThatStartsNothingLeavesNoInterfaceObject) {
    Lever();
    Pushable* crate = Crate();
    Touch({crate});  // the action not pressed
    EXPECT_EQ(hero->GetInterfaceObject(), nullptr);
    EXPECT_EQ(hero->GetNumInterfaceObjects(), 0);
    EXPECT_TRUE(hero->IsInState(ePS_Idle));
}

TEST_F(PlayerInteractionTest, TheLeverPutsTheHeroInFrontOfItFacingIt) {
    Switch* lever = Lever();
    Action(true);
    Touch({lever});
    ASSERT_TRUE(hero->IsInState(ePS_Switch));
    EXPECT_EQ(Playing(), kUseSwitch);
    EXPECT_TRUE(hero->IsNotDetecting());
    const VECTOR3D& p = hero->GetEngineObject()->GetPosition();
    EXPECT_NEAR(p.x, kAt.x, 1.0f);
    EXPECT_NEAR(p.z, kAt.z - 600.0f + 300.0f * std::cos(10.0f * 0.017453292f), 1.0f);
    EXPECT_NEAR(hero->GetFacing().z, -1.0f, 1e-3f);
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_Switch));
    EXPECT_TRUE(hero->IsInState(ePS_Idle));
    EXPECT_FALSE(hero->IsNotDetecting());
    EXPECT_EQ(hero->GetInterfaceObject(), nullptr);
}

TEST_F(PlayerInteractionTest, ALeverNotAnimatedForTheHeroIsUsedInPlaceAndIdleFollowsAtOnce) {
    Switch* lever = Lever({{SwitchDef::TranslateAndAnimate, 0}});
    Action(true);
    Touch({lever});
    EXPECT_TRUE(lever->IsMoving());
    EXPECT_FALSE(hero->IsInState(ePS_Switch));
    EXPECT_TRUE(hero->IsInState(ePS_Idle));
    EXPECT_FALSE(hero->IsNotDetecting()) << "the hero detects again";
    EXPECT_FLOAT_EQ(hero->GetEngineObject()->GetPosition().z, kAt.z);
}

TEST_F(PlayerInteractionTest, ARefusingLeverLeavesTheHeroWhereItIs) {
    Switch* lever = Lever({{SwitchDef::Enabled, 0}});
    Action(true);
    Touch({lever});
    EXPECT_FALSE(hero->IsInState(ePS_Switch));
    EXPECT_FLOAT_EQ(hero->GetEngineObject()->GetPosition().z, kAt.z);
    EXPECT_FALSE(hero->IsNotDetecting());
}

TEST_F(PlayerInteractionTest, TheLeversReachSideAndTheHerosFacingDecideTheUse) {
    struct Case {
        VECTOR3D offset;  // of the lever from the hero
        float turn;       // of the lever about y
        float angle;      // activation angle
        float heroTurn;
        int expected;
    } cases[] = {
        {VECTOR3D(0, 0, -600), 3.14159265f, 45.0f, 0.0f, 0},
        {VECTOR3D(0, 0, -600), 0.0f, 45.0f, 0.0f, -6},           // from behind
        {VECTOR3D(0, 0, -600), 0.0f, 0.0f, 0.0f, 0},             // an angle of 0: any side
        {VECTOR3D(0, 0, -2100), 3.14159265f, 45.0f, 0.0f, -6},   // beyond one level unit
        {VECTOR3D(0, 0, -600), 3.14159265f, 45.0f, 1.0f, -6},    // facing 57 degrees away
        {VECTOR3D(400, 0, -600), 3.14159265f, 90.0f, -0.6f, 0},  // anywhere on its side
    };
    for (const Case& c : cases) {
        SetParam(Own(kSwitchRow), SwitchDef::ActivationAngle, F(c.angle));
        Switch* lever = Make<Switch>(kSwitchRow, kAt + c.offset, 100.0f, c.turn);
        ::Frame& f = hero->GetEngineObject()->GetFrameDirty();
        f = ::Frame();
        f.position = kAt;
        f.Rotate(c.heroTurn, 1);
        hero->SetInterfaceObject(lever->GetEngineObject());
        EXPECT_EQ(hero->UseSwitchStateStartValidate(), c.expected)
            << c.offset.x << " " << c.offset.z << " " << c.angle;
    }
}

TEST_F(PlayerInteractionTest, TheGripValidatorNeverMovesTheHeroAndABlockedBlockPullsItHalfway) {
    Pushable* crate = Crate();
    hero->GetEngineObject()->GetFrameDirty().position.z += 100.0f;
    const VECTOR3D before = hero->GetEngineObject()->GetPosition();
    hero->SetInterfaceObject(crate->GetEngineObject());
    EXPECT_EQ(hero->PushPullStateStartValidate(), 0);
    EXPECT_FLOAT_EQ((hero->GetEngineObject()->GetPosition() - before).Mag(), 0.0f);
    Action(true);
    Tick();
    Touch({crate});
    ASSERT_TRUE(hero->IsInState(ePS_PushPull));
    hero->GetEngineObject()->GetFrameDirty().position.z = kAt.z + 300.0f;
    GameMessage blocked(Player::kMsgPushableBlocked, nullptr);
    g_pMessage->Message(crate->GetEngineObject(), hero->GetEngineObject(), &blocked, sizeof blocked, 7);
    EXPECT_NEAR(hero->GetEngineObject()->GetPosition().z, kAt.z + 150.0f, 0.5f);
}

TEST_F(PlayerInteractionTest, ABlockBehindTheHeroOrFarOffCannotBeGripped) {
    Pushable* behind = Make<Pushable>(kPushRow, kAt + VECTOR3D(0, 0, 2000.0f), 1500.0f);
    hero->SetInterfaceObject(behind->GetEngineObject());
    EXPECT_EQ(hero->PushPullStateStartValidate(), -6);
    Pushable* far = Make<Pushable>(kPushRow, kAt + VECTOR3D(0, 0, -5000.0f), 1500.0f);
    hero->SetInterfaceObject(far->GetEngineObject());
    EXPECT_EQ(hero->PushPullStateStartValidate(), -6);
}

// ---- Ladders ----

class PlayerLadderTest : public PlayerInteractionTest {
protected:
    void SetUp() override {
        PlayerInteractionTest::SetUp();
        for (int i = PlayerDef::LadderClimbCycle; i <= PlayerDef::LadderIdleAnim; ++i)
            SetHero(i, static_cast<int>(0x00130060u + static_cast<unsigned int>(i)));
    }
    // A ladder ahead of the hero facing it, 2000 high from the ground.
    Ladder* Rungs(const VECTOR3D& offset = VECTOR3D(0, 1000, -400)) {
        return Make<Ladder>(kLadderRow, kAt + offset, 1000.0f, 3.14159265f);
    }
    void Stick(float ly) {
        pad.next[ePadLeftStickUp] = ly > 0 ? 0.4f + 0.6f * ly : 0.0f;
        pad.next[ePadLeftStickDown] = ly < 0 ? 0.4f - 0.6f * ly : 0.0f;
        Tick();
        UpdatePseudoJoysticks();
    }
};

TEST_F(PlayerLadderTest, TheStickMustPointAtTheLadderFromItsFacedSide) {
    Ladder* l = Rungs();
    hero->SetInterfaceObject(l->GetEngineObject());
    EXPECT_EQ(hero->ClimbStateStartValidate(), -6) << "neither moving nor strafing";
    Stick(1.0f);
    hero->AddState(ePS_Move);
    EXPECT_EQ(hero->ClimbStateStartValidate(), 0);
    Stick(-1.0f);
    EXPECT_EQ(hero->ClimbStateStartValidate(), -6) << "pointing away";
    Stick(1.0f);
    Ladder* back = Make<Ladder>(kLadderRow, kAt + VECTOR3D(0, 1000, -400), 1000.0f, 0.0f);
    hero->SetInterfaceObject(back->GetEngineObject());
    EXPECT_EQ(hero->ClimbStateStartValidate(), -6) << "from behind";
    SetHero(PlayerDef::LadderIdleAnim, 0);
    hero->SetInterfaceObject(l->GetEngineObject());
    hero->AddState(ePS_Move);
    ErrorSink::Clear();
    EXPECT_EQ(hero->ClimbStateStartValidate(), -6);
    EXPECT_TRUE(Said("missing ladder animation!"));
}

TEST_F(PlayerLadderTest, AHeroAboveTheLaddersFootByItsHeightMountsFromTheTopOnItsSide) {
    Ladder* l = Rungs();
    hero->SetInterfaceObject(l->GetEngineObject());
    const float height = hero->GetEngineObject()->GetBoundingBox().edge[1].y;
    EXPECT_EQ(hero->ClimbStateGetMountAnim(), DataUnitID(0x00130060u + PlayerDef::LadderDismountBottom));
    ::Frame& f = hero->GetEngineObject()->GetFrameDirty();
    f.position.y = height + 10.0f;
    // The ladder turned about y: its +x axis is the world's -x.
    f.position.x = kAt.x - 50.0f;
    EXPECT_EQ(hero->ClimbStateGetMountAnim(), DataUnitID(0x00130060u + PlayerDef::LadderDismountTopL));
    f.position.x = kAt.x + 50.0f;
    EXPECT_EQ(hero->ClimbStateGetMountAnim(), DataUnitID(0x00130060u + PlayerDef::LadderDismountTopR));
}

TEST_F(PlayerLadderTest, ALadderThatVanishesUnderTheClimbingHeroDropsItIntoAFall) {
    auto o = std::make_unique<Object>();
    SimpleFrame at;
    at.position = kAt + VECTOR3D(0, 1000, -400);
    o->MakeObject(Own(kLadderRow), g_Templatedb(Own(kLadderRow)), &at, true);
    hero->SetInterfaceObject(o.get());
    hero->RemoveAllStates();
    hero->ForceStates(1u << ePS_Climb);
    o->Free();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_Climb));
    EXPECT_TRUE(hero->IsInState(ePS_Fall));
}

// ---- Grab Ledge ----

class PlayerLedgeTest : public PlayerInteractionTest {
protected:
    void SetUp() override {
        PlayerInteractionTest::SetUp();
        SetHero(PlayerDef::HangAnim, static_cast<int>(kHang));
        SetHero(PlayerDef::HoistAnim, static_cast<int>(kHoist));
        SetHero(PlayerDef::ShimmyLAnim, static_cast<int>(kShimmyL));
        SetHero(PlayerDef::ShimmyRAnim, static_cast<int>(kShimmyR));
        SetParam(Own(kLedgeRow), StaticObjectDef::IsLedge, 1);
    }
    // A wall ahead of the hero whose top edge the hero's hands reach, and the hero hanging there.
    void Hang() {
        // The hero's body: a sphere of 900 about its middle (the test hero has no model).
        const BoundingSphere body(VECTOR3D(0, 900, 0), 900.0f);
        hero->GetEngineObject()->SetBoundingSphere(&body);
        hero->GetEngineObject()->MarkBoundingAsCached();
        // The top 150 below the hands, which rose 400 in the last step.
        const float top = hero->GetEngineObject()->GetWorldSpaceBSphere().center.y + 1230.0f - 150.0f;
        Object* wall =
            Place(Block(1000.0f), VECTOR3D(kAt.x, top - 1000.0f, kAt.z - 1150.0f), Own(kLedgeRow), 1800.0f);
        ASSERT_TRUE(
            hero->GetLedgeAnalyzer()->CheckForGrabLedge(wall, hero->GetEngineObject(), VECTOR3D(0, 400, 0)));
        hero->AddState(ePS_Fall);  // a ledge is grabbed from the air
        ASSERT_EQ(hero->AddState(ePS_GrabLedge), 1);
        ASSERT_TRUE(hero->IsInState(ePS_GrabLedge));
        ASSERT_FALSE(hero->IsInState(ePS_Fall));
    }
    void Stick(float ly) {
        pad.next[ePadLeftStickUp] = ly > 0 ? ly : 0.0f;
        pad.next[ePadLeftStickDown] = ly < 0 ? -ly : 0.0f;
    }
};

TEST_F(PlayerLedgeTest, TheHoistWaitsOutItsDelayAndEndsTheHangWhenItsAnimationEnds) {
    Hang();
    EXPECT_EQ(Playing(), kHang);
    Stick(1.0f);
    Tick(100);
    EXPECT_NE(Playing(), kHoist) << "not in the first 0.3 s";
    for (int i = 0; i < 4 && Playing() != kHoist; ++i) Tick(100);
    EXPECT_EQ(Playing(), kHoist);
    EXPECT_LT(hero->GetGrabLedgeTimer(), 0.0f);
    pad.next[ePadCross] = 1.0f;  // jump is ignored during the hoist
    Tick();
    EXPECT_TRUE(hero->IsInState(ePS_GrabLedge));
    actor->Finish();
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_GrabLedge));
    EXPECT_TRUE(hero->IsInState(ePS_Idle));
}

TEST_F(PlayerLedgeTest, PullingBackOrJumpingLetsGoIntoAFall) {
    Hang();
    Stick(-1.0f);
    Tick();
    EXPECT_FALSE(hero->IsInState(ePS_GrabLedge));
    EXPECT_TRUE(hero->IsInState(ePS_Fall));
}

TEST_F(PlayerLedgeTest, ALedgeThatIsNotHoistableKeepsTheHeroHanging) {
    SetParam(Own(kLedgeRow), StaticObjectDef::IsLedgeHoistable, 0);
    Hang();
    Stick(1.0f);
    for (int i = 0; i < 10; ++i) Tick(100);
    EXPECT_EQ(Playing(), kHang);
    EXPECT_TRUE(hero->IsInState(ePS_GrabLedge));
}

TEST_F(PlayerLedgeTest, WithoutAHangAnimationTheHeroCannotHang) {
    SetHero(PlayerDef::HangAnim, 0);
    ErrorSink::Clear();
    hero->AddState(ePS_GrabLedge);
    EXPECT_TRUE(Said("Player has no ledge hang animation!"));
    EXPECT_FALSE(hero->IsInState(ePS_GrabLedge));
}

}  // namespace playerinteractiontest_cpp
}  // namespace
}  // namespace itemtest
