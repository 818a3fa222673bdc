// The collider, model walking and the collision geometry utilities.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "ColliderTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Shared/DataResource.h"

using namespace collidetest;

namespace {

CollideUtils& U() { return g_CollideUtils; }

bool Reported(const std::vector<std::string>& errors, const char* text) {
    for (const std::string& e : errors)
        if (e.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// ---- Geometry utilities --------------------------------------------------------------------------

TEST(CollideUtilsTest, SegmentsPolygonsAndSpheres) {
    // XZ crossings: an end point meeting counts, collinear overlap does not.
    VECTOR3D hit;
    float t = -1.0f;
    EXPECT_EQ(U().LineIntersectionXZ({0, 0, 0}, {10, 5, 0}, {10, 0, -5}, {10, 0, 5}, &hit, &t), 1);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(hit.x, 10.0f);
    EXPECT_FLOAT_EQ(hit.y, 0.0f);
    EXPECT_EQ(U().LineIntersectionXZ({0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {15, 0, 0}, nullptr, nullptr), 0);

    // A point on an edge of a triangle whose inside gives -1: inside by one winding, outside by
    // the either-winding rule.
    VECTOR3D a(0, 0, 0), b(10, 0, 0), c(0, 0, 10);
    const VECTOR3D up(0, 1, 0);
    EXPECT_TRUE(U().IsPointInProjectionOfPoly1({2, 5, 2}, &a, &b, &c, nullptr, up, nullptr, false, false));
    EXPECT_TRUE(U().IsPointInProjectionOfPoly1({2, 5, 2}, &a, &b, &c, nullptr, up, nullptr, false, true));
    EXPECT_TRUE(U().IsPointInProjectionOfPoly1({5, 5, 0}, &a, &b, &c, nullptr, up, nullptr, false, false));
    EXPECT_FALSE(U().IsPointInProjectionOfPoly1({5, 5, 0}, &a, &b, &c, nullptr, up, nullptr, false, true));
    EXPECT_FALSE(U().IsPointInProjectionOfPoly1({20, 5, 20}, &a, &b, &c, nullptr, up, nullptr, false, false));

    // The tolerant test: within the tolerance of the centroid even for a degenerate triangle; a
    // point 25 outside an edge counts with tolerance 30 and not with 20.
    VECTOR3D d0(0, 0, 0), d1(10, 0, 0), d2(20, 0, 0);
    EXPECT_TRUE(
        U().IsPointInProjectionOfPoly2({12, 0, 5}, &d0, &d1, &d2, nullptr, up, nullptr, false, 30.0f));
    VECTOR3D q0(0, 0, 0), q1(0, 0, 200), q2(200, 0, 200), q3(200, 0, 0);
    EXPECT_TRUE(U().IsPointInProjectionOfPoly2({225, 0, 100}, &q0, &q1, &q2, &q3, up, nullptr, true, 30.0f));
    EXPECT_FALSE(U().IsPointInProjectionOfPoly2({225, 0, 100}, &q0, &q1, &q2, &q3, up, nullptr, true, 20.0f));

    // Segment against polygon: a hit from behind counts; a hit point is written when the plane is
    // crossed even if the polygon is missed.
    EXPECT_EQ(U().LinePolyIntersection({2, 10, 2}, {0, -20, 0}, a, b, c, c, nullptr, false, &hit), 1);
    EXPECT_EQ(U().LinePolyIntersection({2, -10, 2}, {0, 20, 0}, a, b, c, c, nullptr, false, &hit), 1);
    hit = VECTOR3D(99, 99, 99);
    EXPECT_EQ(U().LinePolyIntersection({50, 10, 50}, {0, -20, 0}, a, b, c, c, nullptr, false, &hit), 0);
    EXPECT_FLOAT_EQ(hit.x, 50.0f);
    EXPECT_FLOAT_EQ(hit.y, 0.0f);
    EXPECT_EQ(U().LinePolyIntersection({150, 10, 150}, {0, -20, 0}, q0, q1, q2, q3, nullptr, true, nullptr),
              1);
    EXPECT_EQ(U().LinePolyIntersection({1, 1, 1}, {0, 0, 0}, a, b, c, c, nullptr, false, nullptr), 0);

    // Point to segment beyond either end measures to that end.
    VECTOR3D closest, off;
    EXPECT_FLOAT_EQ(U().PointToLineSegmentDistance({0, 0, 0}, {10, 0, 0}, {-3, 4, 0}, &closest, &t, &off),
                    5.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(U().PointToLineSegmentDistance({0, 0, 0}, {10, 0, 0}, {13, 4, 0}, &closest, &t, &off),
                    5.0f);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(off.x, -3.0f);
    EXPECT_FLOAT_EQ(U().PointToLineSegmentDistance({1, 1, 1}, {1, 1, 1}, {1, 1, 4}, &closest, &t, nullptr),
                    3.0f);

    // Line against sphere: the whole segment inside gives one crossing.
    int count = -1;
    VECTOR3D pts[2];
    EXPECT_TRUE(U().LineSphereIntersection({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 10.0f, count, pts));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(U().LineSphereIntersection({-20, 0, 0}, {40, 0, 0}, {0, 0, 0}, 10.0f, count, pts));
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(pts[0].x, -10.0f);
    EXPECT_FLOAT_EQ(pts[1].x, 10.0f);
    EXPECT_FALSE(U().LineSphereIntersection({-20, 20, 0}, {40, 0, 0}, {0, 0, 0}, 10.0f, count, nullptr));

    // Sphere against polygon: the five outcomes.
    struct Case {
        VECTOR3D centre;
        float radius;
        SpherePolyResult result;
        bool hit;
    } cases[] = {
        {{50, 5, 50}, 10, eSpherePolyFace, true},       {{205, 3, -4}, 10, eSpherePolyCorner, true},
        {{100, 3, -8}, 10, eSpherePolyEdge, true},      {{400, 3, 400}, 10, eSpherePolyPlaneOnly, false},
        {{50, 30, 50}, 10, eSpherePolyOffPlane, false},
    };
    VECTOR3D tri[3] = {{0, 0, 0}, {0, 0, 200}, {200, 0, 0}};
    for (const Case& k : cases) {
        SpherePolyResult r = eSpherePolyUndecided;
        EXPECT_EQ(U().SpherePolyIntersection(BoundingSphere(k.centre, k.radius), tri, false, nullptr, &r),
                  k.hit);
        EXPECT_EQ(r, k.result) << k.centre.x << " " << k.centre.z;
    }

    // The parabola's vertex below both lower samples; a vertex that is not strictly lower.
    float x = 0, y = 0;
    EXPECT_EQ(U().MinQuad(0, 1, 0.5f, 0.25f, 1, 0.25f, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 0.15625f);
    EXPECT_EQ(U().MinQuad(0, 1, 0.5f, 0.5f, 1, 1, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_EQ(U().MinQuad(0, 1, 0, 2, 1, 3, &x, &y), 0);
    EXPECT_NEAR(U().DistanceBetweenLineSegments({0, 0, 0}, {10, 0, 0}, {5, 3, -5}, {5, 3, 5}), 3.0f, 1e-3f);
}

TEST(CollideUtilsTest, MeshesOfBoxesListsAndTangentSquares) {
    const BoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(10, 0, 0), VECTOR3D(0, 20, 0), VECTOR3D(0, 0, 30));
    CollideMesh* m = U().CreateModelFromBoundingBox(&box);
    ASSERT_EQ(m->numVertices, 8);
    ASSERT_EQ(m->numPolygons, 6);
    EXPECT_EQ(m->vertices[7], VECTOR3D(10, 20, 30));
    // Every face's plane (third, second, first corner) faces out of the box.
    const VECTOR3D centre(5, 10, 15);
    for (int i = 0; i < 6; ++i) {
        const POLYGON& p = m->polygons[i];
        EXPECT_TRUE(p.IsFourVertex());
        Plane pl;
        pl.SetFromThreePoints(m->vertices[p.m_awVertex[2]], m->vertices[p.m_awVertex[1]],
                              m->vertices[p.m_awVertex[0]]);
        EXPECT_LT(pl.Distance(centre), 0.0f) << "face " << i;
    }
    CollideUtils::FreeModel(m);

    const BoundingSphere s(VECTOR3D(0, 0, 0), 10.0f), other(VECTOR3D(100, 0, 0), 5.0f);
    CollideMesh* t = U().CreateTangentPolyModelFromBoundingSphere(&s, &other);
    ASSERT_EQ(t->numPolygons, 2);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(t->vertices[i].x, 10.0f, 1e-4f);
    EXPECT_NEAR((t->vertices[3] - t->vertices[0]).Mag(), 20.0f * std::sqrt(2.0f), 1e-3f);
    CollideUtils::FreeModel(t);
}

// ---- Collider set-up -----------------------------------------------------------------------------

TEST_F(ColliderTest, BindingLeafSpheresAndTheFrameBracket) {
    Collider* unbound = g_Collide.AllocateCollider();
    colliders.push_back(unbound);
    EXPECT_EQ(unbound->GetLargestSphereRadius(), 0.0f);
    EXPECT_FALSE(unbound->IsColliderObjectSet());

    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    Collider* c = m.collider;
    ASSERT_FALSE(c->IsModelPending());
    ASSERT_EQ(c->GetNumLeafSpheres(), 3);
    EXPECT_EQ(c->GetLeafNodeIndexFromNode(0), -1);
    EXPECT_FLOAT_EQ(c->GetLowestSphereBottom(), 0.0f);
    EXPECT_FLOAT_EQ(c->GetHighestSphereTop(), 180.0f);
    EXPECT_FLOAT_EQ(c->GetLargestSphereRadius(), kLeafRadius);
    // The first frame after binding has no velocity.
    EXPECT_EQ(c->GetVelocity(), VECTOR3D());

    // Disabling the root (no leaf) changes nothing; disabling a leaf does.
    c->DisableSphere(0);
    EXPECT_FALSE(c->IsSphereEnabled(0));
    c->DisableSphere(2);
    EXPECT_FALSE(c->IsSphereEnabled(2));
    EXPECT_TRUE(c->IsSphereEnabled(3));
    c->EnableAllSpheres();
    EXPECT_TRUE(c->IsSphereEnabled(2));

    // During the sweep the spheres carry the frame's motion; afterwards their own radii, and the
    // collider object stands where the mover went.
    const VECTOR3D to(3100, 0, 3000);
    Move(m.body, to);
    c->PreCollisionDetection(to, 0, nullptr);
    EXPECT_FLOAT_EQ(c->GetVelocity().x, 100.0f);
    EXPECT_FLOAT_EQ(shape->GetSpheres()[kFoot].radius, kLeafRadius + 100.0f);
    EXPECT_FLOAT_EQ(shape->GetSpheres()[0].radius, 95.0f + 100.0f);
    EXPECT_EQ(m.shape->GetPosition(), VECTOR3D(3000, 0, 3000));
    c->SetFootNodeHeight(50.0f);
    c->SetHorizontalResponse(true);
    c->AddToVelocity(VECTOR3D(0, -7, 0));
    c->PostCollisionDetection();
    EXPECT_FLOAT_EQ(shape->GetSpheres()[kFoot].radius, kLeafRadius);
    EXPECT_FLOAT_EQ(shape->GetSpheres()[0].radius, 95.0f);
    EXPECT_EQ(c->GetVelocity().y, 0.0f);
    EXPECT_FLOAT_EQ(m.shape->GetPosition().x, 3100.0f);
    // Foot height: the object goes so that the foot centre (30 above it) is 50 above the mover.
    EXPECT_FLOAT_EQ(m.shape->GetPosition().y, -7.0f + 50.0f - 30.0f);
    EXPECT_FALSE(c->UseFootNodeHeight());

    // Ceiling walking turns the object once; up is -Y while on.
    c->SetCeilingWalking(true);
    c->SetCeilingWalking(true);
    EXPECT_EQ(c->GetUpVector(), VECTOR3D(0, -1, 0));
    EXPECT_FLOAT_EQ(m.shape->GetFrame().m[1][1], -1.0f);
    c->SetCeilingWalking(false);
    EXPECT_FLOAT_EQ(m.shape->GetFrame().m[1][1], 1.0f);

    // Save and Load carry the flag word only.
    c->SetDrawSpheres(true);
    unsigned char bytes[64] = {};
    DataResource out(eDataResourceWrite, 0, bytes, sizeof bytes, false);
    c->Save(&out);
    Collider* copy = g_Collide.AllocateCollider();
    colliders.push_back(copy);
    DataResource in(eDataResourceRead, 0, bytes, sizeof bytes, false);
    copy->Load(&in);
    EXPECT_EQ(copy->GetFlags(), c->GetFlags());
    EXPECT_EQ(copy->GetNumLeafSpheres(), 0);
}

// ---- Walkable and slideable polygons --------------------------------------------------------------

TEST_F(ColliderTest, SlopeRejectionAndSlideablePolygonsOffTheFoot) {
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    Collider* c = m.collider;
    struct Row {
        SlopeRejectType type;
        bool ceiling;
        float y;
        bool rejected;
    } rows[] = {
        {eSlopeRejectNone, false, 1.0f, false},     {eSlopeRejectWalkable, false, 0.8f, true},
        {eSlopeRejectWalkable, false, 0.6f, false}, {eSlopeRejectWalkable, false, -1.0f, false},
        {eSlopeRejectSlideable, false, 0.6f, true}, {eSlopeRejectSlideable, false, 0.3f, false},
        {eSlopeRejectWalkable, true, -0.8f, true},  {eSlopeRejectWalkable, true, 0.8f, false},
    };
    for (const Row& r : rows) {
        c->SetSlopeRejectType(r.type);
        c->SetCeilingWalking(r.ceiling);
        EXPECT_EQ(c->IsWalkablePolyRejected(r.y), r.rejected) << r.type << " " << r.ceiling << " " << r.y;
    }
    c->SetCeilingWalking(false);
    c->SetSlopeRejectType(eSlopeRejectNone);

    // A steep polygon whose centroid is below the foot's centre stays off the foot while sliding
    // is allowed; not otherwise.
    VECTOR3D steep[4] = {{3050, -20, 2900}, {3050, 40, 2900}, {3060, 40, 3100}, {3060, -20, 3100}};
    LeafSphereEntry* foot = c->GetFootSphereEntry();
    ASSERT_NE(foot, nullptr);
    c->SetSlidingAllowed(true);
    int i = c->AddWorldPolyToSoup(true, steep, foot, false);
    ASSERT_GE(i, 0);
    EXPECT_EQ(foot->m_daSoupIndices.Find(i), -1);
    EXPECT_TRUE(c->DoesFootSphereRejectSlideablePoly(i));
    c->SetSlidingAllowed(false);
    i = c->AddWorldPolyToSoup(true, steep, foot, false);
    EXPECT_GE(foot->m_daSoupIndices.Find(i), 0);
    c->ClearPolySoup();
    c->ClearPolySoupIndices();

    // SetFloorNorm remembers the old normal only for a real change.
    c->SetFloorNorm(VECTOR3D(0, 1, 0.001f), true);
    EXPECT_EQ(c->GetPrevFloorNorm(), VECTOR3D(0, 1, 0));
    const VECTOR3D tilted = VECTOR3D(0.3f, 0.9f, 0).Normalized();
    c->SetFloorNorm(tilted, true);
    EXPECT_EQ(c->GetPrevFloorNorm(), VECTOR3D(0, 1, 0.001f));
    EXPECT_EQ(c->GetFloorChangePosition(), c->GetLastPosition());
}

TEST_F(ColliderTest, TheHighestWalkablePolygonUnderTheFootIsTheFloor) {
    // Two platforms under the mover at heights 10 and 20, and one 100 below: the mover steps down
    // by 5 onto them and the one at 20 is chosen.
    auto plate = [&](float y) {
        std::array<VECTOR3D, 4> q = {VECTOR3D(-300, y, -300), VECTOR3D(-300, y, 300), VECTOR3D(300, y, 300),
                                     VECTOR3D(300, y, -300)};
        Facing(q.data(), VECTOR3D(0, 1, 0));
        return q;
    };
    for (int pass = 0; pass < 3; ++pass) {
        TearDown();
        SetUp();
        const float heights[3][2] = {{10, 20}, {-100, -100}, {10, 20}};
        Object* low = Place(Mesh({plate(heights[pass][0])}), VECTOR3D(3000, 0, 3000));
        Object* high = Place(Mesh({plate(heights[pass][1])}), VECTOR3D(3000, 0, 3000));
        Mover m = MakeMover(VECTOR3D(3000, 25, 3000));
        if (pass == 2) m.collider->SetCannotWalk(true);
        VECTOR3D corr;
        Step(m, VECTOR3D(3010, 20, 3000), corr);
        if (pass == 0) {
            EXPECT_TRUE(m.collider->IsOverFloor());
            EXPECT_EQ(m.collider->GetFloorObject(), high);
            const ModelWalkingArgs* a = m.collider->GetModelWalkingArguments();
            EXPECT_EQ(a->m_pObject, high);
            EXPECT_EQ(a->m_iFootNode, kFoot);
            EXPECT_EQ(a->m_iPolygon, 0);
            EXPECT_EQ(a->m_bQuad, 1);
            // The corners are in the floor object's frame.
            EXPECT_FLOAT_EQ(a->m_avCorners[0].y, 20.0f);
        } else {
            // Too far below the foot, or the mover cannot walk: no floor.
            EXPECT_FALSE(m.collider->IsOverFloor());
        }
        (void)low;
    }
}

// ---- Model walking -------------------------------------------------------------------------------

namespace {

// The walk of the foot on the first polygon of an object's model, a quad or a triangle, with its
// corners in model space.
ModelWalkingArgs FirstPolygon(Object* walked, bool quad) {
    ModelWalkingArgs args;
    args.m_pObject = walked;
    args.m_bQuad = quad ? 1 : 0;
    args.m_iPolygon = 0;
    args.m_iFootNode = kFoot;
    Model* m = walked->GetModel(0);
    const POLYGON p0 = m->GetPolygons()[0];
    for (int k = 0; k < (quad ? 4 : 3); ++k) args.m_avCorners[k] = m->GetVertices()[p0.m_awVertex[k]];
    m->Release(0);
    return args;
}

}  // namespace

TEST_F(ColliderTest, ModelWalkingFollowsTheWalkedObject) {
    std::array<VECTOR3D, 4> q = {VECTOR3D(-200, 0, -200), VECTOR3D(-200, 0, 200), VECTOR3D(200, 0, 200),
                                 VECTOR3D(200, 0, -200)};
    Facing(q.data(), VECTOR3D(0, 1, 0));
    Object* platform = Place(Mesh({q}, true), VECTOR3D(3000, 100, 3000));
    Object* other = Place(Mesh({q}, true), VECTOR3D(6000, 100, 3000));
    Object* host = Place(HeroShape(), VECTOR3D(3000, 100, 3000), kEmptyRow);
    ModelWalking* w = ModelWalk(host);
    const ModelWalkingArgs args = FirstPolygon(platform, false);

    // A fresh walk: the height of the plane, the heading taken from the object.
    w->StartWalk(&args);
    EXPECT_TRUE(w->IsActive());
    EXPECT_FLOAT_EQ(w->GetHeight(), 100.0f);
    const float heading = w->GetAngle();
    // The same object again keeps the angle and the last position.
    Move(platform, VECTOR3D(3010, 100, 3000));
    w->StartWalk(&args);
    EXPECT_EQ(w->GetAngle(), heading);
    EXPECT_EQ(w->GetLastPosition(), VECTOR3D(3000, 100, 3000));
    w->CalculateModelVelocities();
    EXPECT_FLOAT_EQ(w->GetDeltaPosition().x, 10.0f);

    // Turning from heading 3.1 to -3.1 is a small turn.
    auto setHeading = [&](Object* o, float a) {
        Frame& f = o->GetFrameDirty();
        f.SetAxis(0, VECTOR3D(std::sin(a), 0, -std::cos(a)));
        f.SetAxis(1, VECTOR3D(0, 1, 0));
        f.SetAxis(2, VECTOR3D(std::cos(a), 0, std::sin(a)));
        o->Moved();
    };
    setHeading(platform, 3.1f);
    w->CalculateModelVelocities();
    EXPECT_NEAR(w->GetAngle(), 3.1f, 1e-5f);
    setHeading(platform, -3.1f);
    w->CalculateModelVelocities();
    EXPECT_NEAR(w->GetDeltaAngle(), 3.1f - (-3.1f) - 6.283185f, 1e-4f);
    // A z axis standing upright gives no turn.
    Frame& f = platform->GetFrameDirty();
    f.SetAxis(2, VECTOR3D(0, 1, 0));
    w->CalculateModelVelocities();
    EXPECT_EQ(w->GetDeltaAngle(), 0.0f);
    setHeading(platform, 0.0f);

    // A different object ends the old walk first.
    ModelWalkingArgs second = args;
    second.m_pObject = other;
    Move(host, VECTOR3D(6000, 100, 3000));
    w->StartWalk(&second);
    EXPECT_EQ(w->GetObject(), other);
    EXPECT_FLOAT_EQ(w->GetLastPosition().x, 6000.0f);

    // The foot moving onto the neighbouring triangle hands the walk over; leaving the model ends
    // it. A foot 25 units past the edge still counts.
    Move(host, VECTOR3D(6000, 100, 3000));
    w->StartWalk(&second);
    for (float x : {-150.0f, 150.0f}) {
        Move(host, VECTOR3D(6000 + x, 100, 3000 + x * 0.9f));
        w->Update();
        EXPECT_TRUE(w->IsActive()) << x;
    }
    Move(host, VECTOR3D(6225, 100, 3000));
    w->Update();
    EXPECT_TRUE(w->IsActive());
    Move(host, VECTOR3D(6500, 100, 3000));
    w->Update();
    EXPECT_FALSE(w->IsActive());

    // Ceiling walking: the second call does nothing.
    w->StartWalk(&second);
    w->SetCeilingWalking(true);
    EXPECT_FALSE(w->IsActive());
    EXPECT_EQ(w->GetNormal(), VECTOR3D(0, -1, 0));
    Move(host, VECTOR3D(6000, 100, 3000));
    w->StartWalk(&second);
    w->SetCeilingWalking(true);
    EXPECT_TRUE(w->IsActive());
}

// A walked model that turns or is hidden. The polygon's corners stay in its model space, so the
// foot test and the height go through the model's frame as it is now; a hidden model ends the walk
// unless its kind is a ghost in the collide filter.
TEST_F(ColliderTest, ModelWalkingOnATurningOrHiddenModel) {
    // A ramp 800 square rising one in four along its model's +x.
    std::array<VECTOR3D, 4> q = {VECTOR3D(-400, -100, -400), VECTOR3D(-400, -100, 400),
                                 VECTOR3D(400, 100, 400), VECTOR3D(400, 100, -400)};
    Facing(q.data(), VECTOR3D(-200, 800, 0));
    const VECTOR3D centre(3000, 500, 3000);
    Object* ramp = Place(Mesh({q}), centre);
    Object* host = Place(HeroShape(), centre, kEmptyRow);
    ModelWalking* w = ModelWalk(host);
    ModelWalkingArgs args = FirstPolygon(ramp, true);

    struct Case {
        float turn;    // of the ramp about y, radians
        VECTOR3D off;  // of the host from the ramp's centre
        bool over;     // the foot is over the turned polygon
    } cases[] = {
        {0.0f, VECTOR3D(200, 0, 0), true},
        {1.5707963f, VECTOR3D(0, 0, 200), true},
        {1.5707963f, VECTOR3D(0, 0, -300), true},
        // 500 along x: past the unturned square's edge (400 and the tolerance of 30), inside the
        // square turned by 45 degrees, whose corner reaches 566.
        {0.0f, VECTOR3D(500, 0, 0), false},
        {0.7853982f, VECTOR3D(500, 0, 0), true},
    };
    for (const Case& c : cases) {
        g_Land.PreMove(ramp);
        Frame& f = ramp->GetFrameDirty();
        f.SetAxis(0, VECTOR3D(1, 0, 0));
        f.SetAxis(1, VECTOR3D(0, 1, 0));
        f.SetAxis(2, VECTOR3D(0, 0, 1));
        f.Rotate(c.turn, VECTOR3D::vUnitAxisY);
        ramp->Moved();
        g_Land.PostMove(ramp);
        Move(host, centre);
        w->StartWalk(&args);
        ASSERT_TRUE(w->IsActive());
        Move(host, centre + c.off);
        const float h = w->Update();
        EXPECT_EQ(w->IsActive(), c.over) << c.turn << " " << c.off.x << " " << c.off.z;
        // The ramp rises along its model's +x wherever that points now.
        const VECTOR3D up = ramp->GetFrame().RotateVector(VECTOR3D(1, 0, 0));
        EXPECT_NEAR(h, centre.y + up.Dot(c.off) / 4.0f, 0.5f) << c.turn << " " << c.off.x << " " << c.off.z;
        EXPECT_NEAR(w->GetNormal().Dot(up), -0.2425f, 1e-3f) << "the normal leans against the rise";
        w->EndWalk();
    }

    // Hidden: the walk ends and the height is the host's own; unless the ramp's kind is a ghost.
    const unsigned int kind = g_Templatedb(ramp->GetTemplateIndex())->GetClassId();
    for (bool ghost : {false, true}) {
        g_Collide.GetFilter().SetGhost(kind, ghost);
        ramp->Show(true);
        Move(host, centre + VECTOR3D(0, 40, 0));
        w->StartWalk(&args);
        ramp->Show(false);
        const float h = w->Update();
        EXPECT_EQ(w->IsActive(), ghost);
        if (!ghost) {
            EXPECT_EQ(h, centre.y + 40.0f);
        }
        w->EndWalk();
    }
    g_Collide.GetFilter().SetGhost(kind, false);
    ramp->Show(true);
}

TEST(ModelWalkingTest, SlopeLimitsAndExtents) {
    // A slideable slope walkable only when longer than 400 along it.
    const float c = 0.6f;  // between the limits
    const float s = std::sqrt(1.0f - c * c);
    for (float len : {400.0f, 401.0f}) {
        VECTOR3D a(0, 0, 0), b(100, 0, 0), d(0, len * s, 100);
        EXPECT_EQ(
            ModelWalking::CanPolyBeWalkedOn(c, &a, &b, &d, nullptr, nullptr, true, 0.76604f, 0.4f, true),
            len > 400.0f)
            << len;
        EXPECT_FALSE(
            ModelWalking::CanPolyBeWalkedOn(c, &a, &b, &d, nullptr, nullptr, false, 0.76604f, 0.4f, true));
    }
    VECTOR3D a(0, 0, 0), b(10, 0, 0), d(0, 0, 10);
    EXPECT_TRUE(
        ModelWalking::CanPolyBeWalkedOn(0.8f, &a, &b, &d, nullptr, nullptr, false, 0.76604f, 0.4f, true));
    EXPECT_FALSE(
        ModelWalking::CanPolyBeWalkedOn(0.4f, &a, &b, &d, nullptr, nullptr, true, 0.76604f, 0.4f, true));
    EXPECT_EQ(ModelWalking::VerticalPolygonExtent(1.0f, &a, &b, &d, nullptr), FLT_MAX);
    EXPECT_FLOAT_EQ(ModelWalking::VerticalPolygonExtent(0.99999994f, &a, &b, &d, nullptr), 0.0f);
    VECTOR3D e(10, 0, 10);
    EXPECT_FLOAT_EQ(ModelWalking::PolygonExtent(&a, &b, &e, &d), std::sqrt(200.0f));
    EXPECT_FLOAT_EQ(ModelWalking::PolygonExtent(&a, &b, &d, nullptr), std::sqrt(200.0f));
    // Height of a sloped plane under a point.
    VECTOR3D p0(0, 0, 0), p1(0, 0, 100), p2(100, 100, 0);
    VECTOR3D n;
    EXPECT_NEAR(ModelWalking::PolyHeight(p0, p1, p2, nullptr, VECTOR3D(50, 999, 20), &n), 50.0f, 1e-4f);
    EXPECT_NEAR(n.Mag(), 1.0f, 1e-5f);
}

// ---- Resolution ------------------------------------------------------------------------------------

namespace {

// A far-away polygon so the soup is not empty.
void FarPoly(Collider* c) {
    VECTOR3D q[4] = {{0, 5000, 0}, {0, 5000, 10}, {10, 5000, 10}, {10, 5000, 0}};
    c->AddWorldPolyToSoup(true, q, &c->GetLeafSphere(1), false);
}

}  // namespace

TEST_F(ColliderTest, FreeMotionPassesAndSteps) {
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    extraPolys = FarPoly;
    VECTOR3D corr(1, 1, 1);
    EXPECT_EQ(Step(m, VECTOR3D(3000.5f, 0, 3000), corr), VECTOR3D(3000.5f, 0, 3000));
    EXPECT_EQ(corr, VECTOR3D());
    EXPECT_EQ(m.collider->GetNumSteps(), 1);
    EXPECT_EQ(m.collider->GetIteration(), 0);

    Step(m, VECTOR3D(3045.5f, 0, 3000), corr);
    EXPECT_EQ(m.collider->GetNumSteps(), 3);
    EXPECT_EQ(m.collider->GetMaxIterations(), 4);
    EXPECT_EQ(m.collider->GetLastPosition(), VECTOR3D(3045.5f, 0, 3000));
    // The soup is emptied by every resolution.
    EXPECT_EQ(m.collider->GetPolySoupSize(), 0);
}

TEST_F(ColliderTest, WallsStopAndSlideAndWedgesHold) {
    Place(WallModel(), VECTOR3D(3300, 0, 3000));
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    VECTOR3D corr;
    // Straight in: the spheres stop at the last free step before the wall (x 3300 - radius).
    float x = 3000;
    for (int f = 0; f < 10; ++f) {
        const VECTOR3D at = Step(m, m.body->GetPosition() + VECTOR3D(60, 0, 0), corr);
        EXPECT_LE(at.x + kLeafRadius, 3300.0f + 0.01f) << f;
        EXPECT_GE(at.x, x - 0.01f);
        x = at.x;
    }
    EXPECT_GT(x + kLeafRadius, 3300.0f - 20.0f);
    // At an angle: the into-wall part is removed, the along-wall part stays.
    const VECTOR3D before = m.body->GetPosition();
    const VECTOR3D at = Step(m, before + VECTOR3D(50, 0, 50), corr);
    EXPECT_LE(at.x + kLeafRadius, 3300.0f + 0.01f);
    EXPECT_GT(at.z - before.z, 30.0f);
}

TEST_F(ColliderTest, ASlideNeverCarriesTheMoverIntoAWallBesideItsPath) {
    // A wall along x facing +z just beside a mover walking +x, and a slanted wall ahead that
    // turns the walk towards the first: the slide must meet the first wall, though the desired
    // motion never comes near it.
    std::array<VECTOR3D, 4> side = {VECTOR3D(-1000, 0, 0), VECTOR3D(-1000, 600, 0), VECTOR3D(1000, 600, 0),
                                    VECTOR3D(1000, 0, 0)};
    Facing(side.data(), VECTOR3D(0, 0, 1));
    Place(Mesh({side}), VECTOR3D(3000, 0, 3000));
    std::array<VECTOR3D, 4> slant = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0), VECTOR3D(400, 600, -400),
                                     VECTOR3D(400, 0, -400)};
    Facing(slant.data(), VECTOR3D(-1, 0, -1));
    Place(Mesh({slant}), VECTOR3D(3100, 0, 3150));
    Mover m = MakeMover(VECTOR3D(3000, 0, 3034));
    VECTOR3D corr;
    for (int f = 0; f < 40; ++f) {
        const VECTOR3D at = Step(m, m.body->GetPosition() + VECTOR3D(12, 0, 0), corr, true);
        ASSERT_GE(at.z - kLeafRadius, 3000.0f - 0.01f) << "frame " << f;
    }
    // It walked up to the slant and stopped in the corner the two walls make.
    EXPECT_GT(m.body->GetPosition().x, 3150.0f);
}

TEST_F(ColliderTest, ASlideAlongOneObjectStillMeetsAnotherObjectsCorner) {
    // A wall along x facing +z that the mover presses on as it walks +x, and ahead another
    // object's corner that juts out to within less than a sphere of the walk: the corner's edges
    // stop the mover though its spheres are already on the wall's face.
    std::array<VECTOR3D, 4> side = {VECTOR3D(-1000, 0, 0), VECTOR3D(-1000, 600, 0), VECTOR3D(1000, 600, 0),
                                    VECTOR3D(1000, 0, 0)};
    Facing(side.data(), VECTOR3D(0, 0, 1));
    Place(Mesh({side}), VECTOR3D(3000, 0, 3000));
    std::array<VECTOR3D, 4> west = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0), VECTOR3D(0, 600, 600),
                                    VECTOR3D(0, 0, 600)};
    std::array<VECTOR3D, 4> south = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0), VECTOR3D(600, 600, 0),
                                     VECTOR3D(600, 0, 0)};
    Facing(west.data(), VECTOR3D(-1, 0, 0));
    Facing(south.data(), VECTOR3D(0, 0, -1));
    constexpr float kCornerX = 3200.0f, kCornerZ = 3045.0f;
    Place(Mesh({west, south}), VECTOR3D(kCornerX, 0, kCornerZ));
    Mover m = MakeMover(VECTOR3D(3000, 0, 3029));
    VECTOR3D corr;
    for (int f = 0; f < 40; ++f) {
        const VECTOR3D at = Step(m, m.body->GetPosition() + VECTOR3D(12, 0, -2), corr, true);
        // Distance from the corner object's footprint (x >= 3200, z >= 3045).
        const float dx = std::fmax(kCornerX - at.x, 0.0f), dz = std::fmax(kCornerZ - at.z, 0.0f);
        ASSERT_GE(std::hypot(dx, dz), kLeafRadius - 1.0f) << "frame " << f << " at " << at.x << " " << at.z;
    }
    EXPECT_GT(m.body->GetPosition().x, 3150.0f) << "it walked up to the corner";
}

TEST_F(ColliderTest, AWedgeStopsTheMoverWhereThePassBegan) {
    // Two walls meeting at 60 degrees in front of the mover, both reached at the same step.
    const float a = 3.14159265f / 6.0f;
    std::array<VECTOR3D, 4> left = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0),
                                    VECTOR3D(-1000 * std::cos(a), 600, 1000 * std::sin(a)),
                                    VECTOR3D(-1000 * std::cos(a), 0, 1000 * std::sin(a))};
    std::array<VECTOR3D, 4> right = {VECTOR3D(0, 0, 0), VECTOR3D(0, 600, 0),
                                     VECTOR3D(-1000 * std::cos(a), 600, -1000 * std::sin(a)),
                                     VECTOR3D(-1000 * std::cos(a), 0, -1000 * std::sin(a))};
    Facing(left.data(), VECTOR3D(-std::sin(a), 0, -std::cos(a)));
    Facing(right.data(), VECTOR3D(-std::sin(a), 0, std::cos(a)));
    Place(Mesh({left, right}), VECTOR3D(3400, 0, 3000));
    Mover m = MakeMover(VECTOR3D(3300, 0, 3000));
    VECTOR3D corr;
    const VECTOR3D at = Step(m, VECTOR3D(3400, 0, 3000), corr);
    EXPECT_EQ(at, VECTOR3D(3300, 0, 3000));
    EXPECT_TRUE(m.collider->GetFlags() & Collider::kBlocked);
}

