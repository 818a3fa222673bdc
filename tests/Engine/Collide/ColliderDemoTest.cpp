// The demo hero's collider model from the disc the build writes: its leaf spheres stand on the
// ground and reach the top of the character without a gap between them, so that a low ceiling or
// a ledge at head height meets the collider and not only the drawn hero; and walked into the
// point of the demo's wedge, it stops between both arms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "ColliderTestSupport.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"

namespace {
namespace colliderdemotest_cpp {

constexpr uint32_t ModelId(uint16_t unit) { return (18u << 16) | unit; }
constexpr uint32_t HeroId(uint16_t unit) { return (19u << 16) | unit; }
constexpr float kUnit = 2048.0f;     // world units a level unit
constexpr float kHeroHeight = 1.9f;  // the demo hero template's bounding box
constexpr float kTolerance = 0.01f;  // level units

class ColliderDemoTest : public collidetest::ColliderTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(collidetest::ColliderTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(disc.Open({"MODELS", "HERO"}, "MODELS.mdu"));
    }
    void TearDown() override {
        if (collider) {
            collider->SetColliderObject(nullptr, false);
            g_Collide.FreeCollider(collider);
        }
        collidetest::ColliderTest::TearDown();
        for (Model* m : loaded) m->Release(0);
        disc.Close();
    }
    Model* Load(uint32_t id) {
        Model* m = g_Modeldb.GetModelFromId(id);
        if (!m) return nullptr;
        loaded.push_back(m);
        if (!datatest::SpinUntil([m] { return !m->IsPending(); })) return nullptr;
        return m;
    }
    // The disc's wedge with its point at `tip`, and the hero's collider model as the moving shape.
    void PlaceWedgeForTheHero(const VECTOR3D& tip) {
        Model* wedge = Load(ModelId(8));
        ASSERT_NE(wedge, nullptr);
        ASSERT_TRUE(wedge->IsValid());
        Model* hero = Load(ModelId(11));
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(hero->IsValid());
        shape = static_cast<StaticModel*>(hero);
        Place(wedge, tip);
    }

    enginetest::DemoDisc disc;
    std::vector<Model*> loaded;
    Collider* collider = nullptr;
};

TEST_F(ColliderDemoTest, TheHerosColliderCoversTheCharacterFromFootToHead) {
    Model* character = Load(HeroId(1));
    ASSERT_NE(character, nullptr);
    ASSERT_TRUE(character->IsValid());
    Model* shape = Load(ModelId(11));
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->IsValid());

    // The character's own box, from its rest pose, lies inside the height its template gives.
    const BoundingBox& box = character->GetBoundingBox();
    const float characterTop =
        std::max(kHeroHeight * kUnit, (box.corner + box.edge[0] + box.edge[1] + box.edge[2]).y);
    const float characterBottom = std::min(0.0f, box.corner.y);

    Object* body = Place(shape, VECTOR3D(0, 0, 0), collidetest::kEmptyRow);
    collider = g_Collide.AllocateCollider();
    collider->SetColliderObject(body, false);
    ASSERT_FALSE(collider->IsModelPending());
    ASSERT_GE(collider->GetNumLeafSpheres(), 3);
    EXPECT_LE(collider->GetLowestSphereBottom(), characterBottom + kTolerance * kUnit);
    EXPECT_GE(collider->GetHighestSphereTop(), characterTop - kTolerance * kUnit)
        << "the collider's spheres reach " << collider->GetHighestSphereTop() / kUnit
        << " level units; the character stands " << characterTop / kUnit;

    // The leaves, bottom to top, overlap or touch: no height between foot and head is left open.
    auto* tree = dynamic_cast<StaticModel*>(shape);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetNodeType(), eBTreeSpheres);
    const BoundingSphere* spheres = tree->GetSpheres();
    std::vector<std::pair<float, float>> spans;
    for (int n = 1; n < tree->GetNumNodes(); ++n) {
        if (tree->GetChildren()[n].first != 0) continue;
        const BoundingSphere& s = spheres[n];
        spans.emplace_back(s.center.y - s.radius, s.center.y + s.radius);
        // Every leaf lies inside the root sphere, which the broad tests use.
        EXPECT_LE((s.center - spheres[0].center).Mag() + s.radius, spheres[0].radius + 1.0f) << "leaf " << n;
    }
    ASSERT_EQ(static_cast<int>(spans.size()), collider->GetNumLeafSpheres());
    std::sort(spans.begin(), spans.end());
    float reached = spans.front().second;
    for (size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].first, reached + 1.0f)
            << "a gap between " << reached / kUnit << " and " << spans[i].first / kUnit;
        reached = std::max(reached, spans[i].second);
    }

    // The collision box of the model is as tall as the character.
    const BoundingBox& sb = shape->GetBoundingBox();
    EXPECT_GE((sb.corner + sb.edge[0] + sb.edge[1] + sb.edge[2]).y, kHeroHeight * kUnit - kTolerance * kUnit);
}

