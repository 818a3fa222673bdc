// landtool: writes a level's landscape resource (resource 1) from a landscape description, on its
// own, for inspecting layers and seeding the layer reader's fuzz target; the level tool writes
// the same bytes into a level.
//   landtool <landscape.json> <output file>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "JsonText.h"
#include "LandscapeWriter.h"
#include "ToolSupport.h"

int main(int argc, char** argv) {
    const char* usage =
        "usage: landtool <landscape.json> <output file>\n"
        "Writes the landscape layers resource from the description's \"landscape\" object (or the\n"
        "file's top-level object when it has \"layers\"); PNG paths are relative to the description.\n";
    if (const int done = tools::ToolArguments(argc, argv, "landtool", usage, 2, 2); done >= 0) return done;
    const std::filesystem::path in = argv[1];
    std::vector<uint8_t> text;
    std::string error;
    if (!tools::ReadHostFile(in.string(), &text, &error, 16u << 20)) {
        std::fprintf(stderr, "landtool: %s\n", error.c_str());
        return 1;
    }
    nlohmann::json desc;
    if (!tools::ParseJsonText(in.string(), std::string(text.begin(), text.end()), &desc, &error)) {
        std::fprintf(stderr, "landtool: %s\n", error.c_str());
        return 1;
    }
    if (desc.is_object() && desc.contains("landscape")) desc = desc["landscape"];
    std::vector<uint8_t> out;
    if (!tools::BuildLandscapeResource(desc, in.parent_path(), out, error)) {
        std::fprintf(stderr, "landtool: %s: %s\n", in.string().c_str(), error.c_str());
        return 1;
    }
    if (!tools::WriteHostFileReplacing(argv[2], out.data(), out.size(), &error)) {
        std::fprintf(stderr, "landtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