TEST_F(ColliderTest, ThePassBudgetEndsEveryResolution) {
    // Random soups of slanted walls in front of a mover: every resolution ends within its budget.
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    std::srand(7);
    auto rnd = [](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
    };
    for (int trial = 0; trial < 200; ++trial) {
        const int walls = 2 + std::rand() % 8;
        extraPolys = [&, walls](Collider* c) {
            for (int w = 0; w < walls; ++w) {
                const float ang = rnd(-1.2f, 1.2f);
                const VECTOR3D n(-std::cos(ang), 0, std::sin(ang));
                const VECTOR3D centre =
                    c->GetColliderObject()->GetPosition() + VECTOR3D(rnd(-60, 40), 0, rnd(-60, 60));
                const VECTOR3D along(n.z, 0, -n.x);
                VECTOR3D q[4] = {centre - along * 200.0f, centre - along * 200.0f + VECTOR3D(0, 400, 0),
                                 centre + along * 200.0f + VECTOR3D(0, 400, 0), centre + along * 200.0f};
                ColliderTest::Facing(q, n);
                for (int s = 0; s < c->GetNumLeafSpheres(); ++s)
                    c->AddWorldPolyToSoup(true, q, &c->GetLeafSphere(s), false);
            }
        };
        const VECTOR3D start = m.body->GetPosition();
        VECTOR3D corr;
        Step(m, start + VECTOR3D(rnd(20, 140), 0, rnd(-40, 40)), corr);
        ASSERT_LE(m.collider->GetIteration(), m.collider->GetMaxIterations() + 1);
        extraPolys = nullptr;
        Step(m, VECTOR3D(3000, 0, 3000), corr);
    }

    // Running out: the head just under a ceiling, the foot half a unit into a slope a little
    // steeper than walkable, pushed forward and up. Each sphere's slide turns the motion back into
    // the other's plane, pass after pass; the budget ends it and the frame's motion is cancelled,
    // so the mover stays where it was.
    {
        const VECTOR3D start(3000, 0, 3000);
        Move(m.body, start);
        m.collider->UpdateLastPosition(start);
        m.collider->SetColliderObjectPosition(start);
        extraPolys = [](Collider* c) {
            const VECTOR3D at = c->GetColliderObject()->GetPosition();
            const VECTOR3D up = VECTOR3D(0, -1, 0), slope = VECTOR3D(-6, 7, 0).Normalized();
            const std::pair<int, VECTOR3D> planes[] = {{2, up}, {0, slope}};
            for (const auto& [sphere, n] : planes) {
                LeafSphereEntry& s = c->GetLeafSphere(sphere);
                const float gap = sphere == 0 ? -0.5f : 0.0f;
                const VECTOR3D p = at + s.m_vOffset - n * (kLeafRadius + gap);
                const VECTOR3D u = n.Cross(VECTOR3D(0.3f, 0.7f, 0.2f).Normalized()).Normalized(),
                               w = n.Cross(u);
                VECTOR3D q[4] = {p - u * 300 - w * 300, p - u * 300 + w * 300, p + u * 300 + w * 300,
                                 p + u * 300 - w * 300};
                ColliderTest::Facing(q, n);
                c->AddWorldPolyToSoup(true, q, &s, false);
            }
        };
        VECTOR3D corr;
        const VECTOR3D motion(3, 1, -4);
        EXPECT_EQ(Step(m, start + motion, corr), start);
        EXPECT_GT(m.collider->GetIteration(), m.collider->GetMaxIterations());
        EXPECT_EQ(corr, -motion);
        EXPECT_EQ(m.collider->GetCorrection(), -motion);
        extraPolys = nullptr;
    }

    VECTOR3D corr;
    // A motion no float step count can hold, and one that is not a number, end too.
    for (float huge : {1e30f, std::nanf("")}) {
        extraPolys = FarPoly;
        Step(m, VECTOR3D(3000, 0, 3000), corr);
        Step(m, VECTOR3D(3000 + huge, 0, 3000), corr);
        EXPECT_LE(m.collider->GetNumSteps(), Collider::kMaxSteps);
        EXPECT_LE(m.collider->GetMaxIterations(), Collider::kMaxSteps + 2);
        m.collider->UpdateLastPosition(VECTOR3D(3000, 0, 3000));
        Move(m.body, VECTOR3D(3000, 0, 3000));
    }
}

