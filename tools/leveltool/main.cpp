// leveltool: writes a level file from its readable description.
//   leveltool OUT DESCRIPTION
// DESCRIPTION is the level's JSON (data/levels/<name>/level.json; the format is in
// tools/lib/LevelWriter.h). Exit status: 0 written, 1 bad input or a failed write (with a message
// naming the file), 2 a usage error.
#include <cstdio>
#include <filesystem>
#include <string>

#include "LevelWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: leveltool OUT DESCRIPTION\n"
    "       leveltool --help | --version\n"
    "Writes the level file OUT (a resource container: version, header, instances, landscape,\n"
    "scene and visibility graphs) from the JSON level description DESCRIPTION.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "leveltool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int standard = tools::StandardOptions(argc, argv, "leveltool", kUsage);
    if (standard >= 0) return standard;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string out = argv[1], source = argv[2];
    tools::LevelDescription level;
    std::string error;
    if (!tools::ReadLevelDescription(source, &level, &error)) return Fail(error);
    std::vector<uint8_t> bytes;
    if (!tools::BuildLevel(level, std::filesystem::path(source).parent_path(), &bytes, &error))
        return Fail(source + ": " + error);
    if (!tools::WriteHostFileReplacing(out, bytes.data(), bytes.size(), &error)) return Fail(error);
    return 0;
}
