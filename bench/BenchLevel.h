// The benchmarks' level: `instances` objects of the two templates of database 2 (classes 0x10001
// and 0x10002, alternating), in a row along x, each linked to the next, written by the level and
// template tools to `disc`/Levels/Bench.lvl and `disc`/DB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Shared/ObjParams.h"
#include "support/LevelTestSupport.h"
#include "tools/lib/LevelWriter.h"
#include "tools/lib/TemplateWriter.h"

namespace benchlevel {

// The definitions of the level's two classes.
inline const ObjectDefinition* FindDefinition(unsigned int classId) {
    static const ObjectDefinition kDefinitions[] = {{0x10001, 4, 0, 0x6, "Thing", 0, 0, nullptr},
                                                    {0x10002, 4, 0, 0x30, "Runner", 0, 0, nullptr}};
    for (const ObjectDefinition& d : kDefinitions)
        if (d.dwObjectID == classId) return &d;
    return nullptr;
}

inline void Write(const std::filesystem::path& disc, int instances) {
    std::filesystem::create_directories(disc / "Levels");
    std::vector<tools::TemplateRecord> templates(2);
    for (int i = 0; i < 2; ++i) {
        templates[i].unit = static_cast<uint16_t>(i + 1);
        templates[i].name = "T" + std::to_string(i + 1);
        templates[i].classId = 0x10001u + static_cast<unsigned>(i);
    }
    leveltest::WriteTemplateDatabase(disc / "DB", 2, templates);
    tools::LevelDescription level;
    level.name = "Bench";
    level.width = level.height = 8;
    level.databases = {"../DB.db"};
    for (int id = 1; id <= instances; ++id) {
        tools::LevelInstance in;
        in.id = id;
        in.templateId = (2u << 16) | static_cast<uint32_t>(1 + id % 2);
        in.position[0] = static_cast<float>(id);
        in.links = {id % instances + 1};
        in.angles[1] = static_cast<uint16_t>(id % 360);
        level.instances.push_back(in);
    }
    std::string error;
    if (!leveltest::WriteLevel(level, disc / "Levels" / "Bench.lvl", &error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

}  // namespace benchlevel
