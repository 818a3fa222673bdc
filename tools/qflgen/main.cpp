// qflgen: writes the game library's generated registries and object factory from their readable
// source tables.
//   qflgen <source folder> <output folder>
// Reads blocks.txt, definitions.txt, messages.txt, objtypes.txt and landtypes.txt; writes
// Registries.cpp, ObjectFactory.cpp and Definitions.h (the definitions' parameter indices). Any
// inconsistency (a gap in the class ids, a parameter count that differs from its blocks, an
// unknown type) is an error and nothing is written.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolSupport.h"

namespace {

struct Param {
    std::string key, display, choices, defaultText;
    unsigned type = 0, extra = 0, defaultValue = 0;
    bool hasDefaultText = false, hasChoices = false;
};
struct Block {
    int number = 0;
    std::string name;
    std::vector<Param> params;
};
struct Definition {
    unsigned classId = 0, objectType = 0, flags = 0;
    int numParams = 0;
    std::string name, makes, header;
    std::vector<int> blocks;
};

std::string g_file;
int g_line = 0;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "qflgen: %s:%d: %s\n", g_file.c_str(), g_line, what.c_str());
    std::exit(1);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::string text, error;
    if (!tools::ReadHostText(path, &text, &error)) {
        std::fprintf(stderr, "qflgen: %s\n", error.c_str());
        std::exit(1);
    }
    std::istringstream in(text);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Skip(const std::string& line) { return line.empty() || line[0] == '#'; }

// Reads a quoted text at position pos (on the opening quote); pos ends past the closing quote.
std::string Quoted(const std::string& s, size_t& pos) {
    if (pos >= s.size() || s[pos] != '"') Fail("expected a quoted text");
    size_t end = s.find('"', pos + 1);
    if (end == std::string::npos) Fail("unterminated text");
    std::string text = s.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    return text;
}

// Decimal, or hexadecimal written with 0x (a leading zero is still decimal); a negative default
// is stored as its 32-bit two's complement.
unsigned Number(const std::string& text) {
    if (!text.empty() && text[0] == '-') {
        int64_t v = 0;
        if (!tools::ParseSigned(text, INT32_MIN, 0, &v)) Fail("expected a number: '" + text + "'");
        return static_cast<unsigned>(static_cast<int32_t>(v));
    }
    uint64_t v = 0;
    if (!tools::ParseTextNumber(text, UINT32_MAX, &v)) Fail("expected a number: '" + text + "'");
    return static_cast<unsigned>(v);
}

// Splits at commas outside quotes and parentheses.
std::vector<std::string> SplitTop(const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '(') ++depth;
        if (!quoted && c == ')') --depth;
        if (c == ',' && depth == 0 && !quoted) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    for (std::string& p : parts) {
        size_t a = p.find_first_not_of(' ');
        size_t b = p.find_last_not_of(' ');
        p = a == std::string::npos ? "" : p.substr(a, b - a + 1);
    }
    return parts;
}

const std::map<std::string, unsigned> kTypes = {
    {"i", 1},    {"f", 2},  {"t", 3},   {"mdl", 4},  {"s", 5},   {"c", 7},  {"ch", 8}, {"a", 9},
    {"str", 10}, {"q", 11}, {"tx", 14}, {"col", 15}, {"mv", 16}, {"m", 17}, {"w", 18}, {"o", 19},
};
const std::set<unsigned> kReferenceTypes = {3, 4, 5, 9, 10, 11, 14, 16, 18};

