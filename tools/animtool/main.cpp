// animtool: writes characters and their animations from skinned glTF 2.0 files into a database.
//   animtool <output base path> <database id> <list file>
// Each line of the list (files relative to the list file):
//   character <unit> <file> [lods=<d0>,<d1>,...] [scale=<f>] [default=<animation unit>] [flags=<n>]
//             [spheres=own] [legs=<top>:<joint>:<foot>,...]
//     (flags: the header's lighting value, e.g. 0x3 lit from the lights of its landscape layer;
//     spheres=own: each node's sphere holds only its own vertices, so that a ray or a walker
//     reaches a child only through its parent's sphere; legs=: the chains, top joint to foot, that
//     the game plants on the ground, two to four joints each)
//   animation <unit> <file> <animation name> [once] [transition=<s>] [speed=<f>]
//             [from=<unit>:<s>]... [event=sound:<s>:<joint>:<sound id>]... [event=message:<s>:<joint>:<n>]...
//             [sound=<sound id>]...
// An animation is keyed for the character above it. Unit numbers and identifiers are decimal;
// times, distances and factors decimal fractions.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CharacterImport.h"
#include "DatabaseWriter.h"
#include "ToolSupport.h"

namespace {

// A decimal fraction: digits with an optional sign and point, nothing else (no exponents, no hex).
bool ParseFraction(const std::string& text, float* out) {
    if (text.empty() || text.size() > 32) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && !point)
            point = true;
        else if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else
            return false;
    }
    if (!digits) return false;
    *out = std::strtof(text.c_str(), nullptr);
    return true;
}

