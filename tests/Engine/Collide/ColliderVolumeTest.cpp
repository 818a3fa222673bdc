// Scripted movers over 1,000 frames each, checked frame by frame: stopping at a wall, sliding along
// it, a wedge, a walkable and a steep slope, steps, walking off a ledge, riding a turning
// platform, and fifty movers at once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ColliderTestSupport.h"
#include "support/Volume.h"

using namespace collidetest;

namespace {

constexpr int kFrames = 1000;
constexpr float kGravity = 2.0f;  // units per frame per frame

class ColliderVolumeTest : public ColliderTest {
public:
    // A mover with its walker: the game's ground constraint in small. It rides the object it
    // stands on, falls when it stands on nothing, and stands on the floor the collider chose or
    // on the ground. As the game's movers do, it asks for horizontal response only while it
    // walks on something: a falling mover's drop is resolved like any other motion, so it lands.
    struct Walker {
        Mover m;
        ModelWalking* walk = nullptr;
        float vy = 0.0f;
        bool onFloor = false;
    };
    Walker MakeWalker(const VECTOR3D& at) {
        Walker w;
        w.m = MakeMover(at);
        w.walk = ModelWalk(w.m.body);
        return w;
    }
    void Tick(Walker& w, const VECTOR3D& input) {
        VECTOR3D p = w.m.body->GetPosition();
        if (w.walk->IsActive()) {
            w.walk->CalculateModelVelocities();
            Object* o = w.walk->GetObject();
            p += w.walk->GetDeltaPosition();
            const float t = -w.walk->GetDeltaAngle();
            const VECTOR3D c = o->GetPosition();
            const float dx = p.x - c.x, dz = p.z - c.z;
            p.x = c.x + dx * std::cos(t) - dz * std::sin(t);
            p.z = c.z + dx * std::sin(t) + dz * std::cos(t);
            w.vy = 0.0f;
        } else {
            w.vy -= kGravity;
        }
        const VECTOR3D before = w.m.body->GetPosition();
        Move(w.m.body, p);
        w.m.collider->UpdateLastPosition(before);
        VECTOR3D corr;
        Step(w.m, p + input + VECTOR3D(0, w.vy, 0), corr, w.onFloor, w.walk);
        w.onFloor = false;
        if (w.m.collider->IsOverFloor()) w.walk->StartWalk(w.m.collider->GetModelWalkingArguments());
        VECTOR3D at = w.m.body->GetPosition();
        if (w.walk->IsActive()) {
            const float h = w.walk->Update();
            if (w.walk->IsActive() && at.y <= h + kLeafRadius) {
                at.y = h;
                w.vy = 0.0f;
                w.onFloor = true;
            }
        }
        if (at.y <= 0.0f) {
            at.y = 0.0f;
            w.vy = 0.0f;
            w.onFloor = true;
        }
        Move(w.m.body, at);
        w.m.collider->UpdateLastPosition(at);
    }

    // A ramp rising along +x from (0, 0) to (run, rise), 800 wide, as one quad.
    StaticModel* Ramp(float run, float rise) {
        std::array<VECTOR3D, 4> q = {VECTOR3D(0, 0, -400), VECTOR3D(0, 0, 400), VECTOR3D(run, rise, 400),
                                     VECTOR3D(run, rise, -400)};
        Facing(q.data(), VECTOR3D(-rise, run, 0));
        return Mesh({q});
    }
    // A flat square plate of half size h at height y.
    StaticModel* Plate(float h, float y) {
        std::array<VECTOR3D, 4> q = {VECTOR3D(-h, y, -h), VECTOR3D(-h, y, h), VECTOR3D(h, y, h),
                                     VECTOR3D(h, y, -h)};
        Facing(q.data(), VECTOR3D(0, 1, 0));
        return Mesh({q});
    }
};

}  // namespace

