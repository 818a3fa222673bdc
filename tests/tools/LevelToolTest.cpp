// The level tool: the description it accepts, the bytes it writes, and the command as a user runs
// it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LevelWriter.h"
#include "Shared/LevelFormat.h"
#include "RsrcContainer.h"
#include "support/RunTalvo.h"

namespace {
namespace leveltooltest_cpp {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunResult;
using testsupport::RunShell;

json Minimal() {
    return json::parse(R"({"name": "Test", "width": 4, "height": 2, "databases": ["../DB.db"],
                           "instances": [{"id": 1, "template": [2, 1]}]})");
}

std::string ParseError(const json& j) {
    tools::LevelDescription level;
    std::string error;
    return tools::ParseLevelDescription(j, &level, &error) ? std::string() : error;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(LevelDescription, RefusesWhatTheFormatOrTheEngineCannotTake) {
    struct Case {
        const char* pointer;  // JSON pointer of the field changed
        json value;
        const char* message;
    } const cases[] = {
        {"/width", 0, "width"},
        {"/height", 1025, "height"},
        {"/width", 2.5, "width"},
        {"/name", std::string(128, 'n'), "127"},
        {"/databases", json::array(), "databases"},
        {"/databases/0", "/abs/DB.db", "relative"},
        {"/databases/0", "cdrom0:/DB.db", "relative"},
        {"/instances/0/id", 0, "\"id\""},
        {"/instances/0/template", json::array({2}), "\"template\""},
        {"/instances/0/angles", json::array({0, 90, 70000}), "angles"},
        {"/instances/0/not_at_difficulty", json::array({16}), "difficulty"},
        {"/instances/0/overrides", json::array({{{"index", 1}}}), "\"int\" or \"float\""},
        {"/instances/0/colour", "red", "unknown key"},
        {"/extra", 1, "unknown key"},
    };
    for (const Case& c : cases) {
        json j = Minimal();
        j[json::json_pointer(c.pointer)] = c.value;
        const std::string error = ParseError(j);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.pointer << ": " << error;
    }
    json twice = Minimal();
    twice["instances"].push_back({{"id", 1}, {"template", {2, 2}}});
    EXPECT_NE(ParseError(twice).find("used twice"), std::string::npos);
    EXPECT_EQ(ParseError(Minimal()), "");
}

TEST(LevelDescription, AMovementGraphBecomesLinkedNodeInstancesOnceChecked) {
    json j = Minimal();
    j["movement_graph"] = json::parse(R"({"template": [2, 71], "nodes": [
        {"id": 10, "position": [0, 0, 0], "size": 4096, "links": [11]},
        {"id": 11, "position": [8192, 0, 0], "ceiling": true},
        {"id": 12, "position": [0, 0, 8192], "links": [11, 10]},
        {"id": 13, "position": [8192, 0, 8192], "ceiling": true, "links": [11]}]})");
    tools::LevelDescription level;
    std::string error;
    ASSERT_TRUE(tools::ParseLevelDescription(j, &level, &error)) << error;
    ASSERT_EQ(level.instances.size(), 5u);
    const tools::LevelInstance& a = level.instances[1];
    EXPECT_EQ(a.id, 10);
    EXPECT_EQ(a.templateId, 2u << 16 | 71u);
    EXPECT_FLOAT_EQ(a.scale[0], 2.0f);
    EXPECT_FLOAT_EQ(a.scale[2], 2.0f);
    EXPECT_NE(a.flags & kInstanceScaled, 0u) << "the record carries the node's side";
    EXPECT_EQ(a.links, std::vector<int32_t>{11});
    EXPECT_TRUE(a.values.empty());
    // A ceiling node overrides its type.
    const tools::LevelInstance& b = level.instances[2];
    ASSERT_EQ(b.values.size(), 1u);
    EXPECT_EQ(b.indices[0], 0);
    EXPECT_EQ(b.values[0], 1u);
    EXPECT_FLOAT_EQ(b.scale[0], 1.0f);
    EXPECT_EQ(b.flags & kInstanceScaled, 0u);

    struct Case {
        const char* pointer;
        json value;
        const char* message;
    } const cases[] = {
        {"/movement_graph/nodes/2/links", json::array({99}), "no node of the graph"},
        {"/movement_graph/nodes/2/links", json::array({1}),
         "no node of the graph"},  // an instance, not a node
        {"/movement_graph/nodes/3/links", json::array(), "cannot be reached from node 10"},
        // A floor-ceiling change needs a region on each side: a link on each node's own surface.
        {"/movement_graph/nodes/3/ceiling", false,
         "ceiling node 11 links to the other surface but to no ceiling node"},
        {"/movement_graph/nodes/2/links", json::array({11}),
         "floor node 10 links to the other surface but to no floor node"},
        {"/movement_graph/nodes/1/id", 1, "used twice"},
        {"/movement_graph/nodes/0/size", 0, "\"size\""},
        {"/movement_graph/template", json::array({2}), "\"template\""},
        {"/movement_graph/nodes", json::array(), "\"nodes\""},
        {"/movement_graph/nodes/0/colour", 1, "unknown key"},
    };
    for (const Case& c : cases) {
        json k = j;
        k[json::json_pointer(c.pointer)] = c.value;
        const std::string message = ParseError(k);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.pointer << ": " << message;
    }
}

