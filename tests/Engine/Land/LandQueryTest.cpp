// Surface queries, layer searches, segment tests, lighting, neighbours and splat-hint layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Engine/Land/LandTestSupport.h"
#include "Engine/Land/LayerElem.h"
#include "Engine/Light/LightSource.h"

namespace landtest {
namespace {
namespace landquerytest_cpp {

// One sloped floor of 4 x 4 elements at the origin, heights set vertex by vertex.
class OneLayer : public LandTest {
protected:
    void SetUp() override {
        LandTest::SetUp();
        ASSERT_EQ(land.AddLayer(4, 4, VECTOR3D(0, 0, 0)), 0);
        L = land.GetLayer(0);
        L->GetVisibilitySet().Add(0);
        for (int z = 0; z <= 4; ++z)
            for (int x = 0; x <= 4; ++x) L->SetVertHeight(x, z, 1000.0f);
        L->UpdateBoundingBox();
    }
    Layer* L = nullptr;
};

using SurfaceQueries = OneLayer;

TEST_F(SurfaceQueries, TrianglesHeightsAndNormals) {
    // Element (1, 1): corners h00 0, h10 2048, h01 0, h11 2048 (a ramp along x).
    L->SetVertHeight(1, 1, 0);
    L->SetVertHeight(2, 1, 2048);
    L->SetVertHeight(1, 2, 0);
    L->SetVertHeight(2, 2, 2048);
    VECTOR3D n;
    const float h = land.ActualHeightAndNormal(0, 1.25f * E, 0, 1.5f * E, &n, 0, 0);
    EXPECT_FLOAT_EQ(h, 512.0f);
    EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-5f);
    land.ActualHeightAndNormal(0, 1.25f * E, 0, 1.5f * E, &n, 1, 0);
    EXPECT_FLOAT_EQ(n.y, 2048.0f);  // unnormalised on request
    // A point on the diagonal lies in triangle 1, for both diagonals.
    EXPECT_EQ(land.GetElemTriangle(0, VECTOR3D(1.5f * E, 0, 1.5f * E)), 1);
    L->Elem(1, 1)->m_wFlags |= kElemDiagonal;
    EXPECT_EQ(land.GetElemTriangle(0, VECTOR3D(1.5f * E, 0, 1.5f * E)), 1);
    EXPECT_EQ(land.GetElemTriangle(0, VECTOR3D(1.0f * E, 0, 1.0f * E)), 1);
    EXPECT_EQ(Landscape::GetQuadrant(1, 1, 1.5f * E, 1.5f * E, nullptr), 2);
    EXPECT_EQ(land.GetElemTriangle(0, VECTOR3D(5.0f * E, 0, 1.0f * E)), 0);
}

// The triangle under a point, by the element's diagonal bit: clear, triangle 1 where fz <= 1 - fx;
// set, where fx <= fz. Every query that asks for a triangle agrees, holes included.
TEST_F(SurfaceQueries, EveryTriangleQueryFollowsTheOneRule) {
    const struct {
        bool diagonal;
        float fx, fz;
        int triangle;
    } cases[] = {{false, 0.25f, 0.5f, 1},    {false, 0.75f, 0.5f, 2}, {false, 0.625f, 0.375f, 1},
                 {false, 0.125f, 0.875f, 1}, {false, 0.9f, 0.9f, 2},  {true, 0.25f, 0.5f, 1},
                 {true, 0.75f, 0.5f, 2},     {true, 0.5f, 0.5f, 1},   {true, 0.625f, 0.375f, 2},
                 {true, 0.0f, 0.0f, 1}};
    LandElement* e = L->Elem(1, 1);
    for (const auto& c : cases) {
        e->m_wFlags = c.diagonal ? kElemDiagonal : 0;
        const float x = (1.0f + c.fx) * E, z = (1.0f + c.fz) * E;
        const VECTOR3D p(x, 0, z);
        EXPECT_EQ(land.GetElemTriangle(0, p), c.triangle) << c.diagonal << " " << c.fx << " " << c.fz;
        EXPECT_EQ(Landscape::GetTriangle(1, 1, x, z, e), c.triangle);
        int tri = 0;
        L->SurfaceHeight(1, 1, c.fx, c.fz, &tri);
        EXPECT_EQ(tri, c.triangle);
        // A hole in the triangle under the point hides the layer there; one in the other does not.
        e->m_wFlags |= c.triangle == 1 ? kElemNoTriangle2 : kElemNoTriangle1;
        EXPECT_EQ(land.NearestLayer(-1, x, 5000, z, 1), 0);
        e->m_wFlags ^= kElemNoTriangle1 | kElemNoTriangle2;
        EXPECT_EQ(land.NearestLayer(-1, x, 5000, z, 1), -1);
    }
    e->m_wFlags = 0;
}

TEST_F(SurfaceQueries, FacingByLayerTypeAndNeutralAnswers) {
    VECTOR3D n;
    EXPECT_FLOAT_EQ(land.ActualHeightAndNormal(0, 100, 0, 100, &n, 0, 0), 1000.0f);
    EXPECT_EQ(n, VECTOR3D(0, 1, 0));
    L->SetType(eLayerCeiling);
    land.ActualHeightAndNormal(0, 100, 0, 100, &n, 0, 0);
    EXPECT_EQ(n, VECTOR3D(0, -1, 0));
    L->SetType(eLayerWater);
    land.ActualHeightAndNormal(0, 100, 1100, 100, &n, 0, 0);
    EXPECT_EQ(n, VECTOR3D(0, 1, 0));
    land.ActualHeightAndNormal(0, 100, 1000, 100, &n, 0, 0);
    EXPECT_EQ(n, VECTOR3D(0, -1, 0));
    n = VECTOR3D(5, 5, 5);
    EXPECT_FLOAT_EQ(land.ActualHeightAndNormal(-1, 100, 0, 100, &n, 0, 0), 0.0f);
    EXPECT_EQ(n, VECTOR3D(0, 1, 0));
    // The world's far edge belongs to the world.
    EXPECT_FLOAT_EQ(land.ActualHeight(0, land.WorldWidth(), 0, 100, 0, 0), 0.0f);
    EXPECT_EQ(land.LayerBelow(0, land.WorldWidth() + 1, 0, 0, 5), -1);
    // Vertex columns truncate toward zero: x -1500 and -3000 still read column 0.
    L->SetVertHeight(0, 0, 400.0f);
    EXPECT_FLOAT_EQ(land.VertHeight(0, VECTOR3D(-1500, 0, 0)), 400.0f);
    EXPECT_FLOAT_EQ(land.VertHeight(0, VECTOR3D(-3000, 0, 0)), 400.0f);
    EXPECT_FLOAT_EQ(land.VertHeight(0, VECTOR3D(-3072, 0, 0)), 0.0f);
}

TEST_F(SurfaceQueries, ProximityNeedsTheOtherLayerInTheSet) {
    Object a, b;
    a.SetLayerIndex(0);
    b.SetLayerIndex(-1);
    EXPECT_FALSE(land.InProximity(&a, &b, 1e12f));
    b.SetLayerIndex(0);
    EXPECT_TRUE(land.InProximity(&a, &b, 1e12f));
    b.SetPosition(VECTOR3D(1000, 0, 0));
    EXPECT_FALSE(land.InProximity(&a, &b, 100.0f));
}

// ---- layer search -----------------------------------------------------------------------------

// Two floors at 0 and 1000 over the same ground, each seeing both in stacking order.
class Stack : public LandTest {
protected:
    void Add(LayerType type, float y) {
        const int i = land.NumLayers();
        ASSERT_EQ(land.AddLayer(4, 4, VECTOR3D(0, 0, 0)), 0);
        Layer* l = land.GetLayer(i);
        l->SetType(type);
        for (int z = 0; z <= 4; ++z)
            for (int x = 0; x <= 4; ++x) l->SetVertHeight(x, z, y);
    }
    void Finish() {
        for (int i = 0; i < land.NumLayers(); ++i) {
            Layer* l = land.GetLayer(i);
            for (int k = 0; k < land.NumLayers(); ++k) l->GetVisibilitySet().Add(static_cast<uint16_t>(k));
            l->m_iVisSetIndex = i;
            l->m_usFirstOverlap = 0;
            l->m_usLastOverlap = static_cast<uint16_t>(land.NumLayers() - 1);
            l->UpdateBoundingBox();
        }
    }
};

TEST_F(Stack, GroundSearchKeepsTheLastFloorBelowAndFallsBack) {
    Add(eLayerFloor, 0);
    Add(eLayerFloor, 1000);
    Finish();
    EXPECT_EQ(land.LayerBelow(0, 3000, 500, 3000, 5), 0);
    EXPECT_EQ(land.LayerBelow(0, 3000, 1500, 3000, 5), 1);
    EXPECT_EQ(land.LayerBelow(0, 3000, -100, 3000, 5), 0);  // the first layer above, as fallback
    EXPECT_EQ(land.LayerBelow(-1, 3000, 1500, 3000, 5), 1);
    EXPECT_EQ(land.LayerBelow(-1, 3000, 500, 3000, 5), 0);
    EXPECT_EQ(land.LayerAbove(0, 3000, 500, 3000), -1);  // only ceilings count above
    Landscape empty;
    empty.SetSize(4, 4);
    EXPECT_EQ(empty.LayerBelow(-1, 10, 10, 10, 5), -1);
}

TEST_F(Stack, HolesRepeatTheSearchAndWaterOnlyWithoutNarrowFlags) {
    Add(eLayerFloor, 0);
    Finish();
    land.GetLayer(0)->Elem(1, 1)->m_wFlags |= kElemNoTriangle1 | kElemNoTriangle2;
    EXPECT_EQ(land.LayerBelow(0, 1.2f * E, 10, 1.2f * E, 5), 0);  // repeated with holes solid
    land.Reset();
    land.SetSize(64, 64);
    Add(eLayerWater, 0);
    Finish();
    EXPECT_EQ(land.LayerBelow(0, 3000, 10, 3000, 5), -1);
    EXPECT_EQ(land.LayerBelow(0, 3000, 10, 3000, 1), 0);
}

TEST_F(Stack, NearestTakesTheCloserSurfaceAndTiesGoBelow) {
    Add(eLayerFloor, 0);
    Add(eLayerCeiling, 500);
    Finish();
    EXPECT_EQ(land.NearestLayer(0, 3000, 300, 3000, 0x11), 1);  // 300 below, 200 above
    EXPECT_EQ(land.NearestLayer(0, 3000, 250, 3000, 0x11), 0);  // a tie
    EXPECT_EQ(land.NearestLayer(1, 3000, -50, 3000, 0x11), 0);
    EXPECT_EQ(land.LayerAbove(0, 3000, 300, 3000), 1);
}

// ---- object links -----------------------------------------------------------------------------

TEST_F(Stack, MovesWithinAQuarterKeepTheLayerUnlessForced) {
    Add(eLayerFloor, 0);
    Add(eLayerFloor, 1000);
    Finish();
    Object o;
    o.SetPosition(VECTOR3D(1.5f * E, 500, 1.2f * E));  // quarter 1 of element (1, 1)
    land.AssociateObjectToLayers(&o, -1);
    ASSERT_EQ(o.GetLayerIndex(), 0);
    EXPECT_TRUE(land.GetLayer(0)->HasObject(&o));
    land.PreMove(&o);
    EXPECT_FALSE(land.GetLayer(0)->HasObject(&o));
    o.SetPosition(VECTOR3D(1.5f * E, 1500, 1.1f * E));  // same quarter, now above the upper floor
    land.PostMove(&o);
    EXPECT_EQ(o.GetLayerIndex(), 0);
    EXPECT_TRUE(land.GetLayer(0)->HasObject(&o));
    o.SetForcePostMoveLayerCheck(true);
    land.PreMove(&o);
    land.PostMove(&o);
    EXPECT_EQ(o.GetLayerIndex(), 1);
    EXPECT_TRUE(land.GetLayer(1)->HasObject(&o));
    EXPECT_FALSE(land.GetLayer(0)->HasObject(&o));
    o.SetForcePostMoveLayerCheck(false);
    land.PreMove(&o);
    o.SetPosition(VECTOR3D(1.2f * E, 500, 1.5f * E));  // across the diagonals into quarter 2
    land.PostMove(&o);
    EXPECT_EQ(o.GetLayerIndex(), 0);
    // A node listed twice goes newest first; an unlinked object clears its flag.
    land.GetLayer(0)->AddObjectTo(&o, 0, 0);
    land.GetLayer(0)->RemoveObjectFrom(&o, 0, 0);
    EXPECT_TRUE(land.GetLayer(0)->HasObject(&o));
    land.DisassociateObjectFromLayers(&o);
    EXPECT_EQ(o.GetLayerIndex(), -1);
    EXPECT_FALSE(land.GetLayer(0)->HasObject(&o));
    // On no layer but still flagged: PreMove only clears the flag.
    o.SetIsAssociatedToLandscape(true);
    land.PreMove(&o);
    EXPECT_FALSE(o.IsAssociatedToLandscape());
}

TEST_F(LandTest, LargeObjectsAreLinkedToEveryLayerUnderTheirBox) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(land.AddLayer(1, 1, VECTOR3D(static_cast<float>(i) * E, 0, 0)), 0);
    }
    for (int i = 0; i < 4; ++i) {
        Layer* l = land.GetLayer(i);
        for (int k = 0; k < 4; ++k) l->GetVisibilitySet().Add(static_cast<uint16_t>(k));
        l->m_iVisSetIndex = i;
        l->m_usFirstOverlap = static_cast<uint16_t>(i);
        l->m_usLastOverlap = static_cast<uint16_t>(i);
        l->UpdateBoundingBox();
    }
    BoxObject o;
    o.SetModelID(1);
    // d.x^2 + d.z^2 exactly 15,518,925: multi-linked; 2 elements wide from x 1024.
    const float dx = std::sqrt(15518925.0f);
    o.half = VECTOR3D(dx / 2, 10, 0);
    o.SetPosition(VECTOR3D(1.9f * E, 100, 0.5f * E));
    land.AssociateObjectToLayers(&o, -1);
    EXPECT_TRUE(o.IsMultiLinked());
    int listed = 0;
    for (int i = 0; i < 4; ++i) listed += land.GetLayer(i)->HasObject(&o);
    EXPECT_GE(listed, 2);
    land.DisassociateObjectFromLayers(&o);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(land.GetLayer(i)->HasObject(&o));
    BoxObject small;
    small.SetModelID(1);
    small.half = VECTOR3D(std::nextafter(dx, 0.0f) / 2 - 0.01f, 10, 0);
    small.SetPosition(VECTOR3D(1.9f * E, 100, 0.5f * E));
    land.AssociateObjectToLayers(&small, -1);
    EXPECT_FALSE(small.IsMultiLinked());
    land.DisassociateObjectFromLayers(&small);
}