// ---- Soup from objects -----------------------------------------------------------------------------

TEST_F(ColliderTest, ObjectSoupModelsAndTheirCache) {
    // A small static box node (radius under 200) gives its box faces; a large one its polygons.
    Object* crate = Place(Block(60), VECTOR3D(3075, 0, 3000));
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    VECTOR3D corr;
    Step(m, VECTOR3D(3010, 0, 3000), corr);
    ASSERT_EQ(m.collider->GetModelCacheSize(), 1);
    EXPECT_EQ(m.collider->GetCachedModel(0).m_iType, 1);
    EXPECT_EQ(m.collider->GetCachedModel(0).m_daPolygons.Count(), 6);
    EXPECT_EQ(m.collider->GetCachedModel(0).m_pObject, crate);
    // Touched again while it stands still: the same model; moved by a unit: a new one.
    Step(m, VECTOR3D(3020, 0, 3000), corr);
    EXPECT_EQ(m.collider->GetModelCacheSize(), 1);
    Move(crate, VECTOR3D(3076, 0, 3000));
    Step(m, VECTOR3D(3030, 0, 3000), corr);
    EXPECT_EQ(m.collider->GetModelCacheSize(), 2);
    // Turned in place about its centre (a turntable): its faces turned with it, so a new model,
    // made in the new orientation.
    g_Land.PreMove(crate);
    crate->GetFrameDirty().Rotate(0.3f, VECTOR3D::vUnitAxisY);
    crate->Moved();
    g_Land.PostMove(crate);
    Step(m, VECTOR3D(3035, 0, 3000), corr);
    ASSERT_EQ(m.collider->GetModelCacheSize(), 3);
    const CollideResponseModel& turned = m.collider->GetCachedModel(2);
    bool faceTurned = false;
    for (int k = 0; k < turned.m_daPolygons.Count(); ++k) {
        const VECTOR3D& n = turned.m_daPolygons[k].m_vNormal;
        faceTurned |= std::fabs(n.x) > 0.2f && std::fabs(n.z) > 0.2f;
    }
    EXPECT_TRUE(faceTurned) << "the side faces lie across the axes";

    // A static sphere tree gives one tangent plane per touching pair and caches nothing.
    TearDown();
    SetUp();
    Place(Ball(60), VECTOR3D(3150, 90, 3000));
    Mover n = MakeMover(VECTOR3D(3000, 0, 3000));
    Step(n, VECTOR3D(3070, 0, 3000), corr);
    EXPECT_EQ(n.collider->GetModelCacheSize(), 0);
    EXPECT_LT(n.body->GetPosition().x, 3070.0f);
    EXPECT_GE((n.body->GetPosition() + VECTOR3D(0, 90, 0) - VECTOR3D(3150, 90, 3000)).Mag(),
              60.0f + kLeafRadius - 0.5f);
}