// The wedge's two arms, 0.1 level units thick, meet at 60 degrees with the point at the model's
// origin, open toward -x. Walked into the point from the open side, straight or drifting toward
// either arm, the hero's collider slides along an arm into the point and stops there, keeping its
// spheres' radius from both arms' inner faces and its feet on the ground: both arms' polygons meet
// every sphere, not only those of the arm the sweep reached first.
TEST_F(ColliderDemoTest, TheHeroStopsInTheWedgesPointBetweenBothArms) {
    const VECTOR3D tip(20000, 0, 16000);
    ASSERT_NO_FATAL_FAILURE(PlaceWedgeForTheHero(tip));
    // Inward normals of the arms' inner faces, toward the open side between them.
    const VECTOR3D south(-0.5f, 0, 0.866025f), north(-0.5f, 0, -0.866025f);
    const float radius = 0.15f * kUnit;                // the body spheres
    const float stop = radius / std::sin(0.5235988f);  // from the point, where both faces hold them
    for (const float drift : {0.0f, 0.2f, -0.2f}) {
        SCOPED_TRACE(testing::Message() << "drift " << drift);
        Mover m = MakeMover(tip + VECTOR3D(-3000, 0, 300 * drift));
        const VECTOR3D heading = VECTOR3D(1, 0, drift).Normalized() * 150.0f;
        VECTOR3D corr;
        for (int f = 0; f < 60; ++f) {
            const VECTOR3D at = Step(m, m.body->GetPosition() + heading, corr, true);
            const VECTOR3D rel = at - tip;
            ASSERT_GE(rel.Dot(south), radius - 1.0f) << "into the south arm, frame " << f;
            ASSERT_GE(rel.Dot(north), radius - 1.0f) << "into the north arm, frame " << f;
            ASSERT_EQ(at.y, 0.0f) << "frame " << f;
        }
        EXPECT_GT(m.body->GetPosition().x, tip.x - stop - heading.Mag() - 10.0f) << "got into the point";
        // Out of the next walk's way.
        Move(m.body, VECTOR3D(2000, 0, 2000));
        m.collider->SetColliderObjectPosition(VECTOR3D(2000, 0, 2000));
    }
}

// The demo crate's polygons (its box tree's one node) hold each of the demo's colliders at its
// face, the hero's and the figures' alike, walked at it head on and glancing off a corner.
TEST_F(ColliderDemoTest, TheCratesFacesHoldTheHerosAndTheFiguresColliders) {
    Model* crate = Load(ModelId(1));
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(crate->IsValid());
    const float half = 0.25f * kUnit;
    const VECTOR3D at(20000, 0, 16000);
    Place(crate, at);
    struct Case {
        uint16_t unit;
        float radius;  // its largest body sphere, level units
    };
    for (const Case c : {Case{11, 0.15f}, Case{14, 0.2f}}) {
        Model* col = Load(ModelId(c.unit));
        ASSERT_NE(col, nullptr);
        ASSERT_TRUE(col->IsValid());
        shape = static_cast<StaticModel*>(col);
        for (const float offset : {0.0f, 0.8f * half}) {
            SCOPED_TRACE(testing::Message() << "collider unit " << c.unit << " offset " << offset);
            Mover m = MakeMover(at + VECTOR3D(-3000, 0, offset));
            VECTOR3D corr;
            for (int f = 0; f < 40; ++f) {
                const VECTOR3D p = Step(m, m.body->GetPosition() + VECTOR3D(120, 0, 0), corr, true);
                const float dx = std::fabs(p.x - at.x) - half, dz = std::fabs(p.z - at.z) - half;
                const float outside = std::hypot(std::max(dx, 0.0f), std::max(dz, 0.0f));
                ASSERT_GE(outside, c.radius * kUnit - 2.0f) << "into the crate, frame " << f;
            }
            // Out of the next walk's way.
            Move(m.body, VECTOR3D(2000, 0, 2000));
            m.collider->SetColliderObjectPosition(VECTOR3D(2000, 0, 2000));
        }
    }
}