Param ParseParam(const std::string& text) {
    Param p;
    size_t pos = text.find(' ');
    if (pos == std::string::npos) Fail("a parameter needs a key and a type: '" + text + "'");
    p.key = text.substr(0, pos);
    p.display = p.key;
    ++pos;
    size_t letters = pos;
    while (letters < text.size() && std::islower(static_cast<unsigned char>(text[letters]))) ++letters;
    auto type = kTypes.find(text.substr(pos, letters - pos));
    if (type == kTypes.end()) Fail("unknown type in '" + text + "'");
    p.type = type->second;
    pos = letters;
    if (pos < text.size() && text[pos] == '<') {
        size_t end = text.find('>', pos);
        p.extra = Number(text.substr(pos + 1, end - pos - 1));
        p.type |= 0x2000;
        pos = end + 1;
    } else if (pos < text.size() && text[pos] == '{') {
        size_t end = text.find('}', pos);
        p.extra = Number(text.substr(pos + 1, end - pos - 1));
        p.type |= 0x4000;
        pos = end + 1;
    }
    if (text.compare(pos, 2, "[]") == 0) {
        p.type |= 0x1000;
        pos += 2;
    }
    if (pos < text.size() && text[pos] == '!') {
        p.type |= 0x100;
        ++pos;
    }
    const unsigned base = p.type & 0xFF;
    std::string defaultText;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
        } else if (text[pos] == '"') {
            p.display = Quoted(text, pos);
        } else if (text[pos] == '(') {
            ++pos;
            p.choices = Quoted(text, pos);
            p.hasChoices = true;
            if (pos >= text.size() || text[pos] != ')') Fail("unclosed choice list in '" + text + "'");
            ++pos;
        } else if (text[pos] == '=') {
            size_t end = text.find(' ', pos);
            defaultText = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            pos = end == std::string::npos ? text.size() : end;
        } else {
            Fail("unexpected text in '" + text + "'");
        }
    }
    if (base == 7 && !p.hasChoices) {
        p.choices = "No,Yes";
        p.hasChoices = true;
    }
    if (base == 7) p.extra = 0;  // a choice's extra is its list
    if (kReferenceTypes.count(base)) {
        p.hasDefaultText = true;  // references default to the empty text
    } else if (!defaultText.empty()) {
        if (base == 2) {
            float f = 0.0f;
            if (!tools::ParseFinite(defaultText, &f)) Fail("expected a finite number: '" + defaultText + "'");
            std::memcpy(&p.defaultValue, &f, 4);
        } else {
            p.defaultValue = Number(defaultText);
        }
    }
    return p;
}

std::vector<Block> ReadBlocks(const std::string& path) {
    g_file = path;
    g_line = 0;
    std::vector<Block> blocks;
    for (const std::string& line : ReadLines(path)) {
        ++g_line;
        if (Skip(line)) continue;
        Block b;
        size_t pos = line.find(' ');
        b.number = static_cast<int>(Number(line.substr(0, pos)));
        if (b.number != static_cast<int>(blocks.size()))
            Fail("blocks must be numbered 0, 1, 2, ... in order");
        ++pos;
        b.name = Quoted(line, pos);
        size_t open = line.find('(', pos), close = line.find(')', pos);
        int count = static_cast<int>(Number(line.substr(open + 1, close - open - 1)));
        size_t colon = line.find(':', close);
        std::string rest = colon == std::string::npos ? "" : line.substr(colon + 1);
        if (rest.find("(no parameters)") != std::string::npos) rest.clear();
        for (const std::string& part : SplitTop(rest))
            if (!part.empty()) b.params.push_back(ParseParam(part));
        if (static_cast<int>(b.params.size()) != count)
            Fail("block " + std::to_string(b.number) + " says " + std::to_string(count) +
                 " parameters and lists " + std::to_string(b.params.size()));
        blocks.push_back(b);
    }
    return blocks;
}

std::vector<Definition> ReadDefinitions(const std::string& path, const std::vector<Block>& blocks) {
    g_file = path;
    g_line = 0;
    std::vector<Definition> defs;
    for (const std::string& line : ReadLines(path)) {
        ++g_line;
        if (Skip(line)) continue;
        Definition d;
        size_t pos = line.find(' ');
        d.classId = Number(line.substr(0, pos));
        if (d.classId != 0x10001u + defs.size()) Fail("class ids must run from 0x10001 without gaps");
        ++pos;
        d.name = Quoted(line, pos);
        if (line.compare(pos, 1, ":") != 0) Fail("expected ':' after the name");
        // type, flags, parameters, then the block list (which has commas of its own), then makes.
        std::string rest = line.substr(pos + 1);
        size_t blocksAt = rest.find(", blocks "), makesAt = rest.rfind(", makes ");
        if (blocksAt == std::string::npos || makesAt == std::string::npos || makesAt < blocksAt)
            Fail("expected type, flags, parameters, blocks and makes");
        auto fields = SplitTop(rest.substr(0, blocksAt));
        if (fields.size() != 3) Fail("expected type, flags and parameters");
        fields.push_back(rest.substr(blocksAt + 2, makesAt - blocksAt - 2));
        fields.push_back(rest.substr(makesAt + 2));
        auto value = [&](const std::string& field, const std::string& word) {
            if (field.compare(0, word.size(), word) != 0) Fail("expected '" + word + "'");
            return field.substr(word.size());
        };
        d.objectType = Number(value(fields[0], "type "));
        d.flags = Number(value(fields[1], "flags "));
        std::string params = fields[2].substr(0, fields[2].find(' '));
        d.numParams = static_cast<int>(Number(params));
        std::string list = value(fields[3], "blocks ");
        if (list != "none") {
            std::stringstream ss(list);
            std::string item;
            while (ss >> item) {
                if (item.back() == ',') item.pop_back();
                size_t dash = item.find('-');
                int a = static_cast<int>(Number(item.substr(0, dash)));
                int b = dash == std::string::npos ? a : static_cast<int>(Number(item.substr(dash + 1)));
                for (int k = a; k <= b; ++k) d.blocks.push_back(k);
            }
        }
        std::string makes = value(fields[4], "makes ");
        size_t quote = makes.find('"');
        if (quote != std::string::npos) {
            size_t p2 = quote;
            d.header = Quoted(makes, p2);
            makes = makes.substr(0, quote);
            while (!makes.empty() && makes.back() == ' ') makes.pop_back();
        }
        d.makes = makes;
        if (makes != "null" && makes != "behavior" && d.header.empty())
            Fail(d.name + " makes " + makes +
                 " without naming its header: every class is made by its own code");
        int sum = 0;
        for (int b : d.blocks) {
            if (b < 0 || b >= static_cast<int>(blocks.size())) Fail("no block " + std::to_string(b));
            sum += static_cast<int>(blocks[static_cast<size_t>(b)].params.size());
        }
        if (sum != d.numParams)
            Fail(d.name + " says " + std::to_string(d.numParams) + " parameters, its blocks hold " +
                 std::to_string(sum));
        defs.push_back(d);
    }
    return defs;
}

