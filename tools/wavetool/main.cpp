// wavetool: writes a waveform database from sample texts.
//   wavetool <output base path> <database id> <unit>=<text file> ...
// A text file: "channels N", "rate N", "format s8|s16|s32|float", then one row of N values per
// sample (commas or blanks between values; '#' starts a comment).
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "DatabaseWriter.h"
#include "TextureWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: wavetool <output base path> <database id> <unit>=<text file> ...\n"
    "       wavetool --help | --version\n"
    "Units are decimal, 1 to 65535. A text file: channels N, rate N, format s8|s16|s32|float,\n"
    "then one row of N values per sample.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "wavetool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "wavetool", kUsage, 3, tools::kAnyCount); done >= 0)
        return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("wavetool", argv[2], &id)) return 2;
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::map<uint64_t, std::string> units;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        uint64_t unit = 0;
        if (eq == std::string::npos || !tools::ParseDecimal(arg.substr(0, eq), 0xFFFF, &unit) || unit < 1) {
            std::fprintf(
                stderr, "wavetool: expected <unit>=<text file> with a decimal unit from 1 to 65535, got %s\n",
                arg.c_str());
            return 2;
        }
        const std::string path = arg.substr(eq + 1);
        if (units.count(unit))
            return Fail(path + ": unit " + std::to_string(unit) + " is given twice (also " + units[unit] +
                        ")");
        units[unit] = path;
        std::string text, error;
        if (!tools::ReadHostText(path, &text, &error)) return Fail(error);
        tools::WaveformData data;
        if (!tools::ParseWaveformText(text, &data, &error)) return Fail(path + ": " + error);
        const std::string name = std::filesystem::path(path).stem().string();
        db.AddResource(eDataTypeWaveform, static_cast<uint16_t>(unit), tools::kWaveformResourceType,
                       tools::WaveformResource(name, data));
    }
    std::string error;
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
