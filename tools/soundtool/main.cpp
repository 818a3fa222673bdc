// soundtool: writes a sound database (".db" and ".sdu") from WAV, FLAC or Ogg files and a readable
// description, one sound a line:
//   sound <unit> <file> [name=TEXT] [rate=N] [loop[=SAMPLE]] [category=effect|ambient|music|movie|gui]
//         [volume=F] [dropoff=MIN:MAX] [pitch=PERCENT] [priority=PLAY[:LOAD]] [side=left|right]
//         [killiflate] [vibration=ID] [lipsync=SAMPLES] [subtitle="TEXT"]
// Files are found beside the description; '#' starts a comment. docs/tools.md has the details.
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseWriter.h"
#include "SoundWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: soundtool <output base path> <database id> <description file>\n"
    "       soundtool --help | --version\n"
    "One sound a line: sound <unit> <file> [name=TEXT] [rate=N] [loop[=SAMPLE]] [category=NAME]\n"
    "  [volume=F] [dropoff=MIN:MAX] [pitch=PERCENT] [priority=PLAY[:LOAD]] [side=left|right]\n"
    "  [killiflate] [vibration=ID] [lipsync=SAMPLES] [subtitle=\"TEXT\"]\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "soundtool: %s\n", message.c_str());
    return 1;
}

// Words of a line; a double-quoted stretch stays in one word (quotes dropped).
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (ch == ' ' || ch == '\t' || ch == '\r')) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

bool ParseLine(const std::vector<std::string>& w, const std::filesystem::path& folder, uint64_t* unit,
               tools::SoundDesc* d, std::string* error) {
    if (w.size() < 3 || w[0] != "sound") {
        *error = "expected: sound <unit> <file> [options]";
        return false;
    }
    if (!tools::ParseDecimal(w[1], 0xFFFF, unit) || *unit < 1) {
        *error = "the unit must be a decimal number from 1 to 65535";
        return false;
    }
    d->name = std::filesystem::path(w[2]).stem().string();
    uint64_t rate = 0;
    std::map<std::string, std::string> options;
    for (size_t i = 3; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        options[w[i].substr(0, eq)] = eq == std::string::npos ? std::string() : w[i].substr(eq + 1);
    }
    for (const auto& [key, value] : options) {
        uint64_t n = 0;
        float f = 0.0f;
        if (key == "name") {
            d->name = value;
        } else if (key == "rate" && tools::ParseDecimal(value, 48000, &rate) && rate >= 1000) {
        } else if (key == "loop") {
            d->looping = true;
            if (!value.empty() && !tools::ParseDecimal(value, 0x7FFFFFFF, &n)) {
                *error = "loop= takes the sample the loop starts at, not '" + value + "'";
                return false;
            }
            d->loopStart = static_cast<long>(n);
        } else if (key == "category") {
            static const char* const kNames[] = {"effect", "ambient", "music", "movie", "gui"};
            d->category = -1;
            for (int c = 0; c < 5; ++c)
                if (value == kNames[c]) d->category = c;
            if (d->category < 0) {
                *error = "category is effect, ambient, music, movie or gui";
                return false;
            }
        } else if (key == "volume" && tools::ParseFinite(value, &f) && f >= 0.0f && f <= 1.0f) {
            d->volume = f;
        } else if (key == "dropoff" && value.find(':') != std::string::npos &&
                   tools::ParseFinite(value.substr(0, value.find(':')), &d->dropOffMin) &&
                   tools::ParseFinite(value.substr(value.find(':') + 1), &d->dropOffMax) &&
                   d->dropOffMin >= 0.0f && d->dropOffMax > d->dropOffMin) {
        } else if (key == "pitch" && tools::ParseFinite(value, &f) && f >= 0.0f && f < 100.0f) {
            d->pitchVariation = f;
        } else if (key == "priority") {
            const size_t colon = value.find(':');
            uint64_t play = 0, load = 0;
            if (!tools::ParseDecimal(value.substr(0, colon), 15, &play) ||
                (colon != std::string::npos && !tools::ParseDecimal(value.substr(colon + 1), 15, &load))) {
                *error = "priority is PLAY[:LOAD], each 0 to 15";
                return false;
            }
            d->playPriority = static_cast<int>(play);
            d->loadPriority = static_cast<int>(load);
        } else if (key == "side" && (value == "left" || value == "right")) {
            d->side = value == "left" ? 1 : 2;
        } else if (key == "killiflate" && value.empty()) {
            d->killIfLate = true;
        } else if (key == "vibration" && tools::ParseDecimal(value, 0x7FFFFFFF, &n)) {
            d->vibration = static_cast<int>(n);
        } else if (key == "lipsync" && tools::ParseDecimal(value, 1 << 20, &n) && n > 0) {
            d->amplitudeBlock = static_cast<int>(n);
        } else if (key == "subtitle" && value.size() <= 1023) {
            d->subtitle = value;
        } else {
            *error = "bad option " + key + (value.empty() ? "" : "=" + value);
            return false;
        }
    }
    if (d->name.size() > 31) {
        *error = "the name is longer than 31 characters";
        return false;
    }
    if (!tools::ReadSoundFile((folder / w[2]).string(), static_cast<uint32_t>(rate), d, error)) return false;
    if (d->samples.empty() || d->samples[0].empty()) {
        *error = w[2] + ": no samples";
        return false;
    }
    if (d->looping && static_cast<size_t>(d->loopStart) >= d->samples[0].size()) {
        *error = "the loop starts after the last sample";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "soundtool", kUsage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("soundtool", argv[2], &id)) return 2;
    std::string text, error;
    if (!tools::ReadHostText(argv[3], &text, &error)) return Fail(error);
    const std::filesystem::path folder = std::filesystem::path(argv[3]).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        uint64_t unit = 0;
        tools::SoundDesc d;
        if (!ParseLine(w, folder, &unit, &d, &error))
            return Fail(std::string(argv[3]) + ":" + std::to_string(number) + ": " + error);
        for (auto& [type, bytes] : tools::SoundResources(d).resources)
            if (!db.AddResource(eDataTypeSound, static_cast<uint16_t>(unit), type, bytes))
                return Fail(std::string(argv[3]) + ":" + std::to_string(number) + ": unit " +
                            std::to_string(unit) + " is given twice");
    }
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
