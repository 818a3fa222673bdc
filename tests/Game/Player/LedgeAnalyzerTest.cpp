// The ledge analyzer over collision boxes of ledge objects: the edges it derives and links, the
// grab test of hands crossing an edge's height, holding a hanging mover on an edge and carrying it
// round a corner, the ten-object cache, and its saved sub-record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Math/Frame.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Player/LedgeAnalyzer.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Shared/DataResource.h"

namespace leveltest {
namespace {
namespace ledgeanalyzertest_cpp {

constexpr float kHalf = 1000.0f;  // the ledge block's half side: its top is 1000 above its origin
constexpr float kHang = 1230.0f;  // the hands above the mover's sphere centre
const VECTOR3D kLedgeAt(8192.0f, 0.0f, 8192.0f);

class LedgeAnalyzerTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        ledgeRow = Row(StaticObjectDef::kClassId);
        SetParam(ledgeRow, StaticObjectDef::IsLedge, 1);
        moverRow = Row(0x10106);
        analyzer.Setup(LedgeAnalyzer::kDefaultWalkableSlope, kHang, 280.0f);
    }
    Object* Ledge(const VECTOR3D& at = kLedgeAt, int row = -1) {
        return Put<Listener>(row < 0 ? ledgeRow : row, at, Block(kHalf), kHalf * 1.8f)->GetEngineObject();
    }
    // A mover whose sphere (radius 300) is centred on its position, facing -z.
    Object* Mover(const VECTOR3D& at) {
        return Put<Listener>(moverRow, at, Ball(300.0f), 300.0f)->GetEngineObject();
    }
    // A mover off the ledge's +z face with its hands `above` the top after rising by `rise`.
    Object* Reaching(Object* ledge, float above, float x = 0.0f) {
        return Mover(ledge->GetPosition() + VECTOR3D(x, kHalf - kHang + above, kHalf + 200.0f));
    }
    GrabbableEdgeList* Edges(Object* ledge) { return analyzer.GetEdgeCache().GetEdgeList(ledge); }

    LedgeAnalyzer analyzer;
    int ledgeRow = -1, moverRow = -1;
};

TEST_F(LedgeAnalyzerTest, APlainBoxGivesTheFourEdgesOfItsTopLinkedInARing) {
    Object* ledge = Ledge();
    Object* mover = Reaching(ledge, -500.0f);
    EXPECT_FALSE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 10, 0)));
    GrabbableEdgeList* list = Edges(ledge);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_daEdges.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const GrabbableEdge& e = list->m_daEdges[i];
        EXPECT_FLOAT_EQ(e.m_vPoint0.y, kHalf);
        EXPECT_FLOAT_EQ(e.m_vPoint1.y, kHalf);
        ASSERT_GE(e.m_iNextEdge, 0);
        ASSERT_GE(e.m_iPrevEdge, 0);
        EXPECT_EQ(list->m_daEdges[e.m_iNextEdge].m_iVertex0, e.m_iVertex1);
        EXPECT_EQ(list->m_daEdges[e.m_iPrevEdge].m_iVertex1, e.m_iVertex0);
    }
    EXPECT_EQ(analyzer.GetActiveLedgeObject(), ledge);
    EXPECT_EQ(analyzer.GetActiveEdge(), -1);
}

TEST_F(LedgeAnalyzerTest, OnlyLedgeStaticObjectsAreAnalysedAndTheActiveLedgeStays) {
    Object* ledge = Ledge();
    Object* mover = Reaching(ledge, 5.0f);
    ASSERT_TRUE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0)));
    const int row = Row(StaticObjectDef::kClassId);  // "Is A Ledge?" No
    Object* wall = Ledge(kLedgeAt + VECTOR3D(6000, 0, 0), row);
    Object* other = Put<Listener>(moverRow, kLedgeAt, Block(kHalf))->GetEngineObject();
    EXPECT_FALSE(analyzer.CheckForGrabLedge(wall, mover, VECTOR3D(0, 20, 0)));
    EXPECT_FALSE(analyzer.CheckForGrabLedge(other, mover, VECTOR3D(0, 20, 0)));
    EXPECT_EQ(Edges(wall), nullptr);
    EXPECT_EQ(analyzer.GetActiveLedgeObject(), ledge);
    EXPECT_NE(analyzer.GetActiveEdge(), -1);
    EXPECT_FALSE(analyzer.CheckForGrabLedge(nullptr, mover, VECTOR3D()));
}

TEST_F(LedgeAnalyzerTest, HandsCrossingTheEdgeHeightInOneStepGrabRisingOrFalling) {
    Object* ledge = Ledge();
    struct Case {
        float above, rise;
        bool grabs;
    } cases[] = {
        {5.0f, 20.0f, true},     // rose past it
        {-5.0f, -20.0f, true},   // fell past it
        {-25.0f, 10.0f, false},  // still below
        {25.0f, 10.0f, false},   // already above
        {0.0f, 10.0f, true},     // reached it exactly
        {10.0f, 10.0f, false},   // started exactly at it
    };
    for (const Case& c : cases) {
        Object* mover = Reaching(ledge, c.above);
        EXPECT_EQ(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, c.rise, 0)), c.grabs)
            << c.above << " " << c.rise;
    }
}