// ---- segment tests ----------------------------------------------------------------------------

using RayTests = OneLayer;

TEST_F(RayTests, SegmentsAboveTheSurfaceRunNoTriangleTest) {
    g_iLayerElemChecks = 0;
    EXPECT_FALSE(L->DoesElemCollideRay(VECTOR3D(100, 2000, 100), VECTOR3D(4 * E - 100, 1500, 3 * E), nullptr,
                                       0, nullptr));
    EXPECT_EQ(g_iLayerElemChecks, 0);
    VECTOR3D hit, n;
    EXPECT_TRUE(
        L->DoesElemCollideRay(VECTOR3D(100, 2000, 100), VECTOR3D(4 * E - 100, 0, 3 * E), &hit, 0, &n));
    EXPECT_NEAR(hit.y, 1000.0f, 0.01f);
    EXPECT_NEAR(n.y, 1.0f, 1e-5f);
    // A vertical segment is tested on the one element under it.
    EXPECT_TRUE(L->DoesElemCollideRay(VECTOR3D(1.3f * E, 2000, 2.6f * E), VECTOR3D(1.3f * E, 0, 2.6f * E),
                                      &hit, 0, nullptr));
    EXPECT_NEAR(hit.x, 1.3f * E, 0.01f);
}

TEST_F(RayTests, TheStartElementIsTestedWhenTheLineLeavesItsRowBehindTheStart) {
    // Extrapolated back to the first grid line, this segment lies one row over: the element it
    // starts in, where it meets the ground, must still be tested.
    VECTOR3D hit;
    ASSERT_TRUE(L->DoesElemCollideRay(VECTOR3D(1.95f * E, 1100, 1.545f * E),
                                      VECTOR3D(1.873f * E, -5000, 0.909f * E), &hit, 0, nullptr));
    EXPECT_NEAR(hit.y, 1000.0f, 0.01f);
    EXPECT_GT(hit.z, 1.5f * E);
}

