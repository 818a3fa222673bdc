// The designer parameters of object definitions: each definition lists typed parameters in named
// blocks, and code reads a parameter by its running index over the definition's blocks. Only the
// order, the type and the list bit matter to the program; names, defaults, choice lists and
// restrictions are for the tools and the designers.
#pragma once

#include "Shared/TalvoDlls.h"

// Parameter types: the low 8 bits of a parameter's type word.
enum EParamType : unsigned int {
    ePARAM_INTEGER = 1,
    ePARAM_FLOAT = 2,
    ePARAM_TEMPLATE = 3,
    ePARAM_MODEL = 4,
    ePARAM_SOUND = 5,
    ePARAM_CHOICE = 7,
    ePARAM_CHANNEL = 8,
    ePARAM_ANIMATION = 9,
    ePARAM_STRING = 10,
    ePARAM_SEQUENCE = 11,
    ePARAM_LAYER = 12,
    ePARAM_TEXTURE = 14,
    ePARAM_COLOR = 15,
    ePARAM_MOVIE = 16,
    ePARAM_MESSAGE = 17,
    ePARAM_WAVEFORM = 18,
    ePARAM_INSTANCE = 19,
};

// Bits of a type word above its base type.
constexpr unsigned int ePARAM_TYPE_MASK = 0xFF;
constexpr unsigned int ePARAM_SOUND_SLOT = 0x100;
constexpr unsigned int ePARAM_LIST = 0x1000;
constexpr unsigned int ePARAM_CLASS_RESTRICTED = 0x2000;  // extra = class id
constexpr unsigned int ePARAM_TYPE_RESTRICTED = 0x4000;   // extra = object type

// Bits of a definition's flags that the engine reads.
constexpr unsigned int eDEF_NO_RUN_STATE = 1u << 1;
constexpr unsigned int eDEF_NO_DETECT_STATE = 1u << 2;
constexpr unsigned int eDEF_RUN_ALWAYS = 1u << 4;
constexpr unsigned int eDEF_DETECT_ALWAYS = 1u << 5;
constexpr unsigned int eDEF_NOSPAWN = 1u << 10;

struct ObjParam {
    const char* pszDisplayName;
    const char* pszKey;
    unsigned int uiType;
    unsigned int uiDefault;      // integer, float bits or 0x00RRGGBB colour; 0 for references
    const char* pszDefaultText;  // "" for references and lists of references, else null
    unsigned int uiExtra;        // restricting class id or object type, else 0
    const char* pszChoices;      // a choice's comma-separated list, else null

    unsigned int BaseType() const { return uiType & ePARAM_TYPE_MASK; }
    bool IsList() const { return (uiType & ePARAM_LIST) != 0; }
};

struct ObjParamBlock {
    const char* pszName;
    int iNumParams;
    const ObjParam* pParams;
};

// The description of the parameter at a running index over the definition's blocks; null outside.
inline const ObjParam* GetObjParam(const ObjectDefinition* def, int index) {
    if (!def || index < 0) return nullptr;
    for (int b = 0; b < def->iNumBlocks; ++b) {
        const ObjParamBlock* block = def->ppBlocks[b];
        if (index < block->iNumParams) return &block->pParams[index];
        index -= block->iNumParams;
    }
    return nullptr;
}