TEST_F(LedgeAnalyzerTest, AMoverFacingAwayOrOverTheTopNeverGrabs) {
    Object* ledge = Ledge();
    Object* away = Reaching(ledge, 5.0f);
    away->GetFrameDirty().Rotate(3.14159265f, 1);
    EXPECT_FALSE(analyzer.CheckForGrabLedge(ledge, away, VECTOR3D(0, 20, 0)));
    Object* over = Mover(ledge->GetPosition() + VECTOR3D(0, kHalf - kHang + 5.0f, kHalf - 400.0f));
    EXPECT_FALSE(analyzer.CheckForGrabLedge(ledge, over, VECTOR3D(0, 20, 0)));
}

TEST_F(LedgeAnalyzerTest, ATopTiltedPast40DegreesGivesNoEdgeAndIsAnalysedAgain) {
    Object* ledge = Ledge();
    ledge->GetFrameDirty().Rotate(0.7854f, 0);  // 45 degrees about x: no face is flat enough
    Object* mover = Reaching(ledge, 5.0f);
    EXPECT_FALSE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0)));
    EXPECT_EQ(Edges(ledge), nullptr);
    ledge->GetFrameDirty() = Frame();
    ledge->GetFrameDirty().position = kLedgeAt;
    EXPECT_TRUE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0))) << "analysed anew";
}

TEST_F(LedgeAnalyzerTest, OnlyLeafBoxesGiveEdges) {
    // A root box over two leaves side by side: eight edges, none of the root's.
    StaticModel* m = Tree({{-1, VECTOR3D(0, 0, 0), 2000.0f},
                           {0, VECTOR3D(-1000, 0, 0), 1000.0f},
                           {0, VECTOR3D(1000, 0, 0), 1000.0f}},
                          eBTreeBoxes);
    Object* ledge = Put<Listener>(ledgeRow, kLedgeAt, m, 3000.0f)->GetEngineObject();
    analyzer.CheckForGrabLedge(ledge, Reaching(ledge, -500.0f), VECTOR3D());
    ASSERT_NE(Edges(ledge), nullptr);
    EXPECT_EQ(Edges(ledge)->m_daEdges.Count(), 8);
    for (const GrabbableEdge& e : Edges(ledge)->m_daEdges) EXPECT_FLOAT_EQ(e.m_vPoint0.y, 1000.0f);
}

TEST_F(LedgeAnalyzerTest, TheHangingMoverIsHeldOutFromTheEdgeWithItsHandsAtItsHeight) {
    Object* ledge = Ledge();
    Object* mover = Reaching(ledge, 5.0f, 100.0f);
    ASSERT_TRUE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0)));
    const int edge = analyzer.GetActiveEdge();
    Frame& f = mover->GetFrameDirty();
    ASSERT_TRUE(analyzer.AdjustPositionToMatchLedge(mover, f, -1.0f));
    EXPECT_EQ(analyzer.GetActiveEdge(), edge);
    EXPECT_NEAR(f.position.z, kLedgeAt.z + kHalf + 280.0f, 0.5f);
    EXPECT_NEAR(f.position.x, kLedgeAt.x + 100.0f, 0.5f);
    EXPECT_NEAR(f.position.y + kHang, kLedgeAt.y + kHalf, 0.5f) << "the hands at the edge";
    const VECTOR3D facing = -(f.GetAxis(2) * f.invLength.z);
    EXPECT_NEAR(facing.z, -1.0f, 1e-4f);
}

TEST_F(LedgeAnalyzerTest, ShimmyingPastACornerCarriesTheMoverOntoTheLinkedEdge) {
    Object* ledge = Ledge();
    Object* mover = Reaching(ledge, 5.0f);
    ASSERT_TRUE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0)));
    Frame& f = mover->GetFrameDirty();
    ASSERT_TRUE(analyzer.AdjustPositionToMatchLedge(mover, f, -1.0f));
    mover->Moved();  // as the move's bracket marks it
    const int first = analyzer.GetActiveEdge();
    // 150 past the +x corner, still hanging off the +z face.
    f.position.x = kLedgeAt.x + kHalf + 150.0f;
    mover->Moved();
    ASSERT_TRUE(analyzer.AdjustPositionToMatchLedge(mover, f, -1.0f));
    EXPECT_NE(analyzer.GetActiveEdge(), first);
    const VECTOR3D facing = -(f.GetAxis(2) * f.invLength.z);
    EXPECT_NEAR(facing.x, -1.0f, 1e-3f) << "turned to the +x face";
    EXPECT_NEAR(f.position.x, kLedgeAt.x + kHalf + 280.0f, 0.5f);
    EXPECT_NEAR(f.position.z, kLedgeAt.z + kHalf - 150.0f, 0.5f) << "as far along as it ran past";
}