TEST_F(RayTests, HolesOneSidedFloorsAndCeilings) {
    const VECTOR3D down0(1.25f * E, 2000, 1.25f * E), down1(1.25f * E, 0, 1.25f * E);  // triangle 1
    const VECTOR3D far0(1.75f * E, 2000, 1.75f * E), far1(1.75f * E, 0, 1.75f * E);    // triangle 2
    L->Elem(1, 1)->m_wFlags |= kElemNoTriangle1;
    EXPECT_FALSE(L->DoesElemCollideRay(down0, down1, nullptr, 0, nullptr));
    EXPECT_TRUE(L->DoesElemCollideRay(far0, far1, nullptr, 0, nullptr));
    L->Elem(1, 1)->m_wFlags |= kElemNoTriangle2;
    EXPECT_FALSE(L->DoesElemCollideRay(far0, far1, nullptr, 0, nullptr));
    L->Elem(1, 1)->m_wFlags = 0;
    // From below a floor passes through; a ceiling at the same height is hit from below.
    EXPECT_FALSE(L->DoesElemCollideRay(down1, down0, nullptr, 0, nullptr));
    L->SetType(eLayerCeiling);
    EXPECT_TRUE(L->DoesElemCollideRay(down1, down0, nullptr, 0, nullptr));
    EXPECT_FALSE(L->DoesElemCollideRay(down0, down1, nullptr, 0, nullptr));
}

