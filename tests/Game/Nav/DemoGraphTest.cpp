// The demo level's movement graph, as the level file holds it: the figures standing on the ramp
// find their way over it to either end of the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Game/Nav/MoveNode.h"
#include "LevelWriter.h"

namespace {

using MNO = MoveNodeObject;

class DemoGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        MNO::ClearNodeGraph();
        const auto file = std::filesystem::path(TALVO_SOURCE_DIR) / "data/levels/demo/level.json";
        std::string error;
        ASSERT_TRUE(tools::ReadLevelDescription(file.string(), &level, &error)) << error;
        // The node instances, built as the first node object's run builds them.
        for (const tools::LevelInstance& in : level.instances) {
            if (in.templateId != (2u << 16 | 71u)) continue;
            node[in.id] = MNO::AddNode(VECTOR3D(in.position[0], in.position[1], in.position[2]),
                                       2048.0f * in.scale[0], 0.0f, eMoveNodeFloor);
        }
        for (const tools::LevelInstance& in : level.instances)
            if (node.count(in.id))
                for (int32_t l : in.links) MNO::AddLinkedEdge(node[in.id], node.at(l));
        MNO::CompleteGraph();
    }
    void TearDown() override { MNO::ClearNodeGraph(); }
    const tools::LevelInstance* Instance(int id) const {
        for (const tools::LevelInstance& in : level.instances)
            if (in.id == id) return &in;
        return nullptr;
    }
    static VECTOR3D At(const tools::LevelInstance& in) {
        return VECTOR3D(in.position[0], in.position[1], in.position[2]);
    }

    tools::LevelDescription level;
    std::map<int, int> node;
};

TEST_F(DemoGraphTest, TheFiguresOnTheRampFindTheirWayToBothEnds) {
    ASSERT_GE(MNO::GetNumNodes(), 10);
    for (int figure : {70, 71}) {
        const tools::LevelInstance* npc = Instance(figure);
        ASSERT_NE(npc, nullptr);
        const VECTOR3D from = At(*npc);
        const int edge = MNO::FindClosestEdge(from, 0.0f);
        ASSERT_NE(edge, -1);
        EXPECT_TRUE(MNO::IsInEdgeRegion(edge, from, 0.0f, false))
            << "figure " << figure << " stands on the graph";
        // To the south-west end, around the pond's far side, and to the top of the ramp.
        for (int end : {211, 207, 216}) {
            const VECTOR3D goal = MNO::GetPosition(node.at(end));
            const int goalEdge = MNO::GetFirstEdge(node.at(end));
            PathList path;
            EXPECT_TRUE(MNO::FindNodePath(from, goal, MNO::GetReverseEdgeIfFarFromStart(edge, from), goalEdge,
                                          path, 60.0f, false, true, false, false, false))
                << figure << " to " << end;
        }
    }
    // The targeting positions lie on the graph's edges.
    for (int position : {80, 81}) {
        const tools::LevelInstance* p = Instance(position);
        ASSERT_NE(p, nullptr);
        const int edge = MNO::FindClosestEdge(At(*p), 0.0f);
        ASSERT_NE(edge, -1);
        EXPECT_LT(MNO::GetEdge(edge)->Distance(At(*p)), 8192.0f) << position;
    }
}

}  // namespace
