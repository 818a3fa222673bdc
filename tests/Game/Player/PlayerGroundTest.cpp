// The hero on the ground: its collider object, floors and slopes of the landscape, stepping and
// falling off ledges, standing on a moving and turning platform, sliding along a wall without
// entering it, invisible walls, a switch found as an interface object, and the jump, fall and
// landing timeline with its fall damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/ColliderTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/Timers.h"
#include "Engine/Debug/ErrorSink.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Player/PlayerTestSupport.h"
#include "Shared/ObjParams.h"

namespace {
namespace playergroundtest_cpp {

using collidetest::kFoot;

// An actor that keeps what is attached on each node, as one with a character would; nodes from 0
// to 20 exist.
class HoldingActor : public Actor {
public:
    explicit HoldingActor(Object* o) : Actor(o) {}
    bool AttachObject(int node, Object* object, bool hideUntilPlaced, bool) override {
        if (node < 0 || node > 20 || !object) return false;
        held[node] = object;
        hidden[node] = hideUntilPlaced;
        return true;
    }
    Object* DetachObject(int node) override {
        auto it = held.find(node);
        if (it == held.end()) return nullptr;
        Object* o = it->second;
        held.erase(it);
        return o;
    }
    std::map<int, Object*> held;
    std::map<int, bool> hidden;
};

using playertest::g_uiNow;

constexpr DatabaseID kRowsDb = 0x35;
constexpr float kStep = 600.0f;  // the hero's step height

class PlayerGroundTest : public playertest::PlayerFixture {
protected:
    enum { kStaticRow = kFirstOwnRow, kInvisibleRow, kSwitchRow, kSwordRow };

    void SetUp() override {
        ColliderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            SetUpRows(kRowsDb, {StaticObjectDef::kClassId, InvisibleStaticObjectDef::kClassId,
                                SwitchDef::kClassId, Player::kMeleeWeaponClass}));
        SetHero(PlayerDef::JumpAnim, 0x00130005);
        timers.Reset(true);
        g_GameState.UpdateTime();
        Player::ResetColliderError();
        ErrorSink::Clear();
        savedGravity = g_GameState.GetGravity();
        g_GameState.SetGravity(kGravity);
    }
    void TearDown() override {
        g_GameState.SetGravity(savedGravity);
        g_pjsMove.SetRawVector(VECTOR2D(0, 0));
        g_pjsMove.SetRawVector(VECTOR2D(0, 0));
        PlayerFixture::TearDown();
    }

    // The landscape's height at vertex (x, z) by a rule, over the whole 16 x 16 floor.
    template <class F>
    void Shape(F height) {
        Layer* l = g_Land.GetLayer(0);
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 16; ++x) l->SetVertHeight(x, z, height(x, z));
        l->UpdateBoundingBox();
    }

    // A flat square plate of half size h at height y.
    StaticModel* Plate(float h, float y) {
        std::array<VECTOR3D, 4> q = {VECTOR3D(-h, y, -h), VECTOR3D(-h, y, h), VECTOR3D(h, y, h),
                                     VECTOR3D(h, y, -h)};
        Facing(q.data(), VECTOR3D(0, 1, 0));
        return Mesh({q});
    }

    static constexpr float kGravity = 30000.0f;
    float savedGravity = 0.0f;
};

