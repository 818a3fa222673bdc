// Reading a definition's parameters against a table kept beside the tests: one parameter a line,
// its fields separated by '|', and the block of the definition that holds a parameter.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "Shared/ObjParams.h"

namespace testsupport {

// The '|'-separated fields of a line; a trailing '|' ends with an empty field.
inline std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) out.push_back(field);
    if (!line.empty() && line.back() == '|') out.push_back("");
    return out;
}

// The block holding parameter `index` of the definition.
inline const ObjParamBlock* BlockOf(const ObjectDefinition* def, int index) {
    for (int b = 0; b < def->iNumBlocks; ++b) {
        if (index < def->ppBlocks[b]->iNumParams) return def->ppBlocks[b];
        index -= def->ppBlocks[b]->iNumParams;
    }
    return nullptr;
}

}  // namespace testsupport
