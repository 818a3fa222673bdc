// Static models: sub-resource 519 (links, distance, bounds, trees and their tidying), bounding
// nodes of unique copies, and level-of-detail walks with the stall warning.
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "ModelTestSupport.h"

namespace {
namespace staticmodeltest_cpp {

using namespace modeltest;

tools::ModelUnitResources WithStatic(const tools::StaticModelRecord& s) {
    tools::ModelUnitResources r = FullModel();
    *r.Find(tools::kModelStaticType) = tools::EncodeStaticModel(s);
    return r;
}

constexpr tools::Box12 kUnitBox = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr tools::Box12 kFlatBox = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class StaticModelTest : public ModelLoaderFixture {};

TEST_F(StaticModelTest, LinksDistanceAndBoundsWithoutNodes) {
    tools::StaticModelRecord s;
    s.lower = 7;
    s.switchDistance = 100.0f;
    s.sphere = {1, 2, 3, 0.5f};
    s.box = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};  // a null second edge is repaired
    WriteModels({{1, WithStatic(s)}});
    Model* m = Load(1);
    ASSERT_TRUE(m->IsValid());
    auto* sm = static_cast<StaticModel*>(m);
    EXPECT_EQ(static_cast<uint32_t>(sm->GetLowerLOD()), (uint32_t{kDb} << 16) | 7u);
    EXPECT_EQ(sm->GetHigherLOD(), 0u);
    EXPECT_FLOAT_EQ(sm->GetSwitchDistance(), 10000.0f);
    EXPECT_FLOAT_EQ(m->GetBoundingSphere().center.y, 4096.0f);
    EXPECT_FLOAT_EQ(m->GetBoundingSphere().radius, 1024.0f);
    EXPECT_FALSE(m->GetBoundingBox().HasNullAxes(0.01f));
    EXPECT_EQ(sm->GetNumNodes(), 0);
    EXPECT_EQ(sm->GetBoxNodes(), nullptr);
    m->Release();
}

TEST_F(StaticModelTest, BoxTreesLoseFlatEmptyLeavesAndRepairTheRest) {
    tools::StaticModelRecord trim;
    trim.box = kUnitBox;
    trim.children = {{1, 2}, {0, 0}, {0, 0}};
    trim.boxes = {{kUnitBox, {0}}, {kFlatBox, {}}, {kFlatBox, {}}};
    tools::StaticModelRecord repair;
    repair.box = kUnitBox;
    repair.children = {{1, 9}, {0, 0}};
    repair.boxes = {{kFlatBox, {}}, {kFlatBox, {1, 2}}};
    tools::StaticModelRecord spheres;
    spheres.box = kUnitBox;
    spheres.nodeType = 0;
    spheres.children = {{1, -4}, {2, 0}};
    spheres.spheres = {{0, 0, 0, 1}, {1, 0, 0, 0.5f}};
    WriteModels({{1, WithStatic(trim)}, {2, WithStatic(repair)}, {3, WithStatic(spheres)}});

    ErrorSink::Clear();
    auto* a = static_cast<StaticModel*>(Load(1));
    ASSERT_TRUE(a->IsValid());
    EXPECT_EQ(a->GetNumNodes(), 1) << "the root always stays";
    EXPECT_EQ(a->GetChildren()[0].first, 0) << "children at or beyond the count are none";
    EXPECT_EQ(a->GetChildren()[0].second, 0);
    std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Model 'Props:grid' (ID:0x220001) has bad bbox, node 2 (removed!)");
    EXPECT_EQ(errors[1], "Model 'Props:grid' (ID:0x220001) has bad bbox, node 1 (removed!)");

    auto* b = static_cast<StaticModel*>(Load(2));
    ASSERT_TRUE(b->IsValid());
    EXPECT_EQ(b->GetNumNodes(), 2) << "a leaf with polygons stays";
    EXPECT_EQ(b->GetChildren()[0].first, 1);
    EXPECT_EQ(b->GetChildren()[0].second, 0);
    EXPECT_EQ(b->GetBoxNodes()[1].iCount, 2);
    EXPECT_EQ(b->GetBoxNodes()[1].iCapacity, 4);
    EXPECT_EQ(b->GetBoxNodes()[1].pPolygons[1], 2u);
    EXPECT_FALSE(b->GetBoxNodes()[0].box.HasNullAxes(0.01f));
    errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("node 0 (fixed!)"), std::string::npos);
    EXPECT_NE(errors[1].find("node 1 (fixed!)"), std::string::npos);

    auto* c = static_cast<StaticModel*>(Load(3));
    ASSERT_TRUE(c->IsValid());
    EXPECT_EQ(c->GetNodeType(), eBTreeSpheres);
    EXPECT_EQ(c->GetChildren()[0].first, 1);
    EXPECT_EQ(c->GetChildren()[0].second, 0) << "a sphere tree's bad child is none too";
    EXPECT_EQ(c->GetChildren()[1].first, 0);
    EXPECT_FLOAT_EQ(c->GetSpheres()[1].center.x, 2048.0f);
    BoundingSphere parent(VECTOR3D(0, 0, 0), 0.0f);
    c->ComputeParentSphere(&parent, 0, 2);
    EXPECT_GE(parent.radius, 2048.0f);
    ModelMemoryUsage usage;
    c->GetDetailedMemoryUsage(usage);
    EXPECT_EQ(usage.m_dwBounding, 2u * 20u);
    a->Release();
    b->Release();
    c->Release();
}

