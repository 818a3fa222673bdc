// Reading a definition's parameters against a table kept beside the tests (one parameter a line,
// its fields separated by '|') or in the test itself, and the block of the definition that holds
// a parameter.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/GeneratedFiles/Registries.h"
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

// The rows of a table file, each split into its fields; blank lines and '#' comments are skipped.
// No rows when the file cannot be read.
inline std::vector<std::vector<std::string>> ReadTableRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#') rows.push_back(SplitFields(line));
    return rows;
}

// The block holding parameter `index` of the definition.
inline const ObjParamBlock* BlockOf(const ObjectDefinition* def, int index) {
    for (int b = 0; b < def->iNumBlocks; ++b) {
        if (index < def->ppBlocks[b]->iNumParams) return def->ppBlocks[b];
        index -= def->ppBlocks[b]->iNumParams;
    }
    return nullptr;
}

// The parameter a table row names, its first four fields checked: the index (rows come in index
// order, `expected` counting them), the block, the key and the display name. Null when it is not
// in the definition.
inline const ObjParam* CheckNamedParam(const ObjectDefinition* def, const std::vector<std::string>& f,
                                       int expected) {
    if (f.size() < 4) {
        ADD_FAILURE() << "a row of " << f.size() << " fields";
        return nullptr;
    }
    const int index = std::stoi(f[0]);
    EXPECT_EQ(index, expected) << "rows in index order";
    const ObjParam* p = GetObjParam(def, index);
    if (p == nullptr) {
        ADD_FAILURE() << "no parameter " << index;
        return nullptr;
    }
    EXPECT_EQ(BlockOf(def, index)->pszName, f[1]);
    EXPECT_STREQ(p->pszKey, f[2].c_str());
    EXPECT_STREQ(p->pszDisplayName, f[3].c_str());
    return p;
}

// One parameter as a designer table gives it, for tables kept in a test: its key, its label
// (null where the table gives none), and the default of a float ('f'), an integer or choice
// ('i'), or none checked ('-').
struct ParamRow {
    unsigned int classId;
    int index;
    const char* key;
    const char* label;
    char kind;
    float value;
};

// The registry's row against the table's.
inline void ExpectParamRow(const ParamRow& row) {
    SCOPED_TRACE(testing::Message() << std::hex << row.classId << std::dec << " parameter " << row.index);
    const ObjectDefinition* def = FindObjectDefinition(row.classId);
    ASSERT_NE(def, nullptr);
    const ObjParam* p = GetObjParam(def, row.index);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pszKey, row.key);
    if (row.label) {
        EXPECT_STREQ(p->pszDisplayName, row.label);
    }
    if (row.kind == 'f') {
        float v;
        std::memcpy(&v, &p->uiDefault, sizeof v);
        EXPECT_FLOAT_EQ(v, row.value);
    } else if (row.kind == 'i') {
        EXPECT_EQ(static_cast<int>(p->uiDefault), static_cast<int>(row.value));
    }
}

}  // namespace testsupport