TEST_F(ColliderTest, SixNodesLeaveFiveCachedModelsAndBadPolygonsAreReported) {
    // One box tree with seven leaves side by side, each a small box without polygons.
    auto row = [&](int leaves) {
        std::vector<TreeNode> nodes = {{-1, VECTOR3D(0, 60, 0), 400}};
        for (int i = 0; i < leaves; ++i) nodes.push_back({0, VECTOR3D(-15.0f + 5.0f * i, 60, 0), 14});
        return Tree(nodes, eBTreeBoxes);
    };
    for (int leaves : {6, 7}) {
        TearDown();
        SetUp();
        Place(row(leaves), VECTOR3D(3000, 0, 3040));
        Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
        // Wide spheres reach every leaf.
        VECTOR3D corr;
        Step(m, VECTOR3D(3000, 0, 3001), corr);
        EXPECT_EQ(m.collider->GetModelCacheSize(), leaves - 1) << leaves;
    }

    // A polygon whose second index repeats its first, and one of zero area.
    TearDown();
    SetUp();
    std::array<VECTOR3D, 4> wall = {VECTOR3D(0, 0, -500), VECTOR3D(0, 600, -500), VECTOR3D(0, 600, 500),
                                    VECTOR3D(0, 0, 500)};
    Facing(wall.data(), VECTOR3D(-1, 0, 0));
    StaticModel* mesh = Mesh({wall, wall, wall});
    mesh->GetPolygons()[1].m_awVertex[1] = mesh->GetPolygons()[1].m_awVertex[0];
    for (int k = 0; k < 4; ++k) mesh->GetVertices()[8 + k] = VECTOR3D(0, 0, 0);
    Place(mesh, VECTOR3D(3100, 0, 3000));
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    // A sweep tests what the collider's box reaches where the frame starts: the first frame brings
    // the wall within it, the second meets it.
    VECTOR3D corr;
    Step(m, VECTOR3D(3040, 0, 3000), corr);
    ErrorSink::Clear();
    Step(m, VECTOR3D(3080, 0, 3000), corr);
    const std::vector<std::string> errors = ErrorSink::Take();
    EXPECT_TRUE(Reported(errors, "has polygons with duplicate vertex indices! Vertex = 4"));
    EXPECT_TRUE(Reported(errors, "has invalid polygon normal!!"));
    EXPECT_TRUE(Reported(errors, "generated a Collider error."));
    // The good polygon still stops the mover.
    EXPECT_LE(m.body->GetPosition().x + kLeafRadius, 3100.01f);
}