TEST_F(RayTests, ExpandGrowsOnlyTheFirstTriangle) {
    // Element (1, 1) alone is solid: its neighbours are holes.
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            if (x != 1 || z != 1) L->Elem(x, z)->m_wFlags = kElemNoTriangle1 | kElemNoTriangle2;
    const VECTOR3D a(0.98f * E, 2000, 1.5f * E), b(0.98f * E, 0, 1.5f * E);  // just outside triangle 1
    EXPECT_FALSE(ElemDivisionCheck(L, a, b, 1, 1, nullptr, 0, nullptr));
    EXPECT_TRUE(ElemDivisionCheck(L, a - VECTOR3D(0, 1000, 0), b - VECTOR3D(0, 1000, 0), 1, 1, nullptr, 100,
                                  nullptr));
    const VECTOR3D c(2.02f * E, 1000, 1.5f * E), d(2.02f * E, -1000, 1.5f * E);  // just outside triangle 2
    EXPECT_FALSE(ElemDivisionCheck(L, c, d, 1, 1, nullptr, 100, nullptr));
}

// ---- lighting and normals ---------------------------------------------------------------------

// The first crossing of the layer's triangles from above, in double precision, over every element
// (the reference the walk must agree with).
bool ExactHitFromAbove(const Layer* L, const VECTOR3D& a, const VECTOR3D& b) {
    const double d[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    auto crosses = [&](const double* p0, const double* p1, const double* p2) {
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};  // points up
        const double facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        if (facing >= 0.0) return false;
        const double w[3] = {a.x - p0[0], a.y - p0[1], a.z - p0[2]};
        const double t = -(n[0] * w[0] + n[1] * w[1] + n[2] * w[2]) / facing;
        if (t < 0.0 || t > 1.0) return false;
        const double px = a.x + t * d[0] - p0[0], pz = a.z + t * d[2] - p0[2];
        // Barycentric in the ground plane.
        const double det = e1[0] * e2[2] - e1[2] * e2[0];
        const double u = (px * e2[2] - pz * e2[0]) / det, v = (e1[0] * pz - e1[2] * px) / det;
        return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
    };
    for (int z = 0; z < L->Height(); ++z)
        for (int x = 0; x < L->Width(); ++x) {
            const bool set = (L->Elem(x, z)->m_wFlags & kElemDiagonal) != 0;
            const double p00[3] = {x * E, L->VertHeight(x, z), z * E};
            const double p10[3] = {(x + 1) * E, L->VertHeight(x + 1, z), z * E};
            const double p01[3] = {x * E, L->VertHeight(x, z + 1), (z + 1) * E};
            const double p11[3] = {(x + 1) * E, L->VertHeight(x + 1, z + 1), (z + 1) * E};
            if (set ? crosses(p00, p01, p11) || crosses(p00, p11, p10)
                    : crosses(p00, p01, p10) || crosses(p01, p11, p10))
                return true;
        }
    return false;
}