std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: animtool <output base path> <database id> <list file>\n"
        "  character <unit> <file.gltf> [lods=D0,D1,...] [scale=F] [default=UNIT] [flags=N] [spheres=own]\n"
        "            [legs=TOP:JOINT:FOOT,...]\n"
        "  animation <unit> <file.gltf> <name> [once] [transition=S] [speed=F] [from=UNIT:S]\n"
        "            [event=sound:S:JOINT:ID] [event=message:S:JOINT:N] [sound=ID]\n";
    if (const int done = tools::ToolArguments(argc, argv, "animtool", usage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("animtool", argv[2], &id)) return 2;
    std::string listText, listError;
    if (!tools::ReadHostText(argv[3], &listText, &listError)) {
        std::fprintf(stderr, "animtool: %s\n", listError.c_str());
        return 1;
    }
    std::istringstream listFile(listText);
    const std::filesystem::path listDir = std::filesystem::path(argv[3]).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    tools::ImportedCharacter character;
    bool haveCharacter = false;
    float characterScale = 1.0f;
    std::string line;
    int lineNumber = 0;
    while (tools::NextListLine(listFile, line, lineNumber)) {
        auto fail = [&](const std::string& what) {
            std::fprintf(stderr, "animtool: %s:%d: %s\n", argv[3], lineNumber, what.c_str());
            return 1;
        };
        std::istringstream f(line);
        std::string kind, unitText, file;
        uint64_t unit = 0;
        if (!(f >> kind >> unitText >> file) || !tools::ParseDecimal(unitText, 0xFFFF, &unit) || unit < 1)
            return fail("expected character or animation, a unit number 1 to 65535 and a file");
        const std::string path = (listDir / file).string();
        std::string error;
        if (kind == "character") {
            tools::CharacterImportOptions options;
            std::string option;
            while (f >> option) {
                const size_t eq = option.find('=');
                const std::string key = option.substr(0, eq),
                                  value = eq == std::string::npos ? "" : option.substr(eq + 1);
                if (key == "lods") {
                    for (const std::string& d : Split(value, ',')) {
                        float v = 0;
                        if (!ParseFraction(d, &v)) return fail("a switch distance is a decimal number: " + d);
                        options.switchDistances.push_back(v);
                    }
                } else if (key == "scale") {
                    if (!ParseFraction(value, &options.scale) || !(options.scale > 0.0f))
                        return fail("the scale is a positive decimal number");
                } else if (key == "default") {
                    uint64_t a = 0;
                    if (!tools::ParseDecimal(value, 0xFFFF, &a) || a < 1)
                        return fail("default names an animation unit");
                    options.defaultAnimation = static_cast<uint32_t>((id << 16) | a);
                } else if (key == "flags") {
                    uint64_t v = 0;
                    if (!tools::ParseTextNumber(value, 0x3FF, &v))
                        return fail("flags is the lighting value, a number from 0 to 0x3FF");
                    options.headerFlags = static_cast<uint32_t>(v);
                } else if (key == "spheres" && value == "own") {
                    options.ownSpheres = true;
                } else if (key == "legs") {
                    for (const std::string& leg : Split(value, ',')) options.legs.push_back(Split(leg, ':'));
                } else {
                    return fail("unknown option " + option);
                }
            }
            if (!tools::ImportCharacter(path, options, &character, &error)) return fail(error);
            haveCharacter = true;
            characterScale = options.scale;
            for (auto& [type, bytes] : character.unit.resources)
                db.AddResource(eDataTypeModel, static_cast<uint16_t>(unit), type, bytes);
        } else if (kind == "animation") {
            if (!haveCharacter) return fail("an animation needs a character line above it");
            std::string name, option;
            if (!(f >> name)) return fail("expected the animation's name in the file");
            tools::AnimationDesc anim;
            if (!tools::ImportAnimation(path, name, character, characterScale, &anim, &error))
                return fail(error);
            auto joint = [&](const std::string& n, int32_t* out) {
                for (size_t i = 0; i < character.nodeNames.size(); ++i)
                    if (character.nodeNames[i] == n) {
                        *out = static_cast<int32_t>(i);
                        return true;
                    }
                return false;
            };
            while (f >> option) {
                const size_t eq = option.find('=');
                const std::string key = option.substr(0, eq),
                                  value = eq == std::string::npos ? "" : option.substr(eq + 1);
                float v = 0;
                uint64_t n = 0;
                if (key == "once") {
                    anim.flags |= 1u;
                } else if (key == "transition" && ParseFraction(value, &v) && v >= 0.0f) {
                    anim.defaultTransition = v;
                } else if (key == "speed" && ParseFraction(value, &v)) {
                    anim.speed = v;
                } else if (key == "from") {
                    const auto parts = Split(value, ':');
                    if (parts.size() != 2 || !tools::ParseDecimal(parts[0], 0xFFFF, &n) ||
                        !ParseFraction(parts[1], &v))
                        return fail("from is <animation unit>:<seconds>");
                    anim.transitions.push_back({static_cast<uint32_t>((id << 16) | n), v});
                } else if (key == "event") {
                    const auto parts = Split(value, ':');
                    tools::AnimEventDesc e;
                    if (parts.size() != 4 || (parts[0] != "sound" && parts[0] != "message") ||
                        !ParseFraction(parts[1], &e.time) || !joint(parts[2], &e.node) ||
                        !tools::ParseDecimal(parts[3], 0xFFFFFFFFu, &n))
                        return fail("event is sound|message:<seconds>:<joint>:<number>");
                    e.type = parts[0] == "sound" ? 0u : 1u;
                    e.value = static_cast<uint32_t>(n);
                    if (e.time < 0.0f || e.time > anim.length)
                        return fail("an event outside the animation's length");
                    anim.events.push_back(e);
                } else if (key == "sound" && tools::ParseDecimal(value, 0xFFFFFFFFu, &n)) {
                    anim.sounds.push_back(static_cast<uint32_t>(n));
                } else {
                    return fail("unknown or malformed option " + option);
                }
            }
            const std::string why = tools::CheckAnimation(anim, static_cast<int>(character.nodeNames.size()));
            if (!why.empty()) return fail(path + ": " + why);
            for (auto& [type, bytes] : tools::AnimationResources(anim).resources)
                db.AddResource(eDataTypeAnimation, static_cast<uint16_t>(unit), type, bytes);
        } else {
            return fail("unknown line kind " + kind);
        }
    }
    std::string error;
    if (!db.Write(&error)) {
        std::fprintf(stderr, "animtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