TEST_F(ColliderTest, OutlinesAndWorldBoxesGoToEverySphere) {
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    const VECTOR3D outline[4] = {{2900, 0, 2900}, {2900, 0, 3100}, {3100, 0, 3100}, {3100, 0, 2900}};
    m.collider->Add2DConvexHullToSoup(outline, 4, 100.0f, 200.0f);
    EXPECT_EQ(m.collider->GetPolySoupSize(), 12);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(m.collider->GetLeafSphere(s).m_daSoupIndices.Count(), 4);
    m.collider->ClearPolySoup();
    m.collider->ClearPolySoupIndices();
    const BoundingBox box(VECTOR3D(3200, 0, 2900), VECTOR3D(100, 0, 0), VECTOR3D(0, 100, 0),
                          VECTOR3D(0, 0, 100));
    // The last landscape gathering's rejection is still in force: the top face stays out.
    ASSERT_EQ(m.collider->GetSlopeRejectType(), eSlopeRejectWalkable);
    m.collider->AddWorldBoxToSoup(box);
    EXPECT_EQ(m.collider->GetPolySoupSize(), 15);
    m.collider->ClearPolySoup();
    m.collider->ClearPolySoupIndices();
    m.collider->SetSlopeRejectType(eSlopeRejectNone);
    m.collider->AddWorldBoxToSoup(box);
    EXPECT_EQ(m.collider->GetPolySoupSize(), 18);
    // A disabled sphere still gets outlines and boxes.
    m.collider->DisableSphere(2);
    m.collider->Add2DConvexHullToSoup(outline, 4, 100.0f, 200.0f);
    EXPECT_EQ(m.collider->GetLeafSphere(1).m_daSoupIndices.Count(), 10);
}