TEST_F(PlayerGroundTest, TheColliderObjectComesFromTheTemplateOnce) {
    SetHero(PlayerDef::Collider, -1);
    Object* o = Place(nullptr, VECTOR3D(8000, 0, 8000), first + kHeroRow, 900.0f);
    heroes.push_back(std::make_unique<Player>(o));
    Player* p = heroes.back().get();
    o->SetQFLObject(p);
    p->Initialize(nullptr);
    ErrorSink::Clear();
    EXPECT_EQ(p->SpawnCollider(), nullptr);
    EXPECT_EQ(p->SpawnCollider(), nullptr);
    int reports = 0;
    for (const std::string& e : ErrorSink::Take())
        if (e.find("Player does not have a Collider!") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
    // Without a collider the hero still stands on the ground.
    Frame(p);
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    EXPECT_FLOAT_EQ(o->GetPosition().y, 0.0f);
    p->GetCollider()->SetColliderObject(nullptr, false);
}

// Floors and slopes of the landscape: walkable ground keeps the hero on it; ground steeper than
// the walkable slope starts a sliding fall that drops a velocity pointing into the slope.
TEST_F(PlayerGroundTest, FloorsAndSlopes) {
    struct Case {
        float degrees;
        bool falls;
    } cases[] = {{0.0f, false}, {20.0f, false}, {35.0f, false}, {45.0f, true}, {60.0f, true}};
    float z = 1.5f * 2048.0f;  // each hero on its own strip, clear of the others' colliders
    for (const Case& c : cases) {
        z += 2.5f * 2048.0f;
        const float t = std::tan(c.degrees * 0.017453292f);
        Shape([t](int x, int) { return static_cast<float>(x) * 2048.0f * t; });
        const float x = 8.3f * 2048.0f;
        Player* p = MakeHero(VECTOR3D(x, x * t + 5.0f, z));
        p->SetJumpVelocity(VECTOR3D(-100.0f, 0.0f, 0.0f));  // into a slope rising along +x
        Frame(p);
        EXPECT_EQ(p->IsInState(ePS_Fall), c.falls) << c.degrees;
        if (c.falls) {
            EXPECT_TRUE(p->GetFlags() & Player::kSteepFall) << c.degrees;
            EXPECT_NEAR(p->GetJumpVelocity().x, 0.0f, 1e-3f) << c.degrees;
        } else {
            EXPECT_NEAR(p->GetEngineObject()->GetPosition().y, x * t, 2.0f) << c.degrees;
            EXPECT_TRUE(p->Constrained()) << c.degrees;
            // Walking up the slope keeps it on the ground.
            for (int f = 0; f < 10; ++f) Frame(p, VECTOR3D(200.0f, 0.0f, 0.0f));
            const VECTOR3D at = p->GetEngineObject()->GetPosition();
            EXPECT_NEAR(at.y, at.x * t, 2.0f) << c.degrees;
            EXPECT_FALSE(p->IsInState(ePS_Fall)) << c.degrees;
        }
    }
}

// Exactly on the ground the hero is snapped and lands; above it by less than the step height it
// neither lands nor falls and the constraint puts it down; a drop of the step height or more
// starts Fall.
TEST_F(PlayerGroundTest, StepsAndLedges) {
    struct Case {
        float above;
        bool falls;
    } cases[] = {{0.0f, false}, {kStep * 0.5f, false}, {kStep - 1.0f, false}, {kStep, true}, {3000.0f, true}};
    float x = 0.0f;
    for (const Case& c : cases) {
        x += 5000.0f;
        Player* p = MakeHero(VECTOR3D(x, c.above, 8000));
        Frame(p);
        EXPECT_EQ(p->IsInState(ePS_Fall), c.falls) << c.above;
        if (!c.falls) {
            EXPECT_FLOAT_EQ(p->GetEngineObject()->GetPosition().y, 0.0f) << c.above;
        }
        if (c.falls) {
            for (int f = 0; f < 100 && p->IsInState(ePS_Fall); ++f) Frame(p);
            EXPECT_FALSE(p->IsInState(ePS_Fall)) << c.above;
            EXPECT_FLOAT_EQ(p->GetEngineObject()->GetPosition().y, 0.0f) << c.above;
            EXPECT_TRUE(p->IsInState(ePS_Idle)) << c.above;
        }
    }
}

// Walking at an angle into a wall: the hero stops at the wall, slides along it, and no sphere of
// its collider is ever inside the wall.
TEST_F(PlayerGroundTest, WallsStopAndSlideNeverInside) {
    const float wx = 9000.0f;
    std::array<VECTOR3D, 4> q = {VECTOR3D(0, -500, -4000), VECTOR3D(0, 3000, -4000), VECTOR3D(0, 3000, 4000),
                                 VECTOR3D(0, -500, 4000)};
    Facing(q.data(), VECTOR3D(-1, 0, 0));
    Object* wall = Place(Mesh({q}), VECTOR3D(wx, 0, 8000), first + kStaticRow);
    ASSERT_NE(wall, nullptr);
    Player* p = MakeHero(VECTOR3D(8000, 0, 6000));
    float reach = 0.0f;
    for (int f = 0; f < 120; ++f) {
        Frame(p, VECTOR3D(60.0f, 0.0f, 30.0f));
        const VECTOR3D at = p->GetEngineObject()->GetPosition();
        reach = std::fmax(reach, at.x);
        ASSERT_LE(at.x + collidetest::kLeafRadius, wx + 1.0f) << "frame " << f;
        EXPECT_FLOAT_EQ(at.y, 0.0f);
    }
    const VECTOR3D end = p->GetEngineObject()->GetPosition();
    EXPECT_GT(reach, wx - collidetest::kLeafRadius - 30.0f);  // it reached the wall
    EXPECT_GT(end.z, 6000.0f + 120 * 30.0f * 0.9f);           // and slid along it
}

// An invisible wall blocks the hero only while "Does Player Collide With?" says so.
TEST_F(PlayerGroundTest, InvisibleWallsBlockOnlyWhenTheyCollideWithThePlayer) {
    std::array<VECTOR3D, 4> q = {VECTOR3D(0, -500, -4000), VECTOR3D(0, 3000, -4000), VECTOR3D(0, 3000, 4000),
                                 VECTOR3D(0, -500, 4000)};
    Facing(q.data(), VECTOR3D(-1, 0, 0));
    StaticModel* wall = Mesh({q});
    int* collide = g_Templatedb(first + kInvisibleRow)->GetParams().GetPointer(2, -1);
    ASSERT_NE(collide, nullptr);
    for (int playerCollide : {1, 0}) {
        *collide = playerCollide;
        const float z = playerCollide ? 5000.0f : 20000.0f;
        Place(wall, VECTOR3D(9000, 0, z), first + kInvisibleRow);
        Player* p = MakeHero(VECTOR3D(8000, 0, z));
        for (int f = 0; f < 40; ++f) Frame(p, VECTOR3D(60.0f, 0.0f, 0.0f));
        const float x = p->GetEngineObject()->GetPosition().x;
        if (playerCollide)
            EXPECT_LE(x + collidetest::kLeafRadius, 9001.0f);
        else
            EXPECT_GT(x, 10000.0f);
    }
}

// A switch beside the hero is told of it only through the detector's side: the hero lists it as
// an interface object, and the switch itself receives nothing.
TEST_F(PlayerGroundTest, ASwitchNearbyBecomesAnInterfaceObject) {
    Object* lever = Place(Ball(100.0f), VECTOR3D(8100, 100, 8000), first + kSwitchRow);
    Player* p = MakeHero(VECTOR3D(8000, 0, 8000));
    Frame(p);
    ASSERT_EQ(p->GetNumInterfaceObjects(), 1);
    EXPECT_EQ(p->GetInterfaceObject(0).object, lever);
    EXPECT_TRUE(Rec(lever).got.empty());
    // The next detect pass starts the list afresh.
    Move(lever, VECTOR3D(14000, 100, 14000));
    Frame(p);
    EXPECT_EQ(p->GetNumInterfaceObjects(), 0);
}

// Standing on a platform of another object: the hero lands on it, it carries the hero when it
// moves and turns it around its centre when it turns.
TEST_F(PlayerGroundTest, RidingAMovingAndTurningPlatform) {
    Object* plate = Place(Plate(1500.0f, 300.0f), VECTOR3D(8000, 0, 8000), first + kStaticRow);
    Player* p = MakeHero(VECTOR3D(8600, 1300, 8000));
    // It drops onto the plate and lands on it.
    for (int f = 0; f < 60 && !p->GetModelWalk()->GetObject(); ++f) Frame(p);
    ASSERT_NE(p->GetModelWalk()->GetObject(), nullptr) << "the hero walks on the plate";
    EXPECT_NEAR(p->GetEngineObject()->GetPosition().y, 300.0f, 1.0f);
    EXPECT_FALSE(p->IsInState(ePS_Fall));
    // Moving: the hero keeps its place on the plate.
    for (int f = 0; f < 10; ++f) {
        Move(plate, plate->GetPosition() + VECTOR3D(40.0f, 0.0f, 20.0f));
        Frame(p);
    }
    VECTOR3D rel = p->GetEngineObject()->GetPosition() - plate->GetPosition();
    EXPECT_NEAR(rel.x, 600.0f, 5.0f);
    EXPECT_NEAR(rel.z, 0.0f, 5.0f);
    EXPECT_NEAR(p->GetEngineObject()->GetPosition().y, 300.0f, 1.0f);
    // Turning: a quarter turn over 30 frames carries it round the centre and turns it with it.
    const VECTOR3D facing = p->GetFacing();
    for (int f = 0; f < 30; ++f) {
        g_Land.PreMove(plate);
        plate->GetFrameDirty().Rotate(1.5707963f / 30.0f, VECTOR3D::vUnitAxisY);
        plate->Moved();
        g_Land.PostMove(plate);
        Frame(p);
    }
    ASSERT_NE(p->GetModelWalk()->GetObject(), nullptr);
    rel = p->GetEngineObject()->GetPosition() - plate->GetPosition();
    const VECTOR3D expect = VECTOR3D(600.0f, 0.0f, 0.0f).Rotation(1.5707963f, VECTOR3D::vUnitAxisY);
    EXPECT_NEAR(rel.x, expect.x, 20.0f);
    EXPECT_NEAR(rel.z, expect.z, 20.0f);
    const VECTOR3D turned = facing.Rotation(1.5707963f, VECTOR3D::vUnitAxisY);
    EXPECT_GT(p->GetFacing().Dot(turned), 0.99f);
}

// A jump with the stick at rest: straight up at the vertical jump speed, a flight under gravity,
// and a landing that puts the constraint back and hurts nothing.
TEST_F(PlayerGroundTest, AJumpGoesUpFlightAndLands) {
    Player* p = MakeHero(VECTOR3D(8000, 0, 8000));
    Frame(p);
    ASSERT_EQ(p->JumpStateStartValidate(), 0);
    ASSERT_EQ(p->AddState(ePS_Jump), 1);
    EXPECT_FALSE(p->IsInState(ePS_Idle));
    EXPECT_FLOAT_EQ(p->GetJumpVelocity().y, 12000.0f);
    float peak = 0.0f;
    int frames = 0;
    while (p->IsInState(ePS_Jump) && frames < 100) {
        Frame(p);
        ++frames;
        const VECTOR3D at = p->GetEngineObject()->GetPosition();
        peak = std::fmax(peak, at.y);
        EXPECT_FLOAT_EQ(at.x, 8000.0f);
        EXPECT_FLOAT_EQ(at.z, 8000.0f);
        if (p->IsInState(ePS_Jump)) {
            EXPECT_FALSE(p->Constrained());
        }
    }
    // v^2 / 2g = 2400 and 2v / g = 0.8 s, taken in steps of 33 ms.
    EXPECT_NEAR(peak, 2400.0f, 250.0f);
    EXPECT_NEAR(frames, 24, 2);
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    EXPECT_TRUE(p->Constrained());
    EXPECT_FLOAT_EQ(p->GetEngineObject()->GetPosition().y, 0.0f);
    EXPECT_EQ(p->GetJumpVelocity().Mag2(), 0.0f);
    EXPECT_FLOAT_EQ(p->GetHealth(), 100.0f);
    // Without a jump animation the jump is refused.
    SetHero(PlayerDef::JumpAnim, 0);
    EXPECT_EQ(p->JumpStateStartValidate(), -6);
}

// Steering in the air: the stick's direction relative to the camera, a lower target taken at
// once, a higher one reached at the steering acceleration, never beyond the horizontal jump speed.
TEST_F(PlayerGroundTest, AirSteering) {
    Player* p = MakeHero(VECTOR3D(8000, 0, 8000));
    Frame(p);
    g_pjsMove.SetRawVector(VECTOR2D(0.0f, 1.0f));
    const VECTOR3D d = g_pjsMove.GetRelativeDirection(VECTOR3D::vUnitAxisX);
    ASSERT_EQ(p->AddState(ePS_Jump), 1);
    auto horizontal = [&] {
        const VECTOR3D v = p->GetJumpVelocity();
        return VECTOR3D(v.x, 0.0f, v.z);
    };
    EXPECT_NEAR((horizontal() - d * 10000.0f).Mag(), 0.0f, 1.0f);
    for (int f = 0; f < 6; ++f) Frame(p);  // turning at its rotation speed
    EXPECT_GT(p->GetFacing().Dot(d), 0.99f);
    EXPECT_NEAR(horizontal().Mag(), 10000.0f, 1.0f);
    g_pjsMove.SetRawVector(VECTOR2D(0.0f, 0.5f));
    Frame(p);
    EXPECT_NEAR(horizontal().Mag(), 5000.0f, 1.0f);
    g_pjsMove.SetRawVector(VECTOR2D(0.0f, 0.0f));
    Frame(p);
    EXPECT_NEAR(horizontal().Mag(), 0.0f, 1.0f);
    const float dt = 0.033f;
    float expect = 0.0f;
    g_pjsMove.SetRawVector(VECTOR2D(1.0f, 0.0f));
    for (int f = 0; f < 5 && p->IsInState(ePS_Jump); ++f) {
        Frame(p);
        expect = std::fmin(expect + 100000.0f * dt, 10000.0f);
        EXPECT_NEAR(horizontal().Mag(), expect, 5.0f) << f;
    }
}

// Fall damage from the speed of the descent: none at the least damaging speed, a share of the
// maximum health between it and the speed of full damage, all of it from there on; only a fall
// hurts.
TEST_F(PlayerGroundTest, FallDamageByLandingSpeed) {
    struct Case {
        float vy;
        bool falling;
        float health;
    } cases[] = {{-17000.0f, true, 100.0f}, {-26000.0f, true, 50.0f},   {-35000.0f, true, 0.0f},
                 {-50000.0f, true, 0.0f},   {-30000.0f, false, 100.0f}, {-8000.0f, true, 100.0f}};
    float x = 0.0f;
    for (const Case& c : cases) {
        x += 4000.0f;
        Player* p = MakeHero(VECTOR3D(x, 0, 8000));
        Frame(p);
        ASSERT_EQ(p->AddState(c.falling ? ePS_Fall : ePS_Jump), 1);
        p->SetJumpVelocity(VECTOR3D(0.0f, c.vy, 0.0f));
        p->HandleLanding();
        EXPECT_NEAR(p->GetHealth(), c.health, 0.01f) << c.vy;
        EXPECT_FALSE(p->IsInState(ePS_Fall) || p->IsInState(ePS_Jump)) << c.vy;
        EXPECT_TRUE(p->Constrained()) << c.vy;
    }
}

// A real drop: the fall starts off the ledge, damping leaves the descent alone, and the landing
// takes the damage of the speed it came down at.
TEST_F(PlayerGroundTest, ADropTakesTheDamageOfItsSpeed) {
    Player* p = MakeHero(VECTOR3D(8000, 12000, 8000));
    float vy = 0.0f;
    int frames = 0;
    do {
        g_uiNow += 33;
        g_GameState.UpdateTime();
        NextFrame();
        p->Run();
        vy = p->GetJumpVelocity().y;
        p->Detect();
        ++frames;
    } while (p->IsInState(ePS_Fall) && frames < 200);
    EXPECT_FALSE(p->IsInState(ePS_Fall));
    EXPECT_FLOAT_EQ(p->GetEngineObject()->GetPosition().y, 0.0f);
    ASSERT_LT(vy, -17000.0f);
    const float expect = 100.0f - std::fmin((-vy - 17000.0f) / 18000.0f, 1.0f) * 100.0f;
    EXPECT_NEAR(p->GetHealth(), expect, 0.05f);
    EXPECT_LT(p->GetHealth(), 100.0f);
}

// The Landing state plays its animation when there is one, ends at once without, and a hero found
// dead at its start goes to Death.
TEST_F(PlayerGroundTest, TheLandingStateStarts) {
    Player* p = MakeHero(VECTOR3D(8000, 0, 8000));
    Frame(p);
    ASSERT_EQ(p->AddState(ePS_Landing), 1);
    EXPECT_FALSE(p->IsInState(ePS_Landing));
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    SetHero(PlayerDef::JumpLanding, 0x00130007);
    ASSERT_EQ(p->AddState(ePS_Landing), 1);
    EXPECT_TRUE(p->IsInState(ePS_Landing));
    p->RemoveState(ePS_Landing, false);
    // Death holds only with an animation: a one-entry list of the landing's slot.
    SetHero(PlayerDef::DeathAnims, (1 << 16) | PlayerDef::JumpLanding);
    p->SetHealth(0.0f);
    ASSERT_EQ(p->AddState(ePS_Landing), 1);
    EXPECT_TRUE(p->IsInState(ePS_Death));
    EXPECT_FALSE(p->IsInState(ePS_Landing));
}

// The template's fixed attachments: each template on the node its channel entry names, an entry
// without a template or a channel skipped, lists of different lengths not used at all; attaching
// again on a node destroys what hung there.
TEST_F(PlayerGroundTest, FixedAttachmentsHangOnTheirNodes) {
    ObjectTemplate* hero = g_Templatedb(first + kHeroRow);
    const int n = PlayerDef::kNumParams;
    std::vector<int> values(hero->GetParams().GetBlock()->GetDataPointer(),
                            hero->GetParams().GetBlock()->GetDataPointer() + n);
    hero->GetParams().FreeTemplateParams();
    ASSERT_EQ(hero->GetParams().AddTemplateParams(n + 6), 0);
    int* data = hero->GetParams().GetBlock()->GetDataPointer();
    std::copy(values.begin(), values.end(), data);
    const int sword = first + kSwordRow;
    // Carried from the start: held, not dropping (a drop would make a collider of its own).
    g_Templatedb(sword)->GetParams().GetBlock()->GetDataPointer()[MeleeWeaponDef::StartState] = 2;
    const int lists[6] = {sword, -1, sword, 12, 3, -1};  // templates, then channels
    std::copy(lists, lists + 6, data + n);
    auto setLists = [&](int templates, int channels) {
        data[62] = (templates << 16) | n;
        data[63] = (channels << 16) | (n + 3);
    };

    Object* o = Place(nullptr, VECTOR3D(8000, 0, 8000), first + kHeroRow, 900.0f);
    heroes.push_back(std::make_unique<Player>(o));
    Player* p = heroes.back().get();
    o->SetQFLObject(p);
    HoldingActor actor(o);
    o->SetActor(&actor);
    const struct {
        const char* name;
        int templates, channels;
        size_t attached;
    } cases[] = {{"three of each", 3, 3, 1}, {"different lengths", 3, 2, 0}, {"none", 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        actor.held.clear();
        setLists(c.templates, c.channels);
        p->AttachAttachments();
        ASSERT_EQ(actor.held.size(), c.attached);
        for (const auto& [node, object] : actor.held) {
            spawned.push_back(object);
            EXPECT_EQ(node, 12);
            EXPECT_EQ(object->GetTemplateIndex(), sword);
            EXPECT_FALSE(actor.hidden[node]) << "shown from the start, as the hero is";
        }
    }

    // A second attachment on a node destroys the first; a null object only clears the node.
    setLists(3, 3);
    actor.held.clear();
    p->AttachAttachments();
    Object* first12 = actor.held.at(12);
    p->AttachAttachments();
    Object* second12 = actor.held.at(12);
    EXPECT_NE(second12, first12);
    EXPECT_TRUE(first12->IsDestroyed());
    EXPECT_FALSE(second12->IsDestroyed());
    EXPECT_EQ(p->AttachObject(12, nullptr, true, false, false), 0);
    EXPECT_EQ(actor.held.count(12), 0u);
    EXPECT_TRUE(second12->IsDestroyed());
    Object* third = g_ObjectManager.SpawnObject(o, nullptr, nullptr, sword);
    ASSERT_NE(third, nullptr);
    spawned.push_back(third);
    EXPECT_EQ(p->AttachObject(25, third, false, false, false), 0) << "no such node";
    // The destroyed two stay queued, whole, for the object manager's next pass. The fixture frees
    // them with the rest, while their templates and instance parameters are still there.
    spawned.push_back(first12);
    spawned.push_back(second12);
    o->SetActor(nullptr);
}

}  // namespace playergroundtest_cpp
}  // namespace
