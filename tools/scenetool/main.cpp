// scenetool: writes a database of scripted scenes (the ".qdu" data file and its descriptor) from a
// readable description of each scene's actors and their timed events.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "SequenceWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: scenetool OUTPUT-BASE DATABASE-ID DESCRIPTION.json\n"
    "Writes OUTPUT-BASE.db and OUTPUT-BASE.qdu: one scripted scene per element of the description's\n"
    "\"scenes\", with its actors and their key frames, animations, sounds, attachments, messages,\n"
    "music, time-scale changes and chapter marks (tools/lib/SequenceWriter.h).\n";

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "scenetool", kUsage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("scenetool", argv[2], &id)) return 2;
    std::string text, error;
    if (!tools::ReadHostText(argv[3], &text, &error)) {
        std::fprintf(stderr, "scenetool: %s\n", error.c_str());
        return 1;
    }
    nlohmann::json description;
    if (!tools::ParseJsonText(argv[3], text, &description, &error)) {
        std::fprintf(stderr, "scenetool: %s\n", error.c_str());
        return 1;
    }
    if (!tools::BuildSceneDatabase(description, argv[1], static_cast<uint16_t>(id), &error)) {
        std::fprintf(stderr, "scenetool: %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    return 0;
}