// ---- Soup from the landscape -------------------------------------------------------------------

TEST_F(ColliderTest, LandscapeElementsAroundTheCollider) {
    // Rough ground so nothing is flat enough to be dropped.
    Layer* l = g_Land.GetLayer(0);
    for (int z = 0; z <= 16; ++z)
        for (int x = 0; x <= 16; ++x) l->SetVertHeight(x, z, ((x + z) % 2) ? 3000.0f : 0.0f);
    l->UpdateBoundingBox();
    Mover m = MakeMover(VECTOR3D(4095, 1000, 0));
    Collider* c = m.collider;
    c->PreCollisionDetection(VECTOR3D(4096, 1000, 1), 0, nullptr);
    c->PostCollisionDetection();
    c->AddLandscapeToPolySoup(eSlopeRejectNone, 0);
    // Columns 0 to 2 and rows 0 and 1 (row -1 lies outside), two triangles each, shared by all.
    EXPECT_EQ(c->GetPolySoupSize(), 12);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(c->GetLeafSphere(s).m_daSoupIndices.Count(), 12);
    EXPECT_EQ(c->GetLandGridCount(), 0);
    for (int i = 0; i < c->GetPolySoupSize(); ++i)
        EXPECT_TRUE(c->GetPolySoupEntry(i).m_dwFlags & PolySoupEntry::kLandscape);
    c->ClearPolySoup();
    c->ClearPolySoupIndices();

    // Holes: one triangle gone from one element, both from another.
    l->Elem(1, 0)->m_wFlags |= kElemNoTriangle1;
    l->Elem(2, 1)->m_wFlags |= kElemNoTriangle1 | kElemNoTriangle2;
    c->AddLandscapeToPolySoup(eSlopeRejectNone, 0);
    EXPECT_EQ(c->GetPolySoupSize(), 9);
    c->ClearPolySoup();
    c->ClearPolySoupIndices();

    // With horizontal response the foot gets no landscape.
    c->SetHorizontalResponse(true);
    c->AddLandscapeToPolySoup(eSlopeRejectNone, 0);
    EXPECT_EQ(c->GetFootSphereEntry()->m_daSoupIndices.Count(), 0);
    EXPECT_GT(c->GetLeafSphere(1).m_daSoupIndices.Count(), 0);
    c->SetHorizontalResponse(false);
    c->ClearPolySoup();
    c->ClearPolySoupIndices();

    // A water layer counts only with the switch.
    const int water = AddFlat(eLayerWater, 0, 0, 4, 4, 1000.0f);
    g_Land.GetLayer(0)->GetVisibilitySet();
    c->AddLandscapeToPolySoup(eSlopeRejectNone, 0);
    EXPECT_EQ(c->GetPolySoupSize(), 9);
    c->ClearPolySoup();
    c->ClearPolySoupIndices();
    c->SetUseBetweenLayersAbove(true);
    c->AddLandscapeToPolySoup(eSlopeRejectNone, 0);
    EXPECT_EQ(c->GetPolySoupSize(), 9 + 12);
    (void)water;
}