TEST_F(LedgeAnalyzerTest, AnOpenEndStopsTheMoverWhereItIs) {
    Object* ledge = Ledge();
    // One edge of the +z face only, without neighbours.
    GrabbableEdge e;
    e.Set(0, 1, VECTOR3D(kHalf, kHalf, kHalf), VECTOR3D(-kHalf, kHalf, kHalf));
    analyzer.GetEdgeCache().AddNewEdge(ledge, e);
    Object* mover = Reaching(ledge, 5.0f);
    ASSERT_TRUE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0)));
    Frame& f = mover->GetFrameDirty();
    f.position.x = kLedgeAt.x + kHalf + 150.0f;
    mover->Moved();
    const VECTOR3D before = f.position;
    EXPECT_FALSE(analyzer.AdjustPositionToMatchLedge(mover, f, -1.0f));
    EXPECT_FLOAT_EQ((f.position - before).Mag(), 0.0f);
}

TEST_F(LedgeAnalyzerTest, AnEleventhObjectDropsTheFirstList) {
    std::vector<Object*> ledges;
    for (int i = 0; i < 11; ++i) {
        ledges.push_back(Ledge(VECTOR3D(4096.0f + 2500.0f * static_cast<float>(i % 4), 0.0f,
                                        4096.0f + 2500.0f * static_cast<float>(i / 4))));
        analyzer.CheckForGrabLedge(ledges.back(), Reaching(ledges.back(), -500.0f), VECTOR3D());
    }
    EXPECT_EQ(analyzer.GetEdgeCache().NumLists(), 10);
    EXPECT_EQ(Edges(ledges[0]), nullptr);
    EXPECT_NE(Edges(ledges[1]), nullptr);
    analyzer.CheckForGrabLedge(ledges[0], Reaching(ledges[0], -500.0f), VECTOR3D());
    EXPECT_NE(Edges(ledges[0]), nullptr) << "analysed anew";
    EXPECT_EQ(Edges(ledges[1]), nullptr);
}

TEST_F(LedgeAnalyzerTest, TheSubRecordCarriesTheActiveLedgeAndRefusesABadCount) {
    Object* ledge = Ledge();
    std::vector<Object*> table = {ledge};
    g_EngineLoadSave.SetObjectPointerTable(table.data(), 1);
    std::vector<unsigned char> bytes(4096), again(4096);
    // No active ledge: present 0 and nothing more.
    DataResource empty(eDataResourceWrite, 0, bytes.data(), 4096, false);
    analyzer.Save(&empty);
    EXPECT_EQ(empty.BytesWritten(), 4u * 3 + 4 + 4 + 4);  // three floats, edge, link, present

    Object* mover = Reaching(ledge, 5.0f);
    ASSERT_TRUE(analyzer.CheckForGrabLedge(ledge, mover, VECTOR3D(0, 20, 0)));
    DataResource out(eDataResourceWrite, 0, bytes.data(), 4096, false);
    analyzer.Save(&out);
    const unsigned int size = out.BytesWritten();
    EXPECT_EQ(size, 4u * 3 + 4 + 4 + 4 + 4 + 4 * 40);  // and the count and four edges
    LedgeAnalyzer loaded;
    DataResource in(eDataResourceRead, 0, bytes.data(), size, false);
    EXPECT_EQ(loaded.Load(&in), 0);
    EXPECT_EQ(in.BytesRemaining(), 0u);
    EXPECT_EQ(loaded.GetActiveLedgeObject(), ledge);
    EXPECT_EQ(loaded.GetActiveEdge(), analyzer.GetActiveEdge());
    EXPECT_FLOAT_EQ(loaded.GetHangHeightOffset(), kHang);
    DataResource out2(eDataResourceWrite, 0, again.data(), 4096, false);
    loaded.Save(&out2);
    ASSERT_EQ(out2.BytesWritten(), size);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + size),
              std::vector<unsigned char>(again.begin(), again.begin() + size));
    Frame f = mover->GetFrame();
    EXPECT_TRUE(loaded.AdjustPositionToMatchLedge(mover, f, -1.0f)) << "the loaded edges hold the mover";

    for (int count : {-1, 1000}) {
        std::vector<unsigned char> bad(bytes.begin(), bytes.begin() + size);
        const unsigned int at = 4 * 3 + 4 + 4 + 4;
        for (int b = 0; b < 4; ++b)
            bad[at + static_cast<unsigned int>(b)] =
                static_cast<unsigned char>(static_cast<unsigned int>(count) >> (8 * b));
        LedgeAnalyzer refused;
        DataResource badIn(eDataResourceRead, 0, bad.data(), size, false);
        EXPECT_NE(refused.Load(&badIn), 0) << count;
        EXPECT_EQ(refused.GetEdgeCache().GetEdge(ledge, 0), nullptr) << count;
    }
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
}

}  // namespace ledgeanalyzertest_cpp
}  // namespace
}  // namespace leveltest