// The wedge's arms in the xz plane of its model (world units), each a thin quad: the south arm
// (z below the point) and the north one.
const std::array<std::array<VECTOR3D, 4>, 2> kArms = {{
    {VECTOR3D(0, 0, 0), VECTOR3D(102.4f, 0, -177.4f), VECTOR3D(-3444.9f, 0, -2225.4f),
     VECTOR3D(-3547.3f, 0, -2048.0f)},
    {VECTOR3D(0, 0, 0), VECTOR3D(102.4f, 0, 177.4f), VECTOR3D(-3444.9f, 0, 2225.4f),
     VECTOR3D(-3547.3f, 0, 2048.0f)},
}};

// Distance in x and z from a point to a convex quad; 0 inside it.
float DistanceToQuad(const VECTOR3D& p, const std::array<VECTOR3D, 4>& q) {
    float nearest = 1e30f;
    int sides = 0;
    for (size_t i = 0; i < 4; ++i) {
        const VECTOR3D& a = q[i];
        const VECTOR3D& b = q[(i + 1) % 4];
        const float ex = b.x - a.x, ez = b.z - a.z, px = p.x - a.x, pz = p.z - a.z;
        sides += ex * pz - ez * px > 0.0f ? 1 : -1;
        const float t = std::clamp((px * ex + pz * ez) / (ex * ex + ez * ez), 0.0f, 1.0f);
        nearest = std::min(nearest, std::hypot(px - ex * t, pz - ez * t));
    }
    return sides == 4 || sides == -4 ? 0.0f : nearest;
}

// 1,100 frames of the hero's collider around the demo wedge: into its point, along the north arm's
// inner face and round its end, along its outer side, past the outer point and into it from the
// far side, along the south arm's outer face, round its end and back into the point. Each leg
// steers toward a target for 100 frames; targets inside an arm or the point hold the hero against
// the arms. Every frame the body spheres stay clear of both arms and the feet on the ground.
TEST_F(ColliderDemoTest, ScriptedLegsAroundTheWedge) {
    const VECTOR3D tip(20000, 0, 16000);
    ASSERT_NO_FATAL_FAILURE(PlaceWedgeForTheHero(tip));
    const float radius = 0.15f * kUnit;
    constexpr float kSpeed = 120.0f;
    struct Leg {
        VECTOR3D target;  // relative to the point
        bool reached;     // the hero gets there (the target is clear of the arms)
    };
    const Leg legs[] = {
        {VECTOR3D(0, 0, 0), false},        {VECTOR3D(-1500, 0, 2500), false},
        {VECTOR3D(-4500, 0, 3500), true},  {VECTOR3D(0, 0, 1200), true},
        {VECTOR3D(1500, 0, 0), true},      {VECTOR3D(0, 0, 0), false},
        {VECTOR3D(0, 0, -1500), true},     {VECTOR3D(-2000, 0, -600), false},
        {VECTOR3D(-4500, 0, -3000), true}, {VECTOR3D(-4500, 0, -300), true},
        {VECTOR3D(-300, 0, -100), false},
    };
    Mover m = MakeMover(tip + VECTOR3D(-4500, 0, 0));
    VECTOR3D corr;
    int frame = 0;
    for (const Leg& leg : legs) {
        SCOPED_TRACE(testing::Message() << "toward " << leg.target.x << " " << leg.target.z);
        for (int f = 0; f < 100; ++f, ++frame) {
            VECTOR3D d = tip + leg.target - m.body->GetPosition();
            d.y = 0.0f;
            if (d.Mag() > kSpeed) d = d * (kSpeed / d.Mag());
            const VECTOR3D at = Step(m, m.body->GetPosition() + d, corr, true);
            for (size_t a = 0; a < kArms.size(); ++a)
                ASSERT_GE(DistanceToQuad(at - tip, kArms[a]), radius - 1.0f)
                    << "arm " << a << " frame " << frame;
            ASSERT_EQ(at.y, 0.0f) << "frame " << frame;
        }
        if (leg.reached) {
            EXPECT_LT((m.body->GetPosition() - (tip + leg.target)).Mag(), 1.0f);
        }
    }
    // Back in the point, held by both inner faces.
    EXPECT_GT(m.body->GetPosition().x, tip.x - radius / std::sin(0.5235988f) - kSpeed - 10.0f);
}

}  // namespace colliderdemotest_cpp
}  // namespace