// The walk passes over elements whose edges the segment crosses on the same side of the terrain.
// Two ways it missed a hit: the segment's height at a grid line came from the walk's widened
// step, a few units off, so a crossing just before a line was looked for in the element after
// it; and a segment above both edges it crosses can still meet the raised fold of the element
// between them.
TEST_F(RayTests, CrossingsJustBeforeAGridLineAndUnderARaisedFoldAreHit) {
    VECTOR3D hit;
    // Flat at 1000; a steep segment that meets it 0.2 units before the grid line x = 2.
    const float xc = 2 * E - 0.2f;
    const VECTOR3D a(1.4f * E, 4000, 1.5f * E);
    const float bx = 2.3f * E;
    const VECTOR3D b(bx, 4000 + (1000 - 4000) * (bx - a.x) / (xc - a.x), 1.5f * E);
    ASSERT_TRUE(L->DoesElemCollideRay(a, b, &hit, 0, nullptr));
    EXPECT_NEAR(hit.x, xc, 0.5f);
    EXPECT_NEAR(hit.y, 1000.0f, 0.5f);

    // Element (1, 1) folds along P01-P10 with P01 raised: a level segment at 1100 crosses the
    // column x = 2 and the row z = 1 above their corners (1000) but passes under the fold.
    L->SetVertHeight(1, 2, 3000);
    const VECTOR3D c(2.3f * E, 1100, 1.6f * E), e(1.6f * E, 1100, 0.7f * E);
    EXPECT_TRUE(ExactHitFromAbove(L, c, e));
    ASSERT_TRUE(L->DoesElemCollideRay(c, e, &hit, 0, nullptr));
    EXPECT_NEAR(hit.y, 1100.0f, 0.01f);
    EXPECT_GT(hit.x, 1.0f * E);
    EXPECT_LT(hit.x, 2.0f * E);
}