// The tool's box trees, as loaded, in the links every walk follows (first child, next sibling):
// from the root, with no sibling of its own, each node is reached once and the leaves hold every
// polygon once, for a tree of one leaf and for trees two and more levels deep.
TEST_F(StaticModelTest, ToolBoxTreesReachEveryNodeAndPolygonFromTheRoot) {
    const std::vector<std::pair<int, int>> grids = {{2, 2}, {4, 3}, {6, 5}};
    std::map<uint16_t, tools::ModelUnitResources> units;
    for (size_t i = 0; i < grids.size(); ++i) {
        std::string error;
        ASSERT_TRUE(tools::BuildStaticModel(Grid(grids[i].first, grids[i].second),
                                            tools::StaticModelOptions{}, &units[static_cast<uint16_t>(i + 1)],
                                            &error))
            << error;
    }
    WriteModels(units);
    for (size_t i = 0; i < grids.size(); ++i) {
        SCOPED_TRACE(testing::Message() << grids[i].first << " x " << grids[i].second);
        auto* sm = static_cast<StaticModel*>(Load(static_cast<uint16_t>(i + 1)));
        ASSERT_TRUE(sm->IsValid());
        ASSERT_EQ(sm->GetNodeType(), eBTreeBoxes);
        const int nodes = sm->GetNumNodes();
        const BTreeChildren* links = sm->GetChildren();
        EXPECT_EQ(links[0].second, 0) << "the root has no sibling";
        std::vector<int> seen(static_cast<size_t>(nodes), 0);
        std::vector<int> held(static_cast<size_t>(sm->GetNumPolygons()), 0);
        std::vector<int> stack = {0};
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            ASSERT_TRUE(n >= 0 && n < nodes);
            ASSERT_EQ(seen[static_cast<size_t>(n)]++, 0) << "node " << n << " reached twice";
            if (n != 0 && links[n].second != 0) stack.push_back(links[n].second);
            if (links[n].first != 0) {
                stack.push_back(links[n].first);
                continue;
            }
            const BTreeBoxNode& leaf = sm->GetBoxNodes()[n];
            for (int k = 0; k < leaf.iCount; ++k) ++held[leaf.pPolygons[k]];
        }
        for (int n = 0; n < nodes; ++n) EXPECT_EQ(seen[static_cast<size_t>(n)], 1) << "node " << n;
        for (size_t p = 0; p < held.size(); ++p) EXPECT_EQ(held[p], 1) << "polygon " << p;
        sm->Release();
    }
}

TEST_F(StaticModelTest, UniqueCopiesShareNodesUntilTheyAllocateTheirOwn) {
    WriteModels({{1, FullModel()}});
    auto* src = static_cast<StaticModel*>(Load(1));
    const BTreeBoxNode* nodes = src->GetBoxNodes();
    const int count = src->GetNumNodes();
    StaticModel* u = g_Modeldb.CreateUniqueStaticModel(src);
    EXPECT_EQ(u->GetBoxNodes(), nodes);
    EXPECT_FALSE(u->AreBoundsUnique());
    u->AllocateBoundingNodes(3, eBTreeSpheres);
    EXPECT_TRUE(u->AreBoundsUnique());
    EXPECT_EQ(u->GetNumNodes(), 3);
    EXPECT_EQ(u->GetBoxNodes(), nullptr);
    ModelMemoryUsage usage;
    u->GetDetailedMemoryUsage(usage);
    EXPECT_EQ(usage.m_dwBounding, 60u);
    u->Release();
    EXPECT_EQ(src->GetBoxNodes(), nodes);
    EXPECT_EQ(src->GetNumNodes(), count);
    EXPECT_GT(src->GetBoxNodes()[0].iCapacity, 0) << "still readable";
    // A copy that lets its bounds go while they are still the source's drops them.
    StaticModel* bare = g_Modeldb.CreateUniqueStaticModel(src);
    bare->FreeBounds();
    EXPECT_EQ(bare->GetBoxNodes(), nullptr);
    EXPECT_EQ(bare->GetNumNodes(), 0);
    bare->Release();
    EXPECT_EQ(src->GetBoxNodes(), nodes);
    EXPECT_GT(src->GetBoxNodes()[0].iCapacity, 0) << "the source keeps its own";
    src->Release();
}

TEST_F(StaticModelTest, LevelWalksAndTheStallWarning) {
    tools::StaticModelRecord high, low, loopA, loopB;
    high.box = low.box = loopA.box = loopB.box = kUnitBox;
    high.lower = 2;
    low.higher = 1;
    loopA.lower = 6;
    loopB.lower = 5;
    WriteModels(
        {{1, WithStatic(high)}, {2, WithStatic(low)}, {5, WithStatic(loopA)}, {6, WithStatic(loopB)}});
    auto* top = static_cast<StaticModel*>(Load(1));
    ASSERT_TRUE(top->IsValid());
    Server().SetDeliveryDelay(30000);
    Model* got = top->GetLowestLOD(eIsAsync);
    EXPECT_EQ(got, top) << "the lower level is still loading";
    got->Release();
    testing::internal::CaptureStderr();
    got = top->GetLowestLOD(eIsNotAsync);
    const std::string said = testing::internal::GetCapturedStderr();
    Server().SetDeliveryDelay(0);
    ASSERT_NE(got, top);
    EXPECT_EQ(got->GetID(), Id(2));
    EXPECT_NE(said.find("WARNING! Stalled on MODEL 'Props:grid' (ID:0x220001)!"), std::string::npos) << said;
    Model* up = static_cast<StaticModel*>(got)->GetHighestLOD(eIsAsync);
    EXPECT_EQ(up, top);
    up->Release();
    got->Release();
    // Links that loop end the walk instead of hanging it.
    auto* a = static_cast<StaticModel*>(Load(5));
    Model* end = a->GetLowestLOD(eIsNotAsync);
    EXPECT_TRUE(end->IsValid());
    end->Release();
    a->Release();
    top->Release();
}

}  // namespace staticmodeltest_cpp
}  // namespace