std::string Lit(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

bool WriteFile(const std::string& path, const std::string& text) {
    // Unchanged output keeps its time, so the library is not rebuilt for nothing.
    std::string old, error;
    if (tools::ReadHostText(path, &old, nullptr) && old == text) return true;
    if (tools::WriteHostFileReplacing(path, text, &error)) return true;
    std::fprintf(stderr, "qflgen: %s\n", error.c_str());
    return false;
}

// The C++ name of a definition: its words run together, each begun in capitals ("Fog / Sky
// Switcher" is FogSkySwitcher, "Don't Use" DontUse); one that would begin with a digit gets "Def".
std::string DefinitionIdentifier(const std::string& name) {
    std::string id;
    bool wordStart = true;
    for (char c : name) {
        if (c == '\'') continue;
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            wordStart = true;
            continue;
        }
        id += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id = "Def" + id;
    return id;
}

// Definitions.h: per definition a struct <Name>Def with its class id, its parameter count and one
// constant per parameter, the key's index over the definition's blocks, so that no game class
// types an index by hand. (Constants, not an enumeration: indices of two definitions are compared
// where they share blocks.) A name several definitions share gets the class id (<Name>_<hex id>Def,
// the placeholders "Don't Use"); a key that a definition's blocks hold twice is named
// <Key>_<block> after its first use.
std::string DefinitionIndices(const std::vector<Definition>& defs, const std::vector<Block>& blocks) {
    std::ostringstream h;
    h << "// Generated by qflgen from Game/GeneratedFiles/Source (definitions.txt, blocks.txt); edit the\n"
      << "// tables there. Per object definition: its class id, parameter count and parameter indices.\n"
      << "#pragma once\n";
    std::map<std::string, int> uses;
    for (const Definition& d : defs) ++uses[d.name];
    std::set<std::string> names;
    for (const Definition& d : defs) {
        std::string name = DefinitionIdentifier(d.name);
        if (uses[d.name] > 1) name += "_" + Hex(d.classId).substr(2);
        name += "Def";
        if (!names.insert(name).second) Fail("two definitions are both named " + name + " in C++");
        h << "\n// " << Hex(d.classId) << " \"" << d.name << "\"\n"
          << "struct " << name << " {\n"
          << "    static constexpr unsigned int kClassId = " << Hex(d.classId) << ";\n"
          << "    static constexpr int kNumParams = " << d.numParams << ";\n";
        std::set<std::string> keys = {"kClassId", "kNumParams"};
        int index = 0;
        for (int b : d.blocks)
            for (const Param& p : blocks[static_cast<size_t>(b)].params) {
                std::string key = p.key;
                if (keys.count(key)) key += "_" + std::to_string(b);
                if (!keys.insert(key).second) Fail(d.name + " names the parameter " + key + " twice");
                h << "    static constexpr int " << key << " = " << index++ << ";\n";
            }
        h << "};\n";
    }
    return h.str();
}

}  // namespace