// Random terrain, both diagonals, segments from above at every slope: the walk finds exactly the
// crossings an exhaustive test of every triangle finds.
TEST_F(RayTests, SegmentsAgreeWithAnExhaustiveTestOverRandomTerrain) {
    std::srand(7);
    auto r = [](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
    };
    for (int z = 0; z <= 4; ++z)
        for (int x = 0; x <= 4; ++x) L->SetVertHeight(x, z, 2.0f * static_cast<float>(std::rand() % 1500));
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            if (std::rand() % 2) L->Elem(x, z)->m_wFlags |= kElemDiagonal;
    L->UpdateBoundingBox();
    int hits = 0, disagree = 0, grazing = 0;
    for (int i = 0; i < 20000; ++i) {
        const VECTOR3D a(r(1, 4 * E - 1), r(3100, 6000), r(1, 4 * E - 1));
        const VECTOR3D b(r(1, 4 * E - 1), r(-1000, 3000), r(1, 4 * E - 1));
        // A segment that ends within two units of the surface, nearly parallel to it, is a matter
        // of single precision: not counted.
        const VECTOR3D up(0, 2.0f, 0);
        if (ExactHitFromAbove(L, a + up, b + up) != ExactHitFromAbove(L, a - up, b - up)) {
            ++grazing;
            continue;
        }
        const bool exact = ExactHitFromAbove(L, a, b);
        hits += exact;
        if (L->DoesElemCollideRay(a, b, nullptr, 0, nullptr) != exact) {
            ++disagree;
            ADD_FAILURE() << (exact ? "missed" : "false hit") << ": from (" << a.x << ", " << a.y << ", "
                          << a.z << ") to (" << b.x << ", " << b.y << ", " << b.z << ")";
        }
    }
    EXPECT_LT(grazing, 100);
    EXPECT_GT(hits, 5000);
    EXPECT_EQ(disagree, 0);
}

using Lighting = OneLayer;

