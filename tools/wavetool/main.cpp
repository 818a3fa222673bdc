// wavetool: writes a waveform database from sample texts.
//   wavetool <output base path> <database id> <unit>=<text file> ...
// A text file: "channels N", "rate N", "format s8|s16|s32|float", then one row of N values per
// sample (commas or blanks between values; '#' starts a comment).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DatabaseWriter.h"
#include "TextureWriter.h"

int main(int argc, char** argv) {
    const char* usage = "usage: wavetool <output base path> <database id> <unit>=<text file> ...\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("%s", usage);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    char* end = nullptr;
    long id = std::strtol(argv[2], &end, 0);
    if (*end || id < 1 || id > 0xFFFF) {
        std::fprintf(stderr, "wavetool: the database id must be 1 to 65535\n");
        return 2;
    }
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        long unit = eq == std::string::npos ? 0 : std::strtol(arg.substr(0, eq).c_str(), &end, 0);
        if (unit < 1 || unit > 0xFFFF) {
            std::fprintf(stderr, "wavetool: expected <unit>=<text file>, got %s\n", arg.c_str());
            return 2;
        }
        std::string path = arg.substr(eq + 1);
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "wavetool: cannot read %s\n", path.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        tools::WaveformData data;
        std::string error;
        if (!tools::ParseWaveformText(text.str(), &data, &error)) {
            std::fprintf(stderr, "wavetool: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::string name = std::filesystem::path(path).stem().string();
        db.AddResource(eDataTypeWaveform, static_cast<uint16_t>(unit), tools::kWaveformResourceType,
                       tools::WaveformResource(name, data));
    }
    if (!db.Write()) {
        std::fprintf(stderr, "wavetool: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
