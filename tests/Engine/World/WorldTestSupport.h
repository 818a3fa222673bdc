// Small object definitions for the world tests, entered as the template database's definitions
// while a test lives.
#pragma once

#include "Engine/World/TemplateDataBase.h"
#include "Shared/ObjParams.h"

namespace worldtest {

// "Door" (0x10001): integer, template, colour, list of templates, message, list of integers.
// "Empty" (0x10002): no parameters. "Split" (0x10003): blocks of 3 and 4 integers.
inline const ObjParam kDoorParams[] = {
    {"Speed", "Speed", ePARAM_INTEGER, 0, nullptr, 0, nullptr},
    {"Key", "Key", ePARAM_TEMPLATE, 0, "", 0, nullptr},
    {"Tint", "Tint", ePARAM_COLOR, 0, nullptr, 0, nullptr},
    {"Spawns", "Spawns", ePARAM_TEMPLATE | ePARAM_LIST, 0, "", 0, nullptr},
    {"MsgOpen", "MsgOpen", ePARAM_MESSAGE, 0, nullptr, 0, nullptr},
    {"Counts", "Counts", ePARAM_INTEGER | ePARAM_LIST, 0, nullptr, 0, nullptr},
};
inline const ObjParam kSplitParams[] = {
    {"A", "A", ePARAM_INTEGER, 0, nullptr, 0, nullptr}, {"B", "B", ePARAM_INTEGER, 0, nullptr, 0, nullptr},
    {"C", "C", ePARAM_INTEGER, 0, nullptr, 0, nullptr}, {"D", "D", ePARAM_INTEGER, 0, nullptr, 0, nullptr},
    {"E", "E", ePARAM_FLOAT, 0, nullptr, 0, nullptr},   {"F", "F", ePARAM_INTEGER, 0, nullptr, 0, nullptr},
    {"G", "G", ePARAM_INTEGER, 0, nullptr, 0, nullptr},
};
inline const ObjParamBlock kDoorBlock = {"Door", 6, kDoorParams};
inline const ObjParamBlock kSplitBlocks[] = {{"First", 3, kSplitParams}, {"Second", 4, kSplitParams + 3}};
inline const ObjParamBlock* const kDoorBlocks[] = {&kDoorBlock};
inline const ObjParamBlock* const kSplitBlockList[] = {&kSplitBlocks[0], &kSplitBlocks[1]};

constexpr unsigned int kDoor = 0x10001, kEmpty = 0x10002, kSplit = 0x10003;
inline const ObjectDefinition kDefinitions[] = {
    {kDoor, 8, 0, 0x406, "Door", 6, 1, kDoorBlocks},
    {kEmpty, 4, 0, 0x6, "Empty", 0, 0, nullptr},
    {kSplit, 4, 0, 0x30, "Split", 7, 2, kSplitBlockList},
};

inline const ObjectDefinition* Lookup(unsigned int classId) {
    for (const ObjectDefinition& d : kDefinitions)
        if (d.dwObjectID == classId) return &d;
    return nullptr;
}

struct UseTestDefinitions {
    UseTestDefinitions() { TemplateDataBase::SetDefinitionLookup(&Lookup); }
    ~UseTestDefinitions() { TemplateDataBase::SetDefinitionLookup(nullptr); }
};

// A list word: start in the low 16 bits, size in the high 16.
constexpr int ListWord(int start, int size) {
    return static_cast<int>((static_cast<unsigned>(size) << 16) | static_cast<unsigned>(start));
}

}  // namespace worldtest