TEST(LevelDescription, HeaderAndInstanceRecordsCarryEveryField) {
    json j = Minimal();
    j["instances"][0] = json::parse(R"({"id": 7, "template": [2, 3], "layer": 5, "position": [1, 2, 3],
        "angles": [10, 20, 30], "scale": [2, 3, 4], "visible": false, "never_created": true,
        "not_at_difficulty": [1, 3], "cull_distance": 99.5, "shadows": {"cast": true, "dynamic": true},
        "dont_occlude_camera": false, "links": [8, -1],
        "overrides": [{"index": 4, "name": "Speed", "int": -2}, {"index": 9, "float": 0.5}],
        "lighting": 65537})");
    tools::LevelDescription level;
    std::string error;
    ASSERT_TRUE(tools::ParseLevelDescription(j, &level, &error)) << error;

    const std::vector<uint8_t> h = tools::LevelHeaderResource(level);
    ASSERT_EQ(U16(h, 0), 4);
    EXPECT_EQ(std::string(h.begin() + 2, h.begin() + 6), "Test");
    EXPECT_EQ(U32(h, 6), 4u);
    EXPECT_EQ(U32(h, 10), 2u);
    EXPECT_EQ(U32(h, 14), 1u);
    EXPECT_EQ(U16(h, 18), 8);
    EXPECT_EQ(h.size(), 28u);

    const std::vector<uint8_t> r = tools::LevelInstancesResource(level);
    size_t at = 0;
    EXPECT_EQ(U16(r, at), 1);
    EXPECT_EQ(U32(r, 2), 7u);
    EXPECT_EQ(U32(r, 6), (2u << 16) | 3u);
    at = 10;
    EXPECT_EQ(U32(r, at), 5u);
    float f;
    std::memcpy(&f, &r[at + 4], 4);
    EXPECT_EQ(f, 1.0f);
    const uint32_t flags = U32(r, at + 16);
    EXPECT_EQ(flags, (1u << 3) | (1u << 4) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) | (1u << 13) |
                         (1u << 17) | (1u << 19));
    std::memcpy(&f, &r[at + 20], 4);
    EXPECT_EQ(f, 99.5f);
    at += 24;
    EXPECT_EQ(U16(r, at), 2);
    EXPECT_EQ(U32(r, at + 2), 8u);
    EXPECT_EQ(U32(r, at + 6), 0xFFFFFFFFu);
    at += 10;
    EXPECT_EQ(U16(r, at), 10);
    EXPECT_EQ(U16(r, at + 2), 20);
    EXPECT_EQ(U16(r, at + 4), 30);
    std::memcpy(&f, &r[at + 10], 4);
    EXPECT_EQ(f, 3.0f);
    at += 18;
    EXPECT_EQ(U32(r, at), 2u);      // values
    EXPECT_EQ(U32(r, at + 4), 2u);  // indices
    EXPECT_EQ(U32(r, at + 8), 0xFFFFFFFEu);
    std::memcpy(&f, &r[at + 12], 4);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(U16(r, at + 16), 4);
    EXPECT_EQ(U16(r, at + 18), 9);
    at += 20;
    EXPECT_EQ(U16(r, at + 4), 5);  // the first name, after its 4 spare bytes
    at += 4 + 2 + 5 + 4 + 2 + 0;
    EXPECT_EQ(U32(r, at), 65537u);
    EXPECT_EQ(U32(r, at + 4), 0u);
    EXPECT_EQ(r.size(), at + 8);
}

TEST(LevelDescription, ContainerHoldsVersionHeaderInstancesAndEmptyGraphs) {
    tools::LevelDescription level;
    std::string error;
    ASSERT_TRUE(tools::ParseLevelDescription(Minimal(), &level, &error));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(tools::BuildLevel(level, ".", &bytes, &error)) << error;
    tools::RsrcContainerReader reader;
    ASSERT_TRUE(reader.Parse(bytes, &error)) << error;
    const int version = reader.Find(1026, 0);
    ASSERT_GE(version, 0);
    EXPECT_EQ(U32(reader.Raw(static_cast<size_t>(version)), 0), 287u);
    for (uint16_t type : {0, 32, 1, 38, 39}) EXPECT_GE(reader.Find(type, 0), 0) << type;
    EXPECT_TRUE(reader.Raw(static_cast<size_t>(reader.Find(38, 0))).empty());
}

