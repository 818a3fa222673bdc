// The "Player" definition's 162 designer parameters in the generated registry, row by row against
// the table in tests/fixtures/player/parameters.txt: block, key, display name, type, restriction,
// default and choices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "support/DefinitionTable.h"

namespace {
namespace playerparameterstest_cpp {

TEST(PlayerParameters, EveryParameterMatchesTheTable) {
    const ObjectDefinition* def = FindObjectDefinition(PlayerDef::kClassId);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->pszName, "Player");
    EXPECT_EQ(def->dwObjectType, 3u);
    ASSERT_EQ(def->iNumParams, 162);
    const auto table =
        testsupport::ReadTableRows(std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/player/parameters.txt");
    ASSERT_EQ(table.size(), 162u);
    for (int row = 0; row < int(table.size()); ++row) {
        const std::vector<std::string>& f = table[row];
        ASSERT_EQ(f.size(), 8u) << f[0];
        SCOPED_TRACE("parameter " + f[0] + " " + f[2]);
        const ObjParam* p = testsupport::CheckNamedParam(def, f, row);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->uiType, std::stoul(f[4], nullptr, 16));
        if (f[5].empty())
            EXPECT_EQ(p->uiExtra, 0u);
        else if (f[5][0] == '{')
            EXPECT_EQ(p->uiExtra, std::stoul(f[5].substr(1)));
        else
            EXPECT_EQ(p->uiExtra, std::stoul(f[5], nullptr, 16));
        const unsigned int base = p->BaseType();
        if (f[6] == "none") {
            if (base == ePARAM_CHANNEL && !p->IsList())
                EXPECT_EQ(static_cast<int>(p->uiDefault), -1);
            else
                EXPECT_EQ(p->uiDefault, 0u);
        } else if (base == ePARAM_FLOAT) {
            float v;
            std::memcpy(&v, &p->uiDefault, sizeof v);
            EXPECT_FLOAT_EQ(v, std::stof(f[6]));
        } else {
            EXPECT_EQ(static_cast<int>(p->uiDefault), std::stoi(f[6]));
        }
        if (!f[7].empty()) {
            // "No,Yes" is the registry's default list.
            if (f[7] == "No,Yes")
                EXPECT_TRUE(p->pszChoices == nullptr || std::strcmp(p->pszChoices, "No,Yes") == 0);
            else
                EXPECT_STREQ(p->pszChoices, f[7].c_str());
        }
    }
}

}  // namespace playerparameterstest_cpp
}  // namespace