const char kUsage[] =
    "usage: qflgen <source folder> <output folder>\n"
    "       qflgen --help | --version\n"
    "Reads blocks.txt, definitions.txt, messages.txt, objtypes.txt and landtypes.txt; writes\n"
    "Registries.cpp, ObjectFactory.cpp and Definitions.h. Numbers are decimal or 0x-hexadecimal.\n";

namespace {

using NumberedNames = std::vector<std::pair<int, std::string>>;

// A table of "<number> \"<name>\"" lines (messages.txt, objtypes.txt).
NumberedNames ReadNumberedNames(const std::string& path) {
    NumberedNames names;
    g_file = path;
    g_line = 0;
    for (const std::string& line : ReadLines(g_file)) {
        ++g_line;
        if (Skip(line)) continue;
        size_t pos = line.find(' ');
        int v = static_cast<int>(Number(line.substr(0, pos)));
        ++pos;
        names.emplace_back(v, Quoted(line, pos));
    }
    return names;
}

// landtypes.txt: "\"<name>\" <colour>" lines.
std::vector<std::pair<std::string, unsigned>> ReadLandTypes(const std::string& path) {
    std::vector<std::pair<std::string, unsigned>> land;
    g_file = path;
    g_line = 0;
    for (const std::string& line : ReadLines(g_file)) {
        ++g_line;
        if (Skip(line)) continue;
        size_t pos = 0;
        std::string name = Quoted(line, pos);
        if (pos >= line.size() || line[pos] != ' ') Fail("expected a name and a colour");
        land.emplace_back(name, Number(line.substr(pos + 1)));
    }
    return land;
}

// Registries.cpp: the parameters, blocks, definitions, messages, object and land types.
std::string RegistriesSource(const std::vector<Block>& blocks, const std::vector<Definition>& defs,
                             const NumberedNames& messages, const NumberedNames& types,
                             const std::vector<std::pair<std::string, unsigned>>& land) {
    std::ostringstream r;
    r << "// Generated by qflgen from Game/GeneratedFiles/Source; edit the tables there.\n"
      << "#include \"Game/GeneratedFiles/Registries.h\"\n\n";
    int numParams = 0;
    for (const Block& b : blocks) numParams += static_cast<int>(b.params.size());
    r << "const ObjParam g_aObjParams[" << numParams << "] = {\n";
    for (const Block& b : blocks)
        for (const Param& p : b.params)
            r << "    {" << Lit(p.display) << ", " << Lit(p.key) << ", " << Hex(p.type) << ", "
              << Hex(p.defaultValue) << ", " << (p.hasDefaultText ? "\"\"" : "nullptr") << ", "
              << Hex(p.extra) << ", " << (p.hasChoices ? Lit(p.choices) : "nullptr") << "},\n";
    r << "};\n\n";
    r << "const ObjParamBlock g_aObjParamBlocks[" << blocks.size() << "] = {\n";
    int first = 0;
    for (const Block& b : blocks) {
        r << "    {" << Lit(b.name) << ", " << b.params.size() << ", &g_aObjParams[" << first << "]},\n";
        first += static_cast<int>(b.params.size());
    }
    r << "};\n\n";
    int numLists = 0;
    for (const Definition& d : defs) numLists += static_cast<int>(d.blocks.size());
    r << "const ObjParamBlock* const g_aParamBlockLists[" << numLists << "] = {\n";
    for (const Definition& d : defs)
        for (int b : d.blocks) r << "    &g_aObjParamBlocks[" << b << "],\n";
    r << "};\n\n";
    r << "const ObjectDefinition g_aObjectDefinitions[" << defs.size() << "] = {\n";
    int list = 0;
    for (const Definition& d : defs) {
        r << "    {" << Hex(d.classId) << ", " << d.objectType << ", 0, " << Hex(d.flags) << ", "
          << Lit(d.name) << ", " << d.numParams << ", " << d.blocks.size() << ", "
          << (d.blocks.empty() ? std::string("nullptr") : "&g_aParamBlockLists[" + std::to_string(list) + "]")
          << "},\n";
        list += static_cast<int>(d.blocks.size());
    }
    r << "};\n\n";
    r << "const ObjectDefinition* FindObjectDefinition(unsigned int classId) {\n"
      << "    const unsigned int i = classId - " << Hex(defs.front().classId) << "u;\n"
      << "    return i < " << defs.size() << "u ? &g_aObjectDefinitions[i] : nullptr;\n"
      << "}\n\n";
    r << "const MessageDefinition g_aMessageDefinitions[" << messages.size() << "] = {\n";
    for (auto& m : messages) r << "    {" << Lit(m.second) << ", " << m.first << "},\n";
    r << "};\n\n";
    r << "const ObjectTypeDefinition g_aObjectTypes[" << types.size() << "] = {\n";
    for (auto& t : types) r << "    {" << t.first << ", " << Lit(t.second) << "},\n";
    r << "};\n\n";
    r << "const LandTypeDefinition g_aVertexTypes[" << land.size() << "] = {\n";
    for (auto& l : land) r << "    {" << Lit(l.first) << ", " << Hex(l.second) << "},\n";
    r << "};\n\n";
    r << "ObjectDefinitionInterface g_ObjectDefinitionInterface;\n"
      << "MessageDefinitionInterface g_MessageDefinitionInterface;\n"
      << "ObjTypeInterface g_ObjTypeInterface;\n"
      << "LandTypeInterface g_LandTypeInterface;\n\n"
      << "namespace {\n"
      << "// The headers are zero in the image and filled at static construction.\n"
      << "struct FillHeaders {\n"
      << "    FillHeaders() {\n"
      << "        g_ObjectDefinitionInterface = {" << defs.size() << ", g_aObjectDefinitions};\n"
      << "        g_MessageDefinitionInterface = {" << messages.size() << ", g_aMessageDefinitions};\n"
      << "        g_ObjTypeInterface = {" << types.size() << ", g_aObjectTypes};\n"
      << "        g_LandTypeInterface = {" << land.size() << ", g_aVertexTypes};\n"
      << "    }\n"
      << "} s_FillHeaders;\n"
      << "}  // namespace\n";

    return r.str();
}

// ObjectFactory.cpp: the class each definition makes, and its size.
std::string FactorySource(const std::vector<Definition>& defs) {
    std::ostringstream f;
    f << "// Generated by qflgen from Game/GeneratedFiles/Source/definitions.txt; edit the table there.\n"
      << "#include \"Game/GeneratedFiles/ObjectFactory.h\"\n\n";
    std::set<std::string> headers;
    for (const Definition& d : defs) {
        if (!d.header.empty()) headers.insert(d.header);
        if (d.makes == "behavior") headers.insert("Game/Behavior/BehaviorInstance.h");
    }
    for (const std::string& h : headers) f << "#include " << Lit(h) << "\n";
    f << "\nObjectFactory gofObjectFactory;\n\n"
      << "QFLObject* ObjectFactory::CreateObject(Object* object, unsigned int classId) {\n"
      << "    switch (classId) {\n";
    auto made = [](const Definition& d) -> std::string {
        return d.makes == "behavior" ? "BehaviorInstance" : d.makes;
    };
    for (const Definition& d : defs) {
        if (d.makes == "null") continue;
        f << "        case " << Hex(d.classId) << ":  // " << d.name << "\n";
        f << "            return new " << made(d) << "(object);\n";
    }
    f << "        default:\n"
      << "            return classId >= " << Hex(defs.front().classId)
      << " && classId <= " << Hex(defs.back().classId) << " ? NullQFLObject::Get() : nullptr;\n"
      << "    }\n}\n\n"
      << "int ObjectFactory::GetObjectSize(unsigned int classId) {\n"
      << "    switch (classId) {\n";
    for (const Definition& d : defs) {
        if (d.makes == "null") continue;
        f << "        case " << Hex(d.classId) << ":\n"
          << "            return static_cast<int>(sizeof(" << made(d) << "));\n";
    }
    f << "        default:\n            return 0;\n    }\n}\n";

    return f.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "qflgen", kUsage, 2, 2); done >= 0) return done;
    const std::string src = argv[1], dst = argv[2];
    std::vector<Block> blocks = ReadBlocks(src + "/blocks.txt");
    std::vector<Definition> defs = ReadDefinitions(src + "/definitions.txt", blocks);
    if (defs.empty()) Fail("no object definitions");
    const NumberedNames messages = ReadNumberedNames(src + "/messages.txt");
    const NumberedNames types = ReadNumberedNames(src + "/objtypes.txt");
    const auto land = ReadLandTypes(src + "/landtypes.txt");
    if (!WriteFile(dst + "/Registries.cpp", RegistriesSource(blocks, defs, messages, types, land)) ||
        !WriteFile(dst + "/ObjectFactory.cpp", FactorySource(defs)) ||
        !WriteFile(dst + "/Definitions.h", DefinitionIndices(defs, blocks)))
        return 1;
    return 0;
}