TEST(LevelToolCommand, OptionsErrorsAndAtomicOutput) {
    const std::string tool = testsupport::Tool("leveltool");
    const fs::path dir = fs::temp_directory_path() / ("talvo-leveltool-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(RunShell(tool + " --help").status, 0);
    EXPECT_EQ(RunShell(tool + " --version").status, 0);
    EXPECT_EQ(RunShell(tool + " only-one").status, 2);

    const fs::path out = dir / "Level.lvl", good = dir / "good.json", bad = dir / "bad.json";
    std::ofstream(good) << Minimal().dump();
    std::ofstream(bad) << R"({"name": "x", "width": 2000})";
    // Its database is not built: the check of the level's content is left out.
    ASSERT_EQ(RunShell(tool + " --unchecked " + out.string() + " " + good.string()).status, 0);
    const auto size = fs::file_size(out);

    RunResult r = RunShell(tool + " " + out.string() + " " + bad.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(bad.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("width"), std::string::npos) << r.out;
    r = RunShell(tool + " " + out.string() + " " + (dir / "missing.json").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("No such file"), std::string::npos) << r.out;
    std::ofstream(bad) << "{ not json";
    EXPECT_EQ(RunShell(tool + " " + out.string() + " " + bad.string()).status, 1);
    // Failed runs leave the level written before as it was.
    EXPECT_EQ(fs::file_size(out), size);
    fs::remove_all(dir);
}

// The level is checked against the databases it names: each must be on the disc, and each
// instance's template (a movement node's too) defined in a listed database, or the tool refuses,
// naming the database or the instance; --unchecked writes it all the same.
TEST(LevelToolCommand, RefusesMissingDatabasesAndUndefinedTemplates) {
    const std::string tool = testsupport::Tool("leveltool");
    const fs::path dir = fs::temp_directory_path() / ("talvo-levelcheck-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "disc/English/Levels");
    std::ofstream(dir / "t.txt") << "template 1 \"a\" class 0x10005\n  params 5\nend\n";
    ASSERT_EQ(RunShell(testsupport::Tool("templatetool") + " " + (dir / "disc/DB").string() + " 2 " +
                       (dir / "t.txt").string())
                  .status,
              0);
    std::ofstream(dir / "disc/MODELS.db") << "version 1.1\nid 18\n";  // a database without templates
    const json node = json::parse(R"({"template": [2, 1], "nodes": [{"id": 5, "position": [0, 0, 0]}]})");
    struct Case {
        const char* name;
        const char* pointer;  // JSON pointer of the field changed
        json value;
        int status;
        std::vector<std::string> says;
    } const cases[] = {
        {"every template defined", "/instances/0/template", json::array({2, 1}), 0, {}},
        {"a missing database", "/databases/1", "../../Missing.db", 1, {"../../Missing.db", "cannot be read"}},
        {"an undefined template",
         "/instances/0/template",
         json::array({2, 7}),
         1,
         {"instance 1", "[2, 7]", "not defined", "../../DB.db"}},
        {"a template of a database without templates",
         "/instances/0/template",
         json::array({18, 1}),
         1,
         {"instance 1", "[18, 1]", "not defined"}},
        {"a database the level does not list",
         "/instances/0/template",
         json::array({5, 1}),
         1,
         {"instance 1", "database 5", "does not list"}},
        {"a movement node of a defined template", "/movement_graph", node, 0, {}},
        {"an undefined node template",
         "/movement_graph/template",
         json::array({2, 9}),
         1,
         {"instance 5", "[2, 9]", "not defined"}},
    };
    json level = json::parse(R"({"name": "Test", "width": 4, "height": 2,
                                 "databases": ["../../DB.db", "../../MODELS.db"],
                                 "instances": [{"id": 1, "template": [2, 1]}]})");
    const fs::path out = dir / "disc/English/Levels/x.lvl", source = dir / "l.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level[json::json_pointer(c.pointer)] = c.value;
        std::ofstream(source) << level.dump();
        fs::remove(out);
        const RunResult r = RunShell(tool + " --disc " + (dir / "disc").string() + " " + out.string() + " " +
                                     source.string());
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(fs::exists(out), c.status == 0);
        for (const std::string& say : c.says) EXPECT_NE(r.out.find(say), std::string::npos) << r.out;
        if (c.status != 0) {
            EXPECT_EQ(RunShell(tool + " --disc " + (dir / "disc").string() + " --unchecked " + out.string() +
                               " " + source.string())
                          .status,
                      0);
        }
        if (std::string(c.pointer) == "/databases/1") level["databases"][1] = "../../MODELS.db";
        if (std::string(c.pointer) != "/movement_graph" &&
            std::string(c.pointer) != "/movement_graph/template")
            level["instances"][0]["template"] = json::array({2, 1});
    }
    fs::remove_all(dir);
}

}  // namespace leveltooltest_cpp
}  // namespace
