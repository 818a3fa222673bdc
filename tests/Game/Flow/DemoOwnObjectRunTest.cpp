// docs/own-object.md followed as a content maker follows it: its blocks go into a copy of data/,
// the disc is written again with the commands the disc build runs, and the game starts the demo
// level with the new object in it, reporting no error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunTalvo.h"

namespace {
namespace demoownobjectruntest_cpp {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Append(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << "\n" << text;
}

// The page's fenced blocks, in order.
std::vector<std::string> Blocks(const std::string& page) {
    std::vector<std::string> blocks;
    std::istringstream lines(page);
    std::string line, block;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inside) blocks.push_back(block);
            inside = !inside;
            block.clear();
        } else if (inside) {
            block += line + "\n";
        }
    }
    return blocks;
}

// The first whitespace-separated number of a list line or a block's first line after a word.
long FirstNumber(const std::string& text, const std::string& after = "") {
    std::istringstream in(text.substr(after.empty() ? 0 : text.find(after) + after.size()));
    long n = -1;
    in >> n;
    return n;
}

class DemoOwnObjectRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-ownobject-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    testsupport::RunResult Tool(const std::string& arguments) {
        return testsupport::RunShell(std::string(TALVO_BINARY_DIR) + "/tools/" + arguments);
    }

    fs::path dir_;
};

