// The parameter indices qflgen generates (Definitions.h) against the registry the engine reads
// parameters by, and the indices a base class reads in every definition of its derived classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Game/Damage/DamageableQFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"

namespace {
namespace definitionstest_cpp {

// The key a definition's parameter has in the registry, "" when it has none.
std::string KeyOf(unsigned int classId, int index) {
    const ObjParam* p = GetObjParam(FindObjectDefinition(classId), index);
    return p ? p->pszKey : "";
}

// Every index constant of the generated header names the registry's key at its index (a repeated
// key carries its block number after '_'), and every definition's count is the registry's.
TEST(GeneratedDefinitions, EveryIndexNamesItsParameterInTheRegistry) {
    std::ifstream in(std::string(TALVO_BINARY_DIR) + "/generated/Game/GeneratedFiles/Definitions.h");
    ASSERT_TRUE(in) << "the generated header is not built";
    std::string line;
    unsigned int classId = 0;
    int structs = 0, indices = 0;
    while (std::getline(in, line)) {
        unsigned int id = 0;
        int count = 0;
        char key[256];
        int index = 0;
        if (std::sscanf(line.c_str(), " static constexpr unsigned int kClassId = %x;", &id) == 1) {
            classId = id;
            ++structs;
            ASSERT_NE(FindObjectDefinition(classId), nullptr) << line;
        } else if (std::sscanf(line.c_str(), " static constexpr int kNumParams = %d;", &count) == 1) {
            EXPECT_EQ(count, FindObjectDefinition(classId)->iNumParams) << std::hex << classId;
        } else if (std::sscanf(line.c_str(), " static constexpr int %255[A-Za-z0-9_] = %d;", key, &index) ==
                   2) {
            ++indices;
            std::string name = key;
            const std::string registry = KeyOf(classId, index);
            if (name != registry) name = name.substr(0, name.rfind('_'));
            EXPECT_EQ(name, registry) << std::hex << classId << " " << key;
        }
    }
    int params = 0;
    for (const ObjectDefinition& d : g_aObjectDefinitions) params += d.iNumParams;
    EXPECT_EQ(structs, 387);
    EXPECT_EQ(indices, params) << "one per parameter of every definition";
}

TEST(GeneratedDefinitions, TheRegistryFindsEachClass) {
    EXPECT_EQ(FindObjectDefinition(SoundEffectDef::kClassId)->pszName, std::string("Sound Effect"));
    EXPECT_EQ(FindObjectDefinition(0x10001), &g_aObjectDefinitions[0]);
    EXPECT_EQ(FindObjectDefinition(0x10001 + 386), &g_aObjectDefinitions[386]);
    for (unsigned int none : {0u, 0x10000u, 0x10001u + 387u, 0xFFFFFFFFu})
        EXPECT_EQ(FindObjectDefinition(none), nullptr);
}

// DamageableQFLObject reads its parameters by one index in every definition that holds them: the
// registry must have the same key there in each.
TEST(GeneratedDefinitions, DamageableIndicesHoldInEveryDefinitionWithHealth) {
    const struct {
        int index;
        const char* key;
    } shared[] = {
        {eDP_InitialHealth, "InitialHealth"},
        {eDP_MaxHealth, "MaxHealth"},
        {eDP_Difficulty, "Difficulty"},
        {eDP_Invulnerable, "Invulnerable"},
        {eDP_InvulnerabilityOnMsg, "InvulnerablilityOnMsg"},
        {eDP_InvulnerabilityOffMsg, "InvulnerablilityOffMsg"},
        {eDP_DangerRating, "DangerRating"},
        {eDP_NumMeleeAttackPositions, "NumMeleeAttackPositions"},
        {eDP_MeleeAttackPositionsRadius, "MeleeAttackPositionsRadius"},
        {eDP_MsgBlowUp, "MsgBlowUp"},
    };
    int definitions = 0;
    for (const ObjectDefinition& d : g_aObjectDefinitions) {
        bool health = false;
        for (int b = 0; b < d.iNumBlocks; ++b) health = health || d.ppBlocks[b] == &g_aObjParamBlocks[2];
        if (!health) continue;
        ++definitions;
        for (const auto& s : shared) EXPECT_EQ(KeyOf(d.dwObjectID, s.index), s.key) << d.pszName;
    }
    EXPECT_GT(definitions, 1);
}

}  // namespace definitionstest_cpp
}  // namespace
