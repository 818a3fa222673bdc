// lighttool: writes a database of precomputed vertex lighting (the ".ldu" data file and its
// descriptor) from a readable description of a level's lights and placed static models.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "LightingWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: lighttool OUTPUT-BASE DATABASE-ID DESCRIPTION.json\n"
    "Writes OUTPUT-BASE.db and OUTPUT-BASE.ldu: the vertex colours of each placed model, lit by the\n"
    "description's global light and its point and spot lights (tools/lib/LightingWriter.h).\n";

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "lighttool", kUsage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("lighttool", argv[2], &id)) return 2;
    std::string text, error;
    if (!tools::ReadHostText(argv[3], &text, &error)) {
        std::fprintf(stderr, "lighttool: %s\n", error.c_str());
        return 1;
    }
    nlohmann::json description;
    if (!tools::ParseJsonText(argv[3], text, &description, &error)) {
        std::fprintf(stderr, "lighttool: %s\n", error.c_str());
        return 1;
    }
    if (!tools::BuildLightingDatabase(description, std::filesystem::path(argv[3]).parent_path(), argv[1],
                                      static_cast<uint16_t>(id), &error)) {
        std::fprintf(stderr, "lighttool: %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    return 0;
}