TEST_F(DemoOwnObjectRun, ThePagesStepsPutTheBoxOnThePlatformWithoutAnError) {
    const fs::path source(TALVO_SOURCE_DIR);
    const std::vector<std::string> blocks = Blocks(Read(source / "docs" / "own-object.md"));
    // The texture line, the copy of the mesh, the model line, the template and the instance.
    ASSERT_EQ(blocks.size(), 5u);
    const std::string& texture = blocks[0];
    const std::string& copy = blocks[1];
    const std::string& model = blocks[2];
    const std::string& templ = blocks[3];
    const json instance = json::parse(blocks[4]);

    // The numbers the page takes lie in the ranges it gives, and the demo uses none of those ranges.
    const long textureUnit = FirstNumber(texture), modelUnit = FirstNumber(model);
    const long templateUnit = FirstNumber(templ, "template");
    const long instanceId = instance.at("id");
    EXPECT_TRUE(textureUnit >= 900 && textureUnit <= 999) << textureUnit;
    EXPECT_TRUE(modelUnit >= 900 && modelUnit <= 999) << modelUnit;
    EXPECT_TRUE(templateUnit >= 9000 && templateUnit <= 9999) << templateUnit;
    EXPECT_TRUE(instanceId >= 9000 && instanceId <= 9999) << instanceId;
    const auto listed = [](const fs::path& list, long low, long high) {
        std::istringstream lines(Read(list));
        std::string line;
        std::vector<long> taken;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#') continue;
            const long unit = FirstNumber(line);
            if (unit >= low && unit <= high) taken.push_back(unit);
        }
        return taken;
    };
    EXPECT_TRUE(listed(source / "data/textures/textures.txt", 900, 999).empty());
    EXPECT_TRUE(listed(source / "data/models/models.txt", 900, 999).empty());
    {
        const std::string text = Read(source / "data/templates/Demo.txt");
        const std::regex unit("(^|\n)template ([0-9]+) ");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), unit); it != std::sregex_iterator();
             ++it) {
            const long n = std::stol((*it)[2]);
            EXPECT_FALSE(n >= 9000 && n <= 9999)
                << "template " << n << " is in the range left to content makers";
        }
    }
    json level = json::parse(Read(source / "data/levels/demo/level.json"));
    for (const json& placed : level.at("instances")) {
        const long id = placed.at("id");
        EXPECT_FALSE(id >= 9000 && id <= 9999)
            << "instance " << id << " is in the range left to content makers";
        // The page's place is empty: nothing else stands within 1.5 level units of it.
        if (placed.contains("position")) {
            const float dx = placed["position"][0].get<float>() - instance["position"][0].get<float>();
            const float dz = placed["position"][2].get<float>() - instance["position"][2].get<float>();
            EXPECT_GT(dx * dx + dz * dz, 3072.0f * 3072.0f)
                << "instance " << id << " stands in the page's place";
        }
    }

    // The steps, on a copy of data/ and of the built disc.
    const fs::path data = dir_ / "data", disc = dir_ / "disc";
    fs::copy(source / "data", data, fs::copy_options::recursive);
    fs::copy(fs::path(TALVO_BINARY_DIR) / "disc", disc, fs::copy_options::recursive);
    Append(data / "textures/textures.txt", texture);
    std::istringstream cp(copy);
    std::string word, from, to;
    cp >> word >> from >> to;
    ASSERT_EQ(word, "cp");
    ASSERT_EQ(from.rfind("data/", 0), 0u);
    ASSERT_EQ(to.rfind("data/", 0), 0u);
    fs::copy_file(dir_ / from, dir_ / to);
    Append(data / "models/models.txt", model);
    Append(data / "templates/Demo.txt", templ);
    level.at("instances").push_back(instance);
    std::ofstream(data / "levels/demo/level.json") << level.dump(2);

    const std::string d = disc.string();
    testsupport::RunResult r =
        Tool("texturetool " + d + "/TEXTURES 16 " + (data / "textures/textures.txt").string());
    ASSERT_EQ(r.status, 0) << r.out;
    r = Tool("modeltool " + d + "/MODELS 18 " + (data / "models/models.txt").string());
    ASSERT_EQ(r.status, 0) << r.out;
    // The sphere modeltool prints is the one the page's template gives.
    const std::smatch sphere = [&] {
        std::smatch m;
        const std::regex line("model " + std::to_string(modelUnit) +
                              " [^:]+: sphere=([^:]+):([^:]+):([^:]+):(\\S+)");
        EXPECT_TRUE(std::regex_search(r.out, m, line)) << r.out;
        return m;
    }();
    if (!sphere.empty()) {
        const std::string given =
            sphere[1].str() + " " + sphere[2].str() + " " + sphere[3].str() + " " + sphere[4].str() + " ";
        EXPECT_NE(templ.find("bounding " + given), std::string::npos) << "modeltool says " << given;
    }
    r = Tool("templatetool " + d + "/Demo 2 " + (data / "templates/Demo.txt").string());
    ASSERT_EQ(r.status, 0) << r.out;
    r = Tool("leveltool --disc " + d + " " + d + "/English/Levels/Demo.lvl " +
             (data / "levels/demo/level.json").string());
    ASSERT_EQ(r.status, 0) << r.out;

    // The game: no error while it runs, and the box where the page put it (the save's trace names
    // each object by its template and instance).
    const testsupport::RunResult run = testsupport::RunShell(
        "TALVO_SHOW_ERRORS=1 timeout 240 " + std::string(TALVO_BINARY_DIR) +
        "/talvo --headless --lockstep --disc '" + d + "' --memcard-dir '" + (dir_ / "card").string() +
        "' --frames 12 -- +tracesaves +savegame 8 +level '\"Levels/Demo.lvl\"'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
    const std::string key =
        "world saved 2:" + std::to_string(templateUnit) + "@" + std::to_string(instanceId) + " ";
    const size_t at = run.out.find(key);
    ASSERT_NE(at, std::string::npos) << run.out;
    float x = 0, y = 0, z = 0;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(" at ") + 4, "%f %f %f", &x, &y, &z), 3) << line;
    EXPECT_FLOAT_EQ(x, instance.at("position")[0].get<float>()) << line;
    EXPECT_FLOAT_EQ(y, instance.at("position")[1].get<float>()) << line;
    EXPECT_FLOAT_EQ(z, instance.at("position")[2].get<float>()) << line;
}

}  // namespace demoownobjectruntest_cpp
}  // namespace
