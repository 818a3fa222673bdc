#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Character/RangedTargetingPosition.h"
#include "Game/Conversation/LineOfDialog.h"
#include "Game/GeneratedFiles/ObjectFactory.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/Behavior/BehaviorInstance.h"
#include "Game/Items/Item.h"

namespace {
namespace registriestest_cpp {

TEST(RegistriesTest, CountsOfTheTablesAndTheirHeaders) {
    EXPECT_EQ(g_ObjectDefinitionInterface.iCount, 387);
    EXPECT_EQ(g_ObjectDefinitionInterface.pRows, g_aObjectDefinitions);
    EXPECT_EQ(g_MessageDefinitionInterface.iCount, 54);
    EXPECT_EQ(g_ObjTypeInterface.iCount, 19);
    EXPECT_EQ(g_LandTypeInterface.iCount, 192);

    int params = 0, lists = 0, placeholders = 0;
    for (int b = 0; b < 477; ++b) params += g_aObjParamBlocks[b].iNumParams;
    EXPECT_EQ(params, 2097);
    for (int i = 0; i < 387; ++i) {
        const ObjectDefinition& d = g_aObjectDefinitions[i];
        EXPECT_EQ(d.dwObjectID, 0x10001u + static_cast<unsigned>(i));  // in order, no gaps
        int sum = 0;
        for (int b = 0; b < d.iNumBlocks; ++b) sum += d.ppBlocks[b]->iNumParams;
        EXPECT_EQ(sum, d.iNumParams) << d.pszName;
        EXPECT_EQ(d.dwFlags & 0xA0000000u, 0u) << d.pszName;  // bits the template database uses
        lists += d.iNumBlocks;
        if (std::strcmp(d.pszName, "Don't Use") == 0) {
            ++placeholders;
            EXPECT_EQ(d.iNumParams, 0);
            EXPECT_EQ(d.dwObjectType, 2u);
        }
    }
    EXPECT_EQ(lists, 989);
    EXPECT_EQ(placeholders, 177);
}

TEST(RegistriesTest, ParameterIndicesRunOverTheBlocks) {
    const ObjectDefinition* npc = &g_aObjectDefinitions[0x10027 - 0x10001];
    ASSERT_STREQ(npc->pszName, "NPC");
    EXPECT_STREQ(GetObjParam(npc, 0)->pszKey, "InitialHealth");
    EXPECT_STREQ(GetObjParam(npc, 0)->pszDisplayName, "Initial Health");
    EXPECT_STREQ(GetObjParam(npc, 7)->pszKey, "NumMeleeAttackPositions");
    EXPECT_STREQ(GetObjParam(npc, 9)->pszKey, "MsgBlowUp");
    EXPECT_EQ(GetObjParam(npc, 9)->uiType, 0x11u);
    EXPECT_EQ(GetObjParam(npc, npc->iNumParams), nullptr);

    // Type words: a class-restricted template, a type-restricted list, a sound slot, a choice.
    const ObjParam& difficulty = g_aObjParamBlocks[2].pParams[2];
    EXPECT_EQ(difficulty.uiType, 0x2003u);
    EXPECT_EQ(difficulty.uiExtra, 0x1017Au);
    EXPECT_STREQ(difficulty.pszDefaultText, "");
    const ObjParam& weapons = g_aObjParamBlocks[261].pParams[1];
    EXPECT_EQ(weapons.uiType, 0x5003u);
    EXPECT_EQ(weapons.uiExtra, 10u);
    int slots = 0;
    for (const ObjParam& p : g_aObjParams) slots += (p.uiType & 0x100) != 0;
    EXPECT_EQ(slots, 8);
    EXPECT_STREQ(g_aObjParamBlocks[22].pParams[0].pszChoices, "Position,Orientation,Both");
    EXPECT_STREQ(g_aObjParamBlocks[2].pParams[3].pszChoices, "No,Yes");
    float health;
    std::memcpy(&health, &g_aObjParamBlocks[2].pParams[0].uiDefault, 4);
    EXPECT_EQ(health, 100.0f);
}

// Rows of the parameter table in full: display name, key, type word, default and extra.
TEST(RegistriesTest, ParameterRowsCarryTheirDisplayNamesDefaultsAndExtras) {
    const float initialHealth = 100.0f;
    unsigned int healthBits;
    std::memcpy(&healthBits, &initialHealth, 4);
    const struct {
        int block, index;
        const char *display, *key;
        unsigned int type, defaultValue;
        const char* defaultText;
        unsigned int extra;
        const char* choices;
    } rows[] = {
        {2, 0, "Initial Health", "InitialHealth", 0x0002, healthBits, nullptr, 0, nullptr},
        {2, 2, "Difficulty Modifier Object", "Difficulty", 0x2003, 0, "", 0x1017A, nullptr},
        {116, 0, "Spawning Method", "Selection", 0x0007, 0, nullptr, 0, "Random,Cyclic,All At Once"},
        {0, 1, "Vertex Color 2", "COLOR_2", 0x000F, 0xFFFFFF, nullptr, 0, nullptr},
        {119, 0, "Message To Destroy the generator", "MsgDestroy", 0x0011, 12, nullptr, 0, nullptr},
        {59, 0, "Inventory Items", "ItemList", 0x5003, 0, "", 10, nullptr},
        {61, 0, "List Of Instances", "InstanceList", 0x1013, 0, nullptr, 0, nullptr},
        {131, 0, "Front Sound Slot 0", "FrontSoundSlot0", 0x0105, 0, "", 0, nullptr},
        // The level properties the level start reads, and the fader's activate message.
        {8, 8, "World Units per Meter", "WuPerMeter", 0x0002, 0x43D98000, nullptr, 0, nullptr},
        {8, 2, "Max Fog Depth (lu)", "MaxFogDepth", 0x0001, 30, nullptr, 0, nullptr},
        {108, 1, "Activate when receiving", "ActivateMessage", 0x0011, 6, nullptr, 0, nullptr},
        // The scene player's switch and messages.
        {46, 1, "Destroy After First Sequence Finishes ?", "Destroy", 0x0007, 1, nullptr, 0, "No,Yes"},
        {47, 0, "Message To Prefetch The Sequence", "MsgPrefetch", 0x0011, 13, nullptr, 0, nullptr},
        {47, 1, "Message To Make The Sequence Play", "MsgPlay", 0x0011, 1, nullptr, 0, nullptr},
        {47, 2, "Message To Destroy The Tamble Player", "MsgDestroy", 0x0011, 12, nullptr, 0, nullptr},
        {48, 0, "Message To Send When The Tamble Ends", "MsgDone", 0x0011, 0, nullptr, 0, nullptr},
        // Scenery is collideable and its ledges hoistable unless the designer says otherwise.
        {168, 0, "IsCollideable", "IsCollideable", 0x0007, 1, nullptr, 0, "No,Yes"},
        {168, 1, "Is A Ledge?", "IsLedge", 0x0007, 0, nullptr, 0, "No,Yes"},
        {168, 2, "Is Ledge Hoistable?", "IsLedgeHoistable", 0x0007, 1, nullptr, 0, "No,Yes"},
        // The hero's level objects: switches, plates, pushables, teleporters and ladders.
        {254, 0, "MsgEnable", "MsgEnable", 0x0011, 4, nullptr, 0, nullptr},
        {254, 1, "MsgDisable", "MsgDisable", 0x0011, 5, nullptr, 0, nullptr},
        {256, 2, "Enabled", "Enabled", 0x0007, 1, nullptr, 0, "No,Yes"},
        {256, 3, "Rotation", "Rotation", 0x0002, 0x41A00000, nullptr, 0, nullptr},
        {256, 4, "Distance", "Distance", 0x0002, 0x43FA0000, nullptr, 0, nullptr},
        {256, 5, "Time", "Time", 0x0002, 0x3F000000, nullptr, 0, nullptr},
        {257, 0, "Activation Radius (lu)", "ActivationRadius", 0x0002, 0x3F800000, nullptr, 0, nullptr},
        {257, 1, "Activation Angle (degrees)", "ActivationAngle", 0x0002, 0x42340000, nullptr, 0, nullptr},
        {257, 2, "Translate and play animation?", "TranslateAndAnimate", 0x0007, 1, nullptr, 0, "No,Yes"},
        {257, 3, "Translation Distance (wu)", "TranslateDistance", 0x0002, 0x43960000, nullptr, 0, nullptr},
        {151, 0, "SinkDist", "SinkDist", 0x0002, 0x447A0000, nullptr, 0, nullptr},
        {151, 1, "SinkSpeed", "SinkSpeed", 0x0002, 0x447A0000, nullptr, 0, nullptr},
        {151, 2, "RiseSpeed", "RiseSpeed", 0x0002, 0x43FA0000, nullptr, 0, nullptr},
        {151, 3, "InitState", "InitState", 0x0007, 1, nullptr, 0, "Up,Down"},
        {253, 0, "MsgDisable", "MsgDisable", 0x0011, 5, nullptr, 0, nullptr},
        {253, 1, "MoveAxis", "MoveAxis", 0x0007, 2, nullptr, 0, "X,Y,Both"},
        {253, 2, "ActivationDistance", "ActivationDistance", 0x0002, 0x45160000, nullptr, 0, nullptr},
        {253, 4, "ExtentX", "ExtentX", 0x0002, 0x44BB8000, nullptr, 0, nullptr},
        {253, 5, "ExtentZ", "ExtentZ", 0x0002, 0x44BB8000, nullptr, 0, nullptr},
        {244, 1, "OnMsg", "OnMsg", 0x0011, 1, nullptr, 0, nullptr},
        {244, 4, "AmbientDirection", "AmbientDirection", 0x0007, 1, nullptr, 0, "Back,Front"},
        {258, 0, "Dismount Direction", "DismountDirection", 0x0007, 0, nullptr, 0, "Left,Right"},
        {258, 1, "Dismount World Height (wu)", "DismountHeight", 0x0002, 0x48C35000, nullptr, 0, nullptr},
        {258, 2, "Message To Send When Mounting", "MountMessage", 0x0011, 1, nullptr, 0, nullptr},
        {258, 3, "Message To Send When Dismounting", "DismountMessage", 0x0011, 2, nullptr, 0, nullptr},
    };
    for (const auto& r : rows) {
        const ObjParam& p = g_aObjParamBlocks[r.block].pParams[r.index];
        EXPECT_STREQ(p.pszDisplayName, r.display) << r.key;
        EXPECT_STREQ(p.pszKey, r.key);
        EXPECT_EQ(p.uiType, r.type) << r.key;
        EXPECT_EQ(p.uiDefault, r.defaultValue) << r.key;
        EXPECT_STREQ(p.pszDefaultText, r.defaultText) << r.key;
        EXPECT_EQ(p.uiExtra, r.extra) << r.key;
        EXPECT_STREQ(p.pszChoices, r.choices) << r.key;
    }
    EXPECT_STREQ(g_aObjParamBlocks[0].pParams[63].pszDisplayName, "Vertex Color 64");
}

TEST(RegistriesTest, MessagesTypesAndLandTypes) {
    EXPECT_STREQ(g_aMessageDefinitions[0].pszName, "<none>");
    EXPECT_EQ(g_aMessageDefinitions[0].iValue, 0);
    EXPECT_EQ(g_aMessageDefinitions[53].iValue, 450);
    EXPECT_STREQ(g_aMessageDefinitions[53].pszName, "SpawnEffect");
    EXPECT_EQ(g_aObjectTypes[6].iID, 7);
    EXPECT_STREQ(g_aObjectTypes[6].pszName, "Ground Enemy");
    EXPECT_STREQ(g_aVertexTypes[90].pszName, "Swamp Water");
    EXPECT_EQ(g_aVertexTypes[90].dwColor, 0x3F5B5Cu);
    EXPECT_STREQ(g_aVertexTypes[191].pszName, "UnderwaterH 8");
    EXPECT_EQ(g_aVertexTypes[104].dwColor, 0xFF0000u);
}

TEST(ObjectFactoryTest, IdsMakeTheNullObjectABehaviourOrAClassAndSizesAgree) {
    Object* object = g_ObjectManager.NewObject();
    int null = 0, behaviours = 0, own = 0;
    for (unsigned id = 0x10001; id <= 0x10183; ++id) {
        QFLObject* made = gofObjectFactory.CreateObject(object, id);
        ASSERT_NE(made, nullptr);
        int size = gofObjectFactory.GetObjectSize(id);
        if (made == NullQFLObject::Get()) {
            ++null;
            EXPECT_EQ(size, 0) << std::hex << id;
            continue;
        }
        EXPECT_GT(size, 0) << std::hex << id;
        EXPECT_EQ(made->GetEngineObject(), object);
        if (dynamic_cast<BehaviorInstance*>(made)) {
            ++behaviours;
            EXPECT_EQ(size, static_cast<int>(sizeof(BehaviorInstance)));
        } else {
            ++own;
        }
        delete made;
    }
    EXPECT_EQ(null, 239);
    EXPECT_EQ(behaviours, 43);
    EXPECT_EQ(own, 105);
    EXPECT_EQ(gofObjectFactory.CreateObject(object, 0x10008), NullQFLObject::Get());  // "Level Properties"
    EXPECT_EQ(gofObjectFactory.CreateObject(object, 0x10184), nullptr);
    EXPECT_EQ(gofObjectFactory.CreateObject(object, 0x10000), nullptr);
    EXPECT_EQ(gofObjectFactory.GetObjectSize(0x10184), 0);

    QFLObject* item = gofObjectFactory.CreateObject(object, 0x1002F);
    QFLObject* missileItem = gofObjectFactory.CreateObject(object, 0x1015D);
    // Both definitions make the plain item.
    EXPECT_NE(dynamic_cast<Item*>(item), nullptr);
    EXPECT_NE(dynamic_cast<Item*>(missileItem), nullptr);
    delete item;
    delete missileItem;

    // Classes defined with the factory: the targeting position hides itself and stays as placed.
    QFLObject* position = gofObjectFactory.CreateObject(object, 0x10180);
    ASSERT_NE(dynamic_cast<RangedTargetingPosition*>(position), nullptr);
    EXPECT_EQ(gofObjectFactory.GetObjectSize(0x10180), static_cast<int>(sizeof(RangedTargetingPosition)));
    object->Show(true);
    EXPECT_EQ(position->Initialize(nullptr), 0);
    EXPECT_FALSE(object->IsVisible());
    EXPECT_EQ(position->RestoreMethod(), 1);
    delete position;
    QFLObject* line = gofObjectFactory.CreateObject(object, 0x1010F);
    EXPECT_NE(dynamic_cast<LineOfDialog*>(line), nullptr);
    delete line;
}

// One line of the definition table: the class id and what the factory is to make.
struct Made {
    unsigned int id;
    std::string what;    // "null", "behavior" or a class name
    std::string header;  // empty for a class not built yet
};

std::vector<Made> DefinitionTable() {
    std::vector<Made> rows;
    std::ifstream in(TALVO_SOURCE_DIR "/Game/GeneratedFiles/Source/definitions.txt");
    const std::regex line(R"(^(0x[0-9A-F]+) .*, makes ([A-Za-z]+)( \"([^"]+)\")?$)");
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (text.empty() || text[0] == '#' || !std::regex_match(text, m, line)) continue;
        rows.push_back(
            {static_cast<unsigned int>(std::stoul(m[1].str(), nullptr, 16)), m[2].str(), m[4].str()});
    }
    return rows;
}