TEST_F(ColliderTest, FlatGroundLeavesNothingToResolve) {
    Mover m = MakeMover(VECTOR3D(3000, 0, 3000));
    Collider* c = m.collider;
    c->PreCollisionDetection(VECTOR3D(3010, 0, 3000), 0, nullptr);
    c->PostCollisionDetection();
    c->AddLandscapeToPolySoup(eSlopeRejectWalkable, 0);
    EXPECT_EQ(c->GetPolySoupSize(), 0);
    VECTOR3D corr(1, 1, 1);
    c->ResolveCollisions(corr, m.body);
    EXPECT_EQ(corr, VECTOR3D());
}

TEST_F(ColliderTest, FakeWallsOnSteepSlopesAndWedges) {
    // A slope rising to one corner of an element in front of a horizontally responding mover.
    Layer* l = g_Land.GetLayer(0);
    l->SetVertHeight(2, 1, 4000.0f);
    l->UpdateBoundingBox();
    Mover m = MakeMover(VECTOR3D(1500, 0, 2548));
    VECTOR3D corr;
    float best = 0.0f;
    for (int f = 0; f < 40; ++f) {
        const VECTOR3D at = Step(m, m.body->GetPosition() + VECTOR3D(30, 0, 0), corr, true);
        best = std::fmax(best, at.x);
    }
    // The wall stands on the slope's low edge, x = 2048: the mover stops before it.
    EXPECT_LT(best, 2048.0f);
    EXPECT_GT(best, 2048.0f - 60.0f);

    // A ceiling meeting a floor on an element's edge: a 600-unit wall on every sphere but the foot.
    TearDown();
    SetUp();
    const int ceiling = AddFlat(eLayerCeiling, 1, 1, 1, 1, 0.0f);
    Layer* cl = g_Land.GetLayer(ceiling);
    cl->SetVertHeight(1, 0, 500.0f);
    cl->SetVertHeight(1, 1, 500.0f);
    cl->UpdateBoundingBox();
    Mover n = MakeMover(VECTOR3D(2048 + 1000, 0, 2048 + 1000));
    Collider* c = n.collider;
    c->PreCollisionDetection(VECTOR3D(2048 + 1001, 0, 2048 + 1000), 0, nullptr);
    c->PostCollisionDetection();
    c->AddLandscapeToPolySoup(eSlopeRejectWalkable, 0);
    int walls = 0;
    for (int i = 0; i < c->GetPolySoupSize(); ++i) {
        const PolySoupEntry& e = c->GetPolySoupEntry(i);
        if (!(e.m_dwFlags & PolySoupEntry::kQuad) ||
            std::fabs(e.m_avVertices[0].y - e.m_avVertices[3].y) < 599.0f)
            continue;
        ++walls;
        EXPECT_EQ(c->GetFootSphereEntry()->m_daSoupIndices.Find(i), -1);
        EXPECT_GE(c->GetLeafSphere(1).m_daSoupIndices.Find(i), 0);
        EXPECT_GE(c->GetLeafSphere(2).m_daSoupIndices.Find(i), 0);
    }
    EXPECT_GE(walls, 1);
}
