#include "TemplateWriter.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "ToolSupport.h"

namespace tools {

std::vector<uint8_t> TemplateResource(const TemplateRecord& t) {
    ResourceBytes b;
    b.Text(t.name).Text("");
    b.U32(0).U32(0);
    b.Text("");
    b.U32(t.model).U32(t.objectFlags).U32(t.child);
    b.U16(t.hasBounding ? 1 : 0);
    if (t.hasBounding)
        for (float f : t.bounding) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            b.U32(bits);
        }
    b.U32(t.classId).U16(0).U32(t.numParams);
    b.U32(static_cast<uint32_t>(t.values.size()));
    for (uint32_t v : t.values) b.U32(v);
    return b.Bytes();
}

void AddTemplates(DatabaseWriter& db, const std::vector<TemplateRecord>& templates) {
    db.AddResource(eDataTypeTemplate, 0, kTemplateDirectoryType,
                   ResourceBytes().U32(static_cast<uint32_t>(templates.size())).Bytes());
    for (const TemplateRecord& t : templates)
        db.AddResource(eDataTypeTemplate, t.unit, kTemplateResourceType, TemplateResource(t));
}

namespace {

// An integer (decimal, or hexadecimal with 0x; negative ones as 32-bit two's complement), or a
// finite float written with a '.'.
bool Word(const std::string& token, uint32_t* out) {
    if (token.find('.') != std::string::npos) {
        float f = 0.0f;
        if (!ParseFinite(token, &f)) return false;
        std::memcpy(out, &f, 4);
        return true;
    }
    if (!token.empty() && token[0] == '-') {
        int64_t v = 0;
        if (!ParseSigned(token, INT32_MIN, 0, &v)) return false;
        *out = static_cast<uint32_t>(static_cast<int32_t>(v));
        return true;
    }
    uint64_t v = 0;
    if (!ParseTextNumber(token, UINT32_MAX, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

}  // namespace

bool ParseTemplates(const std::string& text, std::vector<TemplateRecord>* out, std::string* error,
                    const TemplateClasses* classes, const TemplateKeys* keys) {
    std::istringstream in(text);
    std::vector<bool> given;                                      // the parameters values or set gave
    std::vector<std::pair<size_t, std::vector<uint32_t>>> lists;  // parameter, elements
    bool defaults = false;
    std::string line;
    int number = 0;
    TemplateRecord* current = nullptr;
    std::map<uint16_t, int> units;  // unit -> the line that began it
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "template") {
            if (current) return fail("'end' missing before a new template");
            TemplateRecord t;
            std::string unit, rest;
            words >> unit;
            uint32_t u;
            if (!Word(unit, &u) || u == 0 || u > 0xFFFF)
                return fail("a template needs a unit number 1 to 65535");
            t.unit = static_cast<uint16_t>(u);
            if (units.count(t.unit))
                return fail("template " + unit + " is given twice (first on line " +
                            std::to_string(units[t.unit]) + ")");
            units[t.unit] = number;
            std::getline(words, rest);
            size_t open = rest.find('"'), close = rest.rfind('"');
            if (open == std::string::npos || close == open) return fail("a template needs a quoted name");
            t.name = rest.substr(open + 1, close - open - 1);
            if (t.name.size() > 0xFFFF) return fail("a name holds at most 65,535 characters");
            std::istringstream tail(rest.substr(close + 1));
            std::string word, cls;
            if (!(tail >> word >> cls) || word != "class" || !Word(cls, &t.classId))
                return fail("expected 'class <id>'");
            if (classes && !classes->count(t.classId))
                return fail("no class " + cls + " in the object definitions");
            out->push_back(t);
            current = &out->back();
            given.clear();
            lists.clear();
            defaults = false;
            continue;
        }
        if (!current) return fail("'" + key + "' outside a template");
        if (key == "end") {
            if (classes) {
                const uint32_t wanted = classes->at(current->classId);
                if (current->numParams != wanted)
                    return fail("'" + current->name + "' has " + std::to_string(current->numParams) +
                                " parameters; its class " + Hex(current->classId) + " has " +
                                std::to_string(wanted));
            } else if (current->numParams > kMaxTemplateParams) {
                return fail("a template holds at most " + std::to_string(kMaxTemplateParams) + " parameters");
            }
            if (current->values.size() < current->numParams) current->values.resize(current->numParams, 0);
            for (const auto& [index, elements] : lists) {
                if (index >= current->numParams)
                    return fail("a list of '" + current->name + "' lies past its parameters");
                const size_t start = current->values.size();
                if (start > 0xFFFF || elements.size() > 0xFFFF || start + elements.size() > 0xFFFF)
                    return fail("the lists of '" + current->name + "' reach past 65,535 values");
                // An empty list is 0, as the engine reads a list without elements.
                current->values[index] =
                    elements.empty() ? 0u : static_cast<uint32_t>(elements.size() << 16 | start);
                current->values.insert(current->values.end(), elements.begin(), elements.end());
            }
            if (defaults) {
                const std::vector<TemplateKey>& list = keys->at(current->classId);
                for (size_t i = 0; i < current->numParams && i < list.size(); ++i)
                    if (i >= given.size() || !given[i]) current->values[i] = list[i].defaultValue;
            }
            current = nullptr;
            continue;
        }
        std::vector<std::string> tokens;
        std::string token;
        while (words >> token) tokens.push_back(token);
        if (key == "bounding") {
            // Always floats, whether written with a '.' or not.
            if (tokens.size() != 16) return fail("bounding takes 16 numbers");
            for (size_t i = 0; i < 16; ++i)
                if (!ParseFinite(tokens[i], &current->bounding[i]))
                    return fail("not a finite number: '" + tokens[i] + "'");
            current->hasBounding = true;
            continue;
        }
        // The index of a key among the current template's parameters; SIZE_MAX when it has none.
        auto KeyIndex = [&](const std::string& name) {
            const std::vector<TemplateKey>& list = keys->at(current->classId);
            size_t index = 0;
            while (index < list.size() && list[index].key != name) ++index;
            return index == list.size() || index >= current->numParams ? SIZE_MAX : index;
        };
        if (key == "list") {
            if (!keys || !keys->count(current->classId))
                return fail("'list' needs the class's parameter keys");
            if (tokens.empty()) return fail("'list' takes a key and its elements");
            const size_t index = KeyIndex(tokens[0]);
            if (index == SIZE_MAX)
                return fail("no parameter '" + tokens[0] + "' in class " + Hex(current->classId));
            if (!keys->at(current->classId)[index].list) return fail("'" + tokens[0] + "' is not a list");
            for (const auto& l : lists)
                if (l.first == index) return fail("the list '" + tokens[0] + "' is given twice");
            std::vector<uint32_t> elements;
            for (size_t i = 1; i < tokens.size(); ++i) {
                uint32_t v;
                if (!Word(tokens[i], &v)) return fail("not a number: '" + tokens[i] + "'");
                elements.push_back(v);
            }
            lists.emplace_back(index, std::move(elements));
            if (given.size() <= index) given.resize(index + 1, false);
            given[index] = true;
            continue;
        }
        if (key == "defaults" || key == "set") {
            if (!keys || !keys->count(current->classId))
                return fail("'" + key + "' needs the class's parameter keys");
            if (key == "defaults") {
                if (!tokens.empty()) return fail("'defaults' takes nothing");
                defaults = true;
                continue;
            }
            if (tokens.size() != 2) return fail("'set' takes a key and one number");
            const size_t index = KeyIndex(tokens[0]);
            if (index == SIZE_MAX)
                return fail("no parameter '" + tokens[0] + "' in class " + Hex(current->classId));
            uint32_t v;
            if (!Word(tokens[1], &v)) return fail("not a number: '" + tokens[1] + "'");
            if (current->values.size() < current->numParams) current->values.resize(current->numParams, 0);
            current->values[index] = v;
            if (given.size() <= index) given.resize(index + 1, false);
            given[index] = true;
            continue;
        }
        std::vector<uint32_t> numbers;
        for (const std::string& t : tokens) {
            uint32_t v;
            if (!Word(t, &v)) return fail("not a number: '" + t + "'");
            numbers.push_back(v);
        }
        if (key == "values") {
            const size_t first = current->values.size();
            current->values.insert(current->values.end(), numbers.begin(), numbers.end());
            if (given.size() < current->values.size()) given.resize(current->values.size(), false);
            for (size_t i = first; i < current->values.size(); ++i) given[i] = true;
            continue;
        }
        if (numbers.size() != 1) return fail("'" + key + "' takes one number");
        if (key == "model")
            current->model = numbers[0];
        else if (key == "flags")
            current->objectFlags = numbers[0];
        else if (key == "child")
            current->child = numbers[0];
        else if (key == "params")
            current->numParams = numbers[0];
        else
            return fail("unknown keyword '" + key + "'");
    }
    if (current) return fail("'end' missing at the end");
    return true;
}

}  // namespace tools