TEST_F(ColliderVolumeTest, WallsStopAndSlideWedgesHold) {
    Place(WallModel(), VECTOR3D(4000, 0, 3000));
    Walker straight = MakeWalker(VECTOR3D(3000, 0, 2500));
    Walker angled = MakeWalker(VECTOR3D(3000, 0, 2050));
    float lastZ = angled.m.body->GetPosition().z;
    for (int f = 0; f < kFrames; ++f) {
        Tick(straight, VECTOR3D(7, 0, 0));
        Tick(angled, VECTOR3D(5, 0, 5));
        // Only while in front of the wall: past its end the angled mover walks on.
        for (const Walker* w : {&straight, &angled}) {
            if (w->m.body->GetPosition().z < 4000.0f - kLeafRadius) {
                ASSERT_LE(w->m.body->GetPosition().x + kLeafRadius, 4000.0f + 0.01f) << "frame " << f;
            }
        }
        // Sliding: the angled mover keeps going along the wall.
        const float z = angled.m.body->GetPosition().z;
        if (f > 250 && z < 4000.0f - kLeafRadius) {
            ASSERT_GT(z - lastZ, 4.0f) << "frame " << f;
        }
        lastZ = z;
    }
    EXPECT_GT(straight.m.body->GetPosition().x + kLeafRadius, 4000.0f - 7.5f);
    EXPECT_NEAR(straight.m.body->GetPosition().z, 2500.0f, 0.01f);

    // A wedge of 60 degrees: the mover walks into its point and stays between both walls.
    TearDown();
    SetUp();
    const float a = 3.14159265f / 6.0f;
    const VECTOR3D nl(-std::sin(a), 0, -std::cos(a)), nr(-std::sin(a), 0, std::cos(a));
    std::array<VECTOR3D, 4> left = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0),
                                    VECTOR3D(-2000 * std::cos(a), 600, 2000 * std::sin(a)),
                                    VECTOR3D(-2000 * std::cos(a), 0, 2000 * std::sin(a))};
    std::array<VECTOR3D, 4> right = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0),
                                     VECTOR3D(-2000 * std::cos(a), 600, -2000 * std::sin(a)),
                                     VECTOR3D(-2000 * std::cos(a), 0, -2000 * std::sin(a))};
    Facing(left.data(), nl);
    Facing(right.data(), nr);
    const VECTOR3D tip(5000, 0, 3000);
    Place(Mesh({left, right}), tip);
    Walker w = MakeWalker(VECTOR3D(3500, 0, 3100));
    for (int f = 0; f < kFrames; ++f) {
        Tick(w, VECTOR3D(8, 0, -0.5f));
        const VECTOR3D rel = w.m.body->GetPosition() - tip;
        ASSERT_LE(rel.Dot(-nl), -kLeafRadius + 0.5f) << "frame " << f;
        ASSERT_LE(rel.Dot(-nr), -kLeafRadius + 0.5f) << "frame " << f;
    }
    // It got into the point of the wedge and stopped there.
    EXPECT_GT(w.m.body->GetPosition().x, tip.x - 2.0f * kLeafRadius / std::sin(a) - 10.0f);
}

TEST_F(ColliderVolumeTest, SlopesStepsAndLedges) {
    // 40 degrees: walkable; the mover walks up and stands on it.
    const float t40 = std::tan(40.0f * 3.14159265f / 180.0f);
    Place(Ramp(1500, 1500 * t40), VECTOR3D(3500, 0, 3000));
    Walker up = MakeWalker(VECTOR3D(3000, 0, 3000));
    bool reachedTop = false;
    for (int f = 0; f < kFrames && !reachedTop; ++f) {
        Tick(up, VECTOR3D(4, 0, 0));
        const VECTOR3D p = up.m.body->GetPosition();
        const float ramp = std::fmin(std::fmax(p.x - 3500.0f, 0.0f), 1500.0f) * t40;
        if (p.x > 3530.0f && p.x < 4990.0f) {
            ASSERT_TRUE(up.onFloor) << "frame " << f;
            ASSERT_NEAR(p.y, ramp, 1.0f) << "frame " << f;
        }
        reachedTop = p.x >= 4990.0f;
    }
    EXPECT_TRUE(reachedTop);

    // 66 degrees: too steep; dropped onto it, the mover slides down to its foot.
    TearDown();
    SetUp();
    const float t66 = std::tan(66.0f * 3.14159265f / 180.0f);
    Place(Ramp(400, 400 * t66), VECTOR3D(3500, 0, 3000));
    Walker slide = MakeWalker(VECTOR3D(3700, 200 * t66 + 20, 3000));
    float lastY = slide.m.body->GetPosition().y;
    for (int f = 0; f < kFrames; ++f) {
        Tick(slide, VECTOR3D(0, 0, 0));
        const VECTOR3D p = slide.m.body->GetPosition();
        ASSERT_LE(p.y, lastY + 0.01f) << "frame " << f;
        if (p.y > 0.0f) {
            ASSERT_FALSE(slide.m.collider->IsOverFloor()) << "frame " << f;
        }
        lastY = p.y;
    }
    EXPECT_EQ(slide.m.body->GetPosition().y, 0.0f);
    EXPECT_LT(slide.m.body->GetPosition().x, 3500.0f);

    // Steps of 20 up to a landing, then off the landing's far edge: the mover climbs each step,
    // walks off and falls to the ground.
    TearDown();
    SetUp();
    for (int s = 0; s < 5; ++s) Place(Plate(150, 20.0f * (s + 1)), VECTOR3D(3300.0f + 150.0f * s, 0, 3000));
    Walker stairs = MakeWalker(VECTOR3D(3100, 0, 3000));
    float highest = 0.0f;
    bool fell = false;
    for (int f = 0; f < kFrames; ++f) {
        Tick(stairs, VECTOR3D(3, 0, 0));
        const VECTOR3D p = stairs.m.body->GetPosition();
        highest = std::fmax(highest, p.y);
        if (p.x > 4050.0f && p.y > 0.0f && !stairs.onFloor) fell = true;
        // Never below the step it stands over while on the stairs.
        const int step = static_cast<int>((p.x - 3150.0f) / 150.0f);
        if (p.x > 3160.0f && p.x < 3290.0f + 150.0f * 4 && step >= 0 && step < 5 && !fell) {
            ASSERT_GE(p.y, 20.0f * (step + 1) - 0.5f) << "frame " << f << " x " << p.x;
        }
    }
    EXPECT_FLOAT_EQ(highest, 100.0f);
    EXPECT_TRUE(fell);
    EXPECT_EQ(stairs.m.body->GetPosition().y, 0.0f);
}