TEST_F(Lighting, AmbientOnlyAndPointLightLimits) {
    L->GetGlobalLighting().m_vDirection = VECTOR3D(0, -1, 0);  // faces away from every vertex
    const PackedColor c = L->LightVertex(VECTOR3D(0, 1, 0), VECTOR3D(0, 1000, 0));
    EXPECT_EQ(c.GetPacked(), 0x80373737u);  // 111 halved is 55
    Frame at;
    at.SetPosition(VECTOR3D(0, 2000, 0));  // exactly its radius above the vertex
    PointLightSource p(at);
    p.SetRadius(1000.0f);
    p.SetColor(0.1f, 0.1f, 0.1f);
    L->AddLightSource(&p);
    EXPECT_TRUE(L->GetFlags() & Layer::kRelight);
    EXPECT_EQ(L->LightVertex(VECTOR3D(0, 1, 0), VECTOR3D(0, 1000, 0)).GetPacked(), 0x80373737u);
    at.SetPosition(VECTOR3D(0, 1100, 0));  // a tenth of the radius: attenuation capped at 2
    p.SetPosition(at);
    const PackedColor lit = L->LightVertex(VECTOR3D(0, 1, 0), VECTOR3D(0, 1000, 0));
    EXPECT_EQ(lit.r, static_cast<unsigned char>(static_cast<unsigned>((0.4375f + 0.2f) * 255.0f) >> 1));
    L->CalculateLighting();
    EXPECT_FALSE(L->GetFlags() & Layer::kRelight);
    ASSERT_NE(L->GetVertexColours(), nullptr);
    PointLightSource other;
    L->RecalculateLighting(false);
    EXPECT_FALSE(L->RemoveLightSource(&other));
    EXPECT_FALSE(L->GetFlags() & Layer::kRelight);
    EXPECT_TRUE(L->RemoveLightSource(&p));
    EXPECT_EQ(land.FindBrightestLightOnLayer(L), -1);
}

TEST_F(Lighting, CeilingNormalsPointDownAndUniformNormalsAreUp) {
    L->SetType(eLayerCeiling);
    L->CalculateNormals();
    EXPECT_EQ(L->GetNormal(2, 2)->y, -127);
    L->SetNormalsUniform(true);
    L->CalculateNormals();
    EXPECT_EQ(L->GetNormal(3, 1)->y, 127);
    EXPECT_EQ(L->GetNormal(3, 1), L->GetNormal(0, 0));
}

TEST_F(LandTest, TouchingVerticesNeedTheSameGroupAndFourUnits) {
    struct Case {
        float other;
        bool altGroup;
        LayerType type;
        bool touches;
    };
    const Case cases[] = {{1004.0f, false, eLayerFloor, true},
                          {1004.1f, false, eLayerFloor, false},
                          {1000.0f, true, eLayerFloor, false},
                          {1000.0f, false, eLayerWater, false}};
    for (const Case& c : cases) {
        land.Reset();
        land.AddLayer(2, 2, VECTOR3D(0, 0, 0));
        land.AddLayer(2, 2, VECTOR3D(2 * E, 0, 0));
        Layer* a = land.GetLayer(0);
        Layer* b = land.GetLayer(1);
        a->m_vOrigin.y = 0;
        b->m_vOrigin.y = 0.1f * (c.other > 1004.0f);  // 4.1 apart needs an odd base
        for (int z = 0; z <= 2; ++z)
            for (int x = 0; x <= 2; ++x) {
                a->SetVertHeight(x, z, 1000.0f);
                b->SetVertHeight(x, z, c.other);
            }
        b->SetType(c.type);
        if (c.altGroup) b->m_dwFlags |= Layer::kAltBlendGroup;
        land.CalculateTouchingVertices();
        EXPECT_EQ(a->GetNumConnectingLayers() == 1, c.touches) << c.other;
        EXPECT_EQ(a->NumTouchingVerts(), c.touches ? 3 : 0);
        EXPECT_EQ((a->VertFlag(2, 1) & Layer::kVertTouching) != 0, c.touches);
    }
}

// ---- neighbours -------------------------------------------------------------------------------

TEST_F(LandTest, NeighboursStayInTheLayerOrCrossToAConnectedOne) {
    land.AddLayer(2, 2, VECTOR3D(0, 0, 0));
    land.AddLayer(2, 2, VECTOR3D(2 * E, 0, 0));
    Layer* a = land.GetLayer(0);
    Layer* b = land.GetLayer(1);
    Layer* l;
    int nx, nz;
    EXPECT_TRUE(a->GetNeighborLayer(0, 0, 1, 0, l, nx, nz));
    EXPECT_EQ(l, a);
    EXPECT_FALSE(a->GetNeighborLayer(1, 0, 1, 0, l, nx, nz));  // no connections yet
    EXPECT_EQ(a->GetNeighborElem(1, 0, 1, 0), nullptr);
    // A start left of the layer is element 0 with one more step.
    EXPECT_TRUE(a->GetNeighborLayer(-1, 0, 1, 0, l, nx, nz));
    EXPECT_EQ(nx, 0);
    land.CalculateTouchingVertices();
    ASSERT_EQ(a->GetNumConnectingLayers(), 1);
    EXPECT_TRUE(a->GetNeighborLayer(1, 0, 1, 0, l, nx, nz));
    EXPECT_EQ(l, b);
    EXPECT_EQ(nx, 0);
    EXPECT_FALSE(a->IsOppositeType(b));
    b->SetType(eLayerWater);
    EXPECT_FALSE(a->ShouldBlendWith(b));
    // The neighbour bit keeps a step inside without asking connections.
    a->Elem(1, 0)->m_wFlags |= 1u << 12;
    EXPECT_TRUE(a->GetNeighborLayer(1, 0, 1, 0, l, nx, nz));
    EXPECT_EQ(l, a);
}

