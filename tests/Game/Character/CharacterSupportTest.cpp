// What walking characters share: the ranged-targeting positions NPCs shoot from and the game-side
// collision layer that moves them through the world.
#include <gtest/gtest.h>

#include "Engine/Collide/Collider.h"
#include <algorithm>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Character/CollisionSystem.h"
#include "Game/Character/RangedTargetingPosition.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Shared/DataResource.h"

namespace leveltest {
namespace {
namespace charactersupporttest_cpp {

bool Reported(const std::vector<std::string>& errors, const char* text) {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const std::string& e) { return e.find(text) != std::string::npos; });
}

class RangedTargetingTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        TargetingPositionManager::ClearPositions();
        m_iRow = Row(RangedTargetingPosition::kClassId);
        shooter = Place(nullptr, VECTOR3D(24000, 0, 8192), m_iPlainRow = Row(0x10106), 100.0f);
        target = Place(nullptr, VECTOR3D(30000, 0, 8192), m_iPlainRow, 100.0f);
    }
    void TearDown() override {
        TargetingPositionManager::ClearPositions();
        LevelObjectTest::TearDown();
    }
    Object* Position(const VECTOR3D& at) {
        auto* p = Put<RangedTargetingPosition>(m_iRow, at);
        EXPECT_EQ(p->Initialize(nullptr), 0);
        return p->GetEngineObject();
    }
    Object* Best(float minRange = 2000, float maxRange = 10000, float maxSelf = 4000) {
        TargetingPositionManager m;
        return m.GetBestPosition(shooter, target, -1, 1.0f, 1.0f, maxSelf, minRange, maxRange);
    }

    int m_iRow = -1, m_iPlainRow = -1;
    Object* shooter = nullptr;
    Object* target = nullptr;
};

TEST_F(RangedTargetingTest, TheBestFreePositionWinsAndMarksKeepPositionsOut) {
    // Mid-band beside the shooter scores 2; at the band's edge and the largest self distance, 0.
    Advance(1000);  // a mark at game time 0 would read as none
    Object* near = Position(VECTOR3D(24000, 0, 8192));
    Object* edge = Position(VECTOR3D(20000, 0, 8192));
    Position(VECTOR3D(1000, 0, 1000));  // beyond the self distance
    EXPECT_FALSE(near->IsVisible());
    EXPECT_EQ(TargetingPositionManager::NumPositions(), 3);
    EXPECT_EQ(Best(), near);
    TargetingPositionManager::SetOccupied(near, true);
    EXPECT_EQ(Best(), edge);
    TargetingPositionManager::SetOccupied(near, false);
    TargetingPositionManager::MarkAsBad(near);
    Advance(6900);
    EXPECT_EQ(Best(), edge);
    Advance(100);
    EXPECT_EQ(Best(), near);
    // Marks on an object that is no position change nothing.
    TargetingPositionManager::MarkAsBad(shooter);
    TargetingPositionManager::SetOccupied(shooter, true);
    EXPECT_EQ(Best(), near);
    // A range of 0 to 0 is 0.1 to 0.2 around the target's centre.
    Object* onTarget = Position(VECTOR3D(30000.15f, 0, 8192));
    EXPECT_EQ(Best(0.0f, 0.0f, 10000.0f), onTarget);
}

TEST_F(RangedTargetingTest, ASightTestKeepsCollidabilityAndABlockedPositionLoses) {
    // A floor at 1000 over the band between a high position and the target: no sight from there.
    AddFlat(eLayerFloor, 12, 3, 2, 2, 1000.0f);
    Object* high = Position(VECTOR3D(24000, 2000, 8192));
    Object* low = Position(VECTOR3D(23000, 0, 8192));
    target->SetNotCollideable(true);
    EXPECT_FALSE(TargetingPositionManager::CanSeeTarget(shooter, target, high, -1));
    EXPECT_TRUE(TargetingPositionManager::CanSeeTarget(shooter, target, low, -1));
    EXPECT_TRUE(target->IsNotCollideable());
    EXPECT_FALSE(shooter->IsNotCollideable());
    EXPECT_EQ(Best(), low);
    EXPECT_FALSE(TargetingPositionManager::CanSeeTarget(nullptr, target, low, -1));
}

TEST_F(RangedTargetingTest, APositionLooksUpItsEdgeOnce) {
    const int a = MoveNodeObject::AddNode(VECTOR3D(20000, 0, 8192), 2048, 0, eMoveNodeFloor);
    const int b = MoveNodeObject::AddNode(VECTOR3D(30000, 0, 8192), 2048, 0, eMoveNodeFloor);
    MoveNodeObject::AddLinkedEdge(a, b);
    MoveNodeObject::CompleteGraph();
    auto* p = Put<RangedTargetingPosition>(m_iRow, VECTOR3D(25000, 0, 8192));
    const int edge = p->GetNodeGraphEdge();
    EXPECT_NE(edge, -1);
    MoveNodeObject::ClearNodeGraph();
    EXPECT_EQ(p->GetNodeGraphEdge(), edge);
}

// ---- The collision layer ----------------------------------------------------------------------

constexpr unsigned int kDetect[] = {InvisibleStaticObjectDef::kClassId, StaticObjectDef::kClassId};
constexpr unsigned int kProximity[] = {PlayerDef::kClassId};

class CollisionLayerTest : public LevelObjectTest {
protected:
    void TearDown() override {
        MoveNodeObject::ClearNodeGraph();
        LevelObjectTest::TearDown();
    }
};

