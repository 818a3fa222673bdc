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
    "usage: leveltool [--disc DIR] [--unchecked] OUT DESCRIPTION\n"
    "       leveltool --help | --version\n"
    "Writes the level file OUT (a resource container: version, header, instances, landscape,\n"
    "scene and visibility graphs) from the JSON level description DESCRIPTION. Database paths\n"
    "must stay inside the disc folder DIR (by default the folder two above OUT's, as levels lie\n"
    "in LANGUAGE/Levels/ on the disc). Every database must be there and every instance's template\n"
    "defined in one of them; --unchecked writes a level whose databases are not built.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "leveltool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int standard = tools::StandardOptions(argc, argv, "leveltool", kUsage); standard >= 0)
        return standard;
    std::string disc;
    bool checked = true;
    for (;;) {
        if (argc >= 5 && std::string(argv[1]) == "--disc") {
            disc = argv[2];
            argv += 2;
            argc -= 2;
        } else if (argc >= 4 && std::string(argv[1]) == "--unchecked") {
            checked = false;
            ++argv;
            --argc;
        } else {
            break;
        }
    }
    if (const int done = tools::ToolArguments(argc, argv, "leveltool", kUsage, 2, 2); done >= 0) return done;
    const std::string out = argv[1], source = argv[2];
    tools::LevelDescription level;
    std::string error;
    if (!tools::ReadLevelDescription(source, &level, &error)) return Fail(error);
    if (!tools::KeepDatabasesOnDisc(out, disc, &level, &error)) return Fail(source + ": " + error);
    std::vector<uint8_t> bytes;
    if (!tools::BuildLevel(level, std::filesystem::path(source).parent_path(), &bytes, &error))
        return Fail(source + ": " + error);
    if (checked && !tools::CheckLevelContent(level, std::filesystem::absolute(out).parent_path(), &error))
        return Fail(source + ": " + error);
    if (!tools::WriteHostFileReplacing(out, bytes.data(), bytes.size(), &error)) return Fail(error);
    return 0;
}
