// Object templates for the template data file of a database (".odu"): one resource of type 0x102
// per template, numbered by its unit, and the template directory (0x101, 0) with their count, from
// a readable text form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DatabaseWriter.h"

namespace tools {

constexpr uint16_t kTemplateResourceType = 0x102;
constexpr uint16_t kTemplateDirectoryType = 0x101;

struct TemplateRecord {
    uint16_t unit = 0;
    std::string name;
    uint32_t model = 0;        // model DataUnitID, 0 none
    uint32_t objectFlags = 0;  // 1 casts a shadow, 2 receives shadows, 8 dynamic, 0x20 has an actor
    uint32_t child = 0;        // template id of the next template of the child chain, 0 none
    bool hasBounding = false;
    std::array<float, 16> bounding{};  // sphere centre, radius, box corner, three edges; level units
    uint32_t classId = 0;
    uint32_t numParams = 0;
    std::vector<uint32_t> values;  // the parameters, then the elements of the lists
};

// The bytes of one template resource.
std::vector<uint8_t> TemplateResource(const TemplateRecord& t);
// Adds the templates and the directory to the database's template data file.
void AddTemplates(DatabaseWriter& db, const std::vector<TemplateRecord>& templates);

// The parameter count of each class a template may name (the game's object definitions).
using TemplateClasses = std::map<uint32_t, uint32_t>;
// The keys and defaults of each class's parameters, by position (the game's object definitions).
struct TemplateKey {
    std::string key;
    uint32_t defaultValue;  // integer or float bits; -1 for no channel, 0 for no reference
    bool list = false;      // a list parameter: its word is the elements' start and count
};
using TemplateKeys = std::map<uint32_t, std::vector<TemplateKey>>;

// A template of no known class holds at most this many parameters.
constexpr uint32_t kMaxTemplateParams = 0xFFFF;

// Reads the text form; false with a message naming the line on an error: a unit given twice, a
// name longer than 65,535 characters, a number that is neither decimal nor 0x-hexadecimal, and,
// with `classes`, a class it does not hold or a parameter count other than the class's.
//   template <unit> "<name>" class <class id>
//     model <id>            (optional)
//     flags <object flags>  (optional)
//     child <template id>   (optional)
//     bounding <16 numbers> (optional; level units)
//     params <count>
//     values <v> <v> ...    (integers, or floats written with a '.'; missing ones are 0)
//     set <key> <v>         (with `keys`: the parameter of that key; after params)
//     list <key> <v> ...    (with `keys`: the elements of that list parameter, placed after the
//                            parameters and the other lists; its word becomes count << 16 | start)
//     defaults              (with `keys`: parameters neither in values nor set take the class's
//                            defaults instead of 0)
//   end
bool ParseTemplates(const std::string& text, std::vector<TemplateRecord>* out, std::string* error,
                    const TemplateClasses* classes = nullptr, const TemplateKeys* keys = nullptr);

}  // namespace tools