TEST_F(ColliderVolumeTest, RidingATurningPlatform) {
    Object* platform = Place(Plate(600, 0), VECTOR3D(4000, 50, 4000));
    Walker rider = MakeWalker(VECTOR3D(4300, 60, 4000));
    const float radius = 300.0f;
    float angle = 0.0f;
    for (int f = 0; f < kFrames; ++f) {
        angle += 0.01f;
        Frame& fr = platform->GetFrameDirty();
        fr.SetAxis(0, VECTOR3D(std::cos(angle), 0, std::sin(angle)));
        fr.SetAxis(1, VECTOR3D(0, 1, 0));
        fr.SetAxis(2, VECTOR3D(-std::sin(angle), 0, std::cos(angle)));
        platform->Moved();
        Tick(rider, VECTOR3D(0, 0, 0));
        if (f < 20) continue;  // landing
        const VECTOR3D rel = rider.m.body->GetPosition() - platform->GetPosition();
        ASSERT_TRUE(rider.walk->IsActive()) << "frame " << f;
        ASSERT_NEAR(rider.m.body->GetPosition().y, 50.0f, 0.5f) << "frame " << f;
        ASSERT_NEAR(std::sqrt(rel.x * rel.x + rel.z * rel.z), radius, 2.0f) << "frame " << f;
    }
    // The rider went round with the platform.
    const VECTOR3D rel = rider.m.body->GetPosition() - platform->GetPosition();
    const float riderAngle = std::atan2(rel.z, rel.x);
    EXPECT_NEAR(std::remainder(riderAngle - angle, 6.2831853f), 0.0f, 0.2f);
}

TEST_F(ColliderVolumeTest, FiftyMoversAmongWalls) {
    // A pen of four walls; fifty movers wander inside for 1,000 frames and never leave it.
    StaticModel* wall = WallModel();
    Place(wall, VECTOR3D(7000, 0, 5000));  // east, facing west
    std::array<VECTOR3D, 4> west = {VECTOR3D(0, 0, -1000), VECTOR3D(0, 600, -1000), VECTOR3D(0, 600, 1000),
                                    VECTOR3D(0, 0, 1000)};
    Facing(west.data(), VECTOR3D(1, 0, 0));
    Place(Mesh({west}), VECTOR3D(5000, 0, 5000));
    std::array<VECTOR3D, 4> north = {VECTOR3D(-1000, 0, 0), VECTOR3D(-1000, 600, 0), VECTOR3D(1000, 600, 0),
                                     VECTOR3D(1000, 0, 0)};
    std::array<VECTOR3D, 4> south = north;
    Facing(north.data(), VECTOR3D(0, 0, -1));
    Facing(south.data(), VECTOR3D(0, 0, 1));
    Place(Mesh({north}), VECTOR3D(6000, 0, 6000));
    Place(Mesh({south}), VECTOR3D(6000, 0, 4000));
    std::srand(11);
    auto rnd = [](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
    };
    std::vector<Walker> movers;
    std::vector<VECTOR3D> heading;
    for (int i = 0; i < 50; ++i) {
        movers.push_back(MakeWalker(VECTOR3D(5100 + 36.0f * (i % 10) * 5, 0, 4100 + 36.0f * (i / 10) * 9)));
        // One draw a statement: the order of a call's arguments is the compiler's to choose, and
        // the run must be the same whichever compiler builds it.
        const float z = rnd(-1, 1);
        const float x = rnd(-1, 1);
        heading.push_back(VECTOR3D(x, 0, z));
    }
    for (int f = 0; f < testsupport::VolumeTurns(kFrames); ++f) {
        for (size_t i = 0; i < movers.size(); ++i) {
            if (f % 50 == 0) {
                const float speed = rnd(3, 15);
                const float z = rnd(-1, 1);
                const float x = rnd(-1, 1);
                heading[i] = VECTOR3D(x, 0, z).Normalized() * speed;
            }
            Tick(movers[i], heading[i]);
            const VECTOR3D p = movers[i].m.body->GetPosition();
            ASSERT_GE(p.x - kLeafRadius, 5000.0f - 0.5f) << "mover " << i << " frame " << f;
            ASSERT_LE(p.x + kLeafRadius, 7000.0f + 0.5f) << "mover " << i << " frame " << f;
            ASSERT_GE(p.z - kLeafRadius, 4000.0f - 0.5f) << "mover " << i << " frame " << f;
            ASSERT_LE(p.z + kLeafRadius, 6000.0f + 0.5f) << "mover " << i << " frame " << f;
            ASSERT_EQ(p.y, 0.0f);
        }
    }
}