std::string TypeName(const QFLObject& object) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(object).name();
    std::free(name);
    return out;
}

// Every class id of the table makes what its line names: the null object (size 0), a behaviour's
// parameters, or an object whose type is the class named, of that class's own size; no line names
// a class without its header (no class is made as a stand-in).
TEST(ObjectFactoryTest, EachDefinitionMakesTheClassItsLineNames) {
    const std::vector<Made> rows = DefinitionTable();
    ASSERT_EQ(rows.size(), 0x183u);
    Object* object = g_ObjectManager.NewObject();
    for (const Made& row : rows) {
        SCOPED_TRACE(row.what);
        SCOPED_TRACE(row.id);
        QFLObject* made = gofObjectFactory.CreateObject(object, row.id);
        ASSERT_NE(made, nullptr);
        const int size = gofObjectFactory.GetObjectSize(row.id);
        if (row.what == "null") {
            EXPECT_EQ(made, NullQFLObject::Get());
            EXPECT_EQ(size, 0);
            continue;
        }
        ASSERT_NE(made, NullQFLObject::Get());
        if (row.what == "behavior") {
            EXPECT_EQ(TypeName(*made), "BehaviorInstance");
        } else {
            EXPECT_FALSE(row.header.empty()) << "a class is made by its own code, not a stand-in";
            EXPECT_EQ(TypeName(*made), row.what) << "made by its own class";
            EXPECT_GE(size, static_cast<int>(sizeof(QFLObject)));
        }
        delete made;
    }
}

}  // namespace registriestest_cpp
}  // namespace
