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

namespace {

// The template description read line by line; one function per kind of line.
class TemplateParser {
public:
    TemplateParser(std::vector<TemplateRecord>* out, std::string* error, const TemplateClasses* classes,
                   const TemplateKeys* keys)
        : m_out(out), m_error(error), m_classes(classes), m_keys(keys) {}

    bool Parse(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            ++m_number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!Line(line)) return false;
        }
        if (m_current) return Fail("'end' missing at the end");
        return true;
    }

private:
    bool Fail(const std::string& what) {
        if (m_error) *m_error = "line " + std::to_string(m_number) + ": " + what;
        return false;
    }

    bool Line(const std::string& line) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') return true;
        if (key == "template") return Template(words);
        if (!m_current) return Fail("'" + key + "' outside a template");
        if (key == "end") return End();
        std::vector<std::string> tokens;
        std::string token;
        while (words >> token) tokens.push_back(token);
        if (key == "bounding") return Bounding(tokens);
        if (key == "list") return List(tokens);
        if (key == "defaults") return Defaults(tokens);
        if (key == "set") return Set(tokens);
        std::vector<uint32_t> numbers;
        for (const std::string& t : tokens) {
            uint32_t v;
            if (!Word(t, &v)) return Fail("not a number: '" + t + "'");
            numbers.push_back(v);
        }
        if (key == "values") return Values(numbers);
        return Field(key, numbers);
    }

    // template <unit> "<name>" class <id>
    bool Template(std::istringstream& words) {
        if (m_current) return Fail("'end' missing before a new template");
        TemplateRecord t;
        std::string unit, rest;
        words >> unit;
        uint32_t u;
        if (!Word(unit, &u) || u == 0 || u > 0xFFFF) return Fail("a template needs a unit number 1 to 65535");
        t.unit = static_cast<uint16_t>(u);
        if (m_units.count(t.unit))
            return Fail("template " + unit + " is given twice (first on line " +
                        std::to_string(m_units[t.unit]) + ")");
        m_units[t.unit] = m_number;
        std::getline(words, rest);
        size_t open = rest.find('"'), close = rest.rfind('"');
        if (open == std::string::npos || close == open) return Fail("a template needs a quoted name");
        t.name = rest.substr(open + 1, close - open - 1);
        if (t.name.size() > 0xFFFF) return Fail("a name holds at most 65,535 characters");
        std::istringstream tail(rest.substr(close + 1));
        std::string word, cls;
        if (!(tail >> word >> cls) || word != "class" || !Word(cls, &t.classId))
            return Fail("expected 'class <id>'");
        if (m_classes && !m_classes->count(t.classId))
            return Fail("no class " + cls + " in the object definitions");
        m_out->push_back(t);
        m_current = &m_out->back();
        m_given.clear();
        m_lists.clear();
        m_defaults = false;
        return true;
    }

    // The parameter count against the class, then the lists behind the values and the defaults.
    bool End() {
        TemplateRecord* current = m_current;
        if (m_classes) {
            const uint32_t wanted = m_classes->at(current->classId);
            if (current->numParams != wanted)
                return Fail("'" + current->name + "' has " + std::to_string(current->numParams) +
                            " parameters; its class " + Hex(current->classId) + " has " +
                            std::to_string(wanted));
        } else if (current->numParams > kMaxTemplateParams) {
            return Fail("a template holds at most " + std::to_string(kMaxTemplateParams) + " parameters");
        }
        if (current->values.size() < current->numParams) current->values.resize(current->numParams, 0);
        for (const auto& [index, elements] : m_lists) {
            if (index >= current->numParams)
                return Fail("a list of '" + current->name + "' lies past its parameters");
            const size_t start = current->values.size();
            if (start > 0xFFFF || elements.size() > 0xFFFF || start + elements.size() > 0xFFFF)
                return Fail("the lists of '" + current->name + "' reach past 65,535 values");
            // An empty list is 0, as the engine reads a list without elements.
            current->values[index] =
                elements.empty() ? 0u : static_cast<uint32_t>(elements.size() << 16 | start);
            current->values.insert(current->values.end(), elements.begin(), elements.end());
        }
        if (m_defaults) {
            const std::vector<TemplateKey>& list = m_keys->at(current->classId);
            for (size_t i = 0; i < current->numParams && i < list.size(); ++i)
                if (i >= m_given.size() || !m_given[i]) current->values[i] = list[i].defaultValue;
        }
        m_current = nullptr;
        return true;
    }

    bool Bounding(const std::vector<std::string>& tokens) {
        // Always floats, whether written with a '.' or not.
        if (tokens.size() != 16) return Fail("bounding takes 16 numbers");
        for (size_t i = 0; i < 16; ++i)
            if (!ParseFinite(tokens[i], &m_current->bounding[i]))
                return Fail("not a finite number: '" + tokens[i] + "'");
        m_current->hasBounding = true;
        return true;
    }

    bool HasKeys(const std::string& what) {
        return (m_keys && m_keys->count(m_current->classId)) ||
               Fail("'" + what + "' needs the class's parameter keys");
    }

    // The index of a key among the current template's parameters; SIZE_MAX when it has none.
    size_t KeyIndex(const std::string& name) const {
        const std::vector<TemplateKey>& list = m_keys->at(m_current->classId);
        size_t index = 0;
        while (index < list.size() && list[index].key != name) ++index;
        return index == list.size() || index >= m_current->numParams ? SIZE_MAX : index;
    }

    void Given(size_t index) {
        if (m_given.size() <= index) m_given.resize(index + 1, false);
        m_given[index] = true;
    }

    // list <key> <element>...
    bool List(const std::vector<std::string>& tokens) {
        if (!HasKeys("list")) return false;
        if (tokens.empty()) return Fail("'list' takes a key and its elements");
        const size_t index = KeyIndex(tokens[0]);
        if (index == SIZE_MAX)
            return Fail("no parameter '" + tokens[0] + "' in class " + Hex(m_current->classId));
        if (!m_keys->at(m_current->classId)[index].list) return Fail("'" + tokens[0] + "' is not a list");
        for (const auto& l : m_lists)
            if (l.first == index) return Fail("the list '" + tokens[0] + "' is given twice");
        std::vector<uint32_t> elements;
        for (size_t i = 1; i < tokens.size(); ++i) {
            uint32_t v;
            if (!Word(tokens[i], &v)) return Fail("not a number: '" + tokens[i] + "'");
            elements.push_back(v);
        }
        m_lists.emplace_back(index, std::move(elements));
        Given(index);
        return true;
    }

    bool Defaults(const std::vector<std::string>& tokens) {
        if (!HasKeys("defaults")) return false;
        if (!tokens.empty()) return Fail("'defaults' takes nothing");
        m_defaults = true;
        return true;
    }

    // set <key> <number>
    bool Set(const std::vector<std::string>& tokens) {
        if (!HasKeys("set")) return false;
        if (tokens.size() != 2) return Fail("'set' takes a key and one number");
        const size_t index = KeyIndex(tokens[0]);
        if (index == SIZE_MAX)
            return Fail("no parameter '" + tokens[0] + "' in class " + Hex(m_current->classId));
        uint32_t v;
        if (!Word(tokens[1], &v)) return Fail("not a number: '" + tokens[1] + "'");
        if (m_current->values.size() < m_current->numParams)
            m_current->values.resize(m_current->numParams, 0);
        m_current->values[index] = v;
        Given(index);
        return true;
    }

    bool Values(const std::vector<uint32_t>& numbers) {
        const size_t first = m_current->values.size();
        m_current->values.insert(m_current->values.end(), numbers.begin(), numbers.end());
        for (size_t i = first; i < m_current->values.size(); ++i) Given(i);
        return true;
    }

    // model, flags, child or params, each with one number.
    bool Field(const std::string& key, const std::vector<uint32_t>& numbers) {
        if (numbers.size() != 1) return Fail("'" + key + "' takes one number");
        if (key == "model")
            m_current->model = numbers[0];
        else if (key == "flags")
            m_current->objectFlags = numbers[0];
        else if (key == "child")
            m_current->child = numbers[0];
        else if (key == "params")
            m_current->numParams = numbers[0];
        else
            return Fail("unknown keyword '" + key + "'");
        return true;
    }

    std::vector<TemplateRecord>* m_out;
    std::string* m_error;
    const TemplateClasses* m_classes;
    const TemplateKeys* m_keys;
    int m_number = 0;
    TemplateRecord* m_current = nullptr;
    std::map<uint16_t, int> m_units;                                // unit -> the line that began it
    std::vector<bool> m_given;                                      // the parameters values or set gave
    std::vector<std::pair<size_t, std::vector<uint32_t>>> m_lists;  // parameter, elements
    bool m_defaults = false;
};

}  // namespace

bool ParseTemplates(const std::string& text, std::vector<TemplateRecord>* out, std::string* error,
                    const TemplateClasses* classes, const TemplateKeys* keys) {
    return TemplateParser(out, error, classes, keys).Parse(text);
}

}  // namespace tools
