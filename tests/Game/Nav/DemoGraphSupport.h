// The demo level's description and its movement graph, built from the level file's node
// instances as the first node object's run builds it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "Game/Nav/MoveNode.h"
#include "LevelWriter.h"

namespace demograph {

struct DemoGraph {
    static constexpr uint32_t kNodeTemplate = 2u << 16 | 71u;

    void Build() {
        MoveNodeObject::ClearNodeGraph();
        const auto file = std::filesystem::path(TALVO_SOURCE_DIR) / "data/levels/demo/level.json";
        std::string error;
        ASSERT_TRUE(tools::ReadLevelDescription(file.string(), &level, &error)) << error;
        for (const tools::LevelInstance& in : level.instances) {
            if (in.templateId != kNodeTemplate) continue;
            const bool ceiling = !in.values.empty() && in.values[0] == 1;
            node[in.id] = MoveNodeObject::AddNode(VECTOR3D(in.position[0], in.position[1], in.position[2]),
                                                  2048.0f * in.scale[0], 0.0f,
                                                  ceiling ? eMoveNodeCeiling : eMoveNodeFloor);
        }
        for (const tools::LevelInstance& in : level.instances)
            if (node.count(in.id))
                for (int32_t l : in.links) MoveNodeObject::AddLinkedEdge(node[in.id], node.at(l));
        MoveNodeObject::CompleteGraph();
    }
    const tools::LevelInstance* Instance(int id) const {
        for (const tools::LevelInstance& in : level.instances)
            if (in.id == id) return &in;
        return nullptr;
    }
    static VECTOR3D At(const tools::LevelInstance& in) {
        return VECTOR3D(in.position[0], in.position[1], in.position[2]);
    }
    VECTOR3D NodeAt(int id) const { return MoveNodeObject::GetPosition(node.at(id)); }

    tools::LevelDescription level;
    std::map<int, int> node;  // level instance id -> node index
};

}  // namespace demograph