TEST_F(CollisionLayerTest, NotCollideableSkipsEveryStepAndTheProxyIsFlagged) {
    const int colliderRow = Row(ColliderDef::kClassId);
    Object* owner = Place(nullptr, VECTOR3D(8192, 0, 8192), Row(NPCDef::kClassId), 100.0f);
    CollisionSystem c(0.76604f, 0.4f, 409.6f, kDetect, 2, kProximity, 1);
    EXPECT_EQ(c.GetFlags(), CollisionSystem::kSweepOwner | CollisionSystem::kGroundWalking);
    EXPECT_NE(CollisionSystem::m_idShowColliderCheat, -1);
    c.Initialize(owner, colliderRow);
    Object* proxy = c.GetColliderObject();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetPosition(), owner->GetPosition());
    c.SetNotCollideable(true);
    EXPECT_TRUE(proxy->IsNotCollideable());
    const int soup = c.GetCollider()->GetPolySoupSize();
    c.PreCollide();
    c.Detect(nullptr);
    c.DetectNodeGraphEdge(0);
    c.ResolveCollisions();
    EXPECT_EQ(c.GetCollider()->GetPolySoupSize(), soup);
    EXPECT_EQ(c.NumTouchedObjects(), 0);
    // A template index saves as its identifier and loads back as the index.
    g_Templatedb(colliderRow)->SetTemplateId(0x7F0005);
    std::vector<unsigned char> buffer(64);
    DataResource out(eDataResourceWrite, 0, buffer.data(), 64, false);
    c.Save(&out);
    ASSERT_EQ(out.BytesWritten(), 4u);
    CollisionSystem d(0.76604f, 0.4f, 409.6f, kDetect, 2, kProximity, 1);
    DataResource in(eDataResourceRead, 0, buffer.data(), 4, false);
    d.Load(owner, &in);
    EXPECT_EQ(d.GetColliderTemplate(), colliderRow);
}

TEST_F(CollisionLayerTest, AnInvalidPlaceTakesTheMoveBack) {
    Object* owner = Place(nullptr, VECTOR3D(8192, 0, 8192), Row(NPCDef::kClassId), 100.0f);
    CollisionSystem c(0.76604f, 0.4f, 409.6f, kDetect, 2, kProximity, 1);
    ErrorSink::Clear();
    c.Initialize(owner, -1);
    EXPECT_TRUE(Reported(ErrorSink::Take(), "NPC does not have a Collider!"));
    c.SetFloorNorm(VECTOR3D(0, 1, 0));
    c.PostCollide();
    Move(owner, VECTOR3D(9000, 0, 8192));
    // Level ground: the move stands.
    c.PreCollide();
    EXPECT_FALSE(c.HandleInvalidPosition());
    EXPECT_EQ(owner->GetPosition().x, 9000.0f);
    // Off the ground beyond the snap distance while ground-walking: back to the last place.
    c.SetFlag(CollisionSystem::kOffGround, true);
    EXPECT_TRUE(c.HandleInvalidPosition());
    EXPECT_NE(c.GetFlags() & CollisionSystem::kMoveTakenBack, 0u);
    EXPECT_EQ(owner->GetPosition().x, 8192.0f);
    c.PreCollide();
    EXPECT_EQ(c.GetFlags() & CollisionSystem::kMoveTakenBack, 0u);
    // Too steep to stand on, but not ground-walking (falling): the move stands.
    c.SetFlag(CollisionSystem::kOffGround, false);
    c.SetFlag(CollisionSystem::kGroundWalking, false);
    c.SetFloorNorm(VECTOR3D(0.95f, 0.3f, 0).Normalized());
    EXPECT_TRUE(c.IsSliding());
    Move(owner, VECTOR3D(9000, 0, 8192));
    EXPECT_FALSE(c.HandleInvalidPosition());
    c.SetFlag(CollisionSystem::kGroundWalking, true);
    EXPECT_TRUE(c.HandleInvalidPosition());
}

TEST_F(CollisionLayerTest, LeavingTheEdgeRegionRaisesItsHullAsWalls) {
    const int a = MoveNodeObject::AddNode(VECTOR3D(4096, 0, 8192), 2048, 0, eMoveNodeFloor);
    const int b = MoveNodeObject::AddNode(VECTOR3D(20480, 0, 8192), 2048, 0, eMoveNodeFloor);
    MoveNodeObject::AddLinkedEdge(a, b);
    MoveNodeObject::CompleteGraph();
    Object* owner = Place(nullptr, VECTOR3D(8192, 0, 8192), Row(NPCDef::kClassId), 100.0f);
    CollisionSystem c(0.76604f, 0.4f, 409.6f, kDetect, 2, kProximity, 1);
    c.Initialize(owner, -1);
    // The walls are built around the collider's spheres: a ball stands in for the proxy's model.
    c.GetCollider()->SetColliderObject(Place(Ball(100.0f), owner->GetPosition()), true);
    ASSERT_GT(c.GetCollider()->GetNumLeafSpheres(), 0);
    c.PostCollide();
    Move(owner, VECTOR3D(9000, 0, 8192));
    c.DetectNodeGraphEdge(0);
    EXPECT_EQ(c.GetCollider()->GetPolySoupSize(), 0);
    Move(owner, VECTOR3D(9000, 0, 12000));
    c.DetectNodeGraphEdge(0);
    EXPECT_GT(c.GetCollider()->GetPolySoupSize(), 0);
}

}  // namespace charactersupporttest_cpp
}  // namespace
}  // namespace leveltest