// ---- splat-hint layout ------------------------------------------------------------------------

TEST_F(LandTest, HintRectanglesAreAtMostTwelveSquare) {
    bool (*saved)(DataUnitID, float*) = Layer::sm_pfnSplatTextureWeight;
    Layer::sm_pfnSplatTextureWeight = [](DataUnitID id, float* w) {
        *w = id == 300 ? 0.5f : 1.0f;
        return true;
    };
    struct Case {
        int w, h, hints, lastLeft, lastTop;
    };
    const Case cases[] = {{12, 12, 1, 0, 0}, {13, 13, 4, 7, 7}, {25, 4, 3, 18, 0}, {14, 12, 4, 7, 6}};
    for (const Case& c : cases) {
        land.Reset();
        land.AddLayer(static_cast<unsigned>(c.w), static_cast<unsigned>(c.h), VECTOR3D(0, 0, 0));
        Layer* l = land.GetLayer(0);
        l->ComputeSplatHints();
        ASSERT_EQ(l->GetSplatHints().Count(), c.hints) << c.w << "x" << c.h;
        const LayerSplatHint& last = l->GetSplatHints()[c.hints - 1];
        EXPECT_EQ(last.m_rcElems.left, c.lastLeft);
        EXPECT_EQ(last.m_rcElems.top, c.lastTop);
        EXPECT_EQ(last.m_rcElems.right, c.w);
        EXPECT_EQ(last.m_rcElems.bottom, c.h);
    }
    // Textures: the lighter weight first; equal weights by landscape index.
    land.Reset();
    land.AddLayer(3, 3, VECTOR3D(0, 0, 0));
    Layer* l = land.GetLayer(0);
    land.GetLandMaterials().AddTextureNoDuplicates(100);
    land.GetLandMaterials().AddTextureNoDuplicates(200);
    land.GetLandMaterials().AddTextureNoDuplicates(300);
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) l->Elem(x, z)->m_wTexture = 1;  // 200
    l->Elem(2, 2)->m_wTexture = 0;                                  // 100
    l->Elem(0, 0)->m_wTexture = 2;                                  // 300
    l->Elem(1, 1)->m_wFlags = 0x50 | 0xA0;                          // empty
    for (int z = 0; z <= 3; ++z)
        for (int x = 0; x <= 3; ++x) l->SetVertFlag(x, z, 0);
    l->SetVertFlag(3, 3, 0x8000);  // only element (2, 2) around the far corner
    l->ComputeSplatHints();
    const LayerSplatHint& h = l->GetSplatHints()[0];
    ASSERT_EQ(h.m_nTextureIDs, 3);
    EXPECT_EQ(h.m_aTextureIDs[0], 300u);
    EXPECT_EQ(h.m_aTextureIDs[1], 100u);
    EXPECT_EQ(h.m_aTextureIDs[2], 200u);
    const uint8_t* p100 = h.m_EVHints.Plane(1);
    EXPECT_EQ(p100[3 * 4 + 3], 1);         // the far corner: one element with 100
    EXPECT_EQ(p100[0] & 0x0F, 0);          // quadrant nibble 0: no count
    EXPECT_EQ(p100[1 * 4 + 1] & 0x10, 0);  // the empty element is never marked
    EXPECT_EQ(p100[2 * 4 + 2] & 0x10, 0x10);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p100[3 * 4 + k] & 0x10, 0);  // the last row and column never have 0x10
        EXPECT_EQ(p100[k * 4 + 3] & 0x10, 0);
    }
    Layer::sm_pfnSplatTextureWeight = saved;
}

}  // namespace landquerytest_cpp
}  // namespace
}  // namespace landtest
