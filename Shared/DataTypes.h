// Identifiers and types of data units, and the table that names each type, its data-file extension
// and the version its data files carry.
#pragma once

#include <cstdint>

// The 32-bit name of a data unit: the database in the upper 16 bits, the unit's number in the
// lower 16. A type of its own so that streams and look-ups can overload on it.
struct DataUnitID {
    uint32_t m_dwID = 0;

    constexpr DataUnitID() = default;
    constexpr DataUnitID(uint32_t id) : m_dwID(id) {}  // NOLINT: ids are written as plain numbers
    constexpr operator uint32_t() const { return m_dwID; }
};
static_assert(sizeof(DataUnitID) == 4);

using DatabaseID = uint16_t;

enum EDataType : int {
    eDataTypeNone = -1,
    eDataTypeGroup = 0,
    eDataTypeTemplate = 1,
    eDataTypeModel = 2,
    eDataTypeTexture = 3,
    eDataTypeAnimation = 4,
    eDataTypeSound = 5,
    eDataTypeSequence = 6,
    eDataTypeString = 7,
    eDataTypeVideo = 8,
    eDataTypeLighting = 9,
    eDataTypeWaveform = 10,
};

constexpr int kNumDataTypes = 11;

struct DataTypeInfo {
    const char* pszName;       // type name of a unit, and name of the type's cache
    const char* pszExtension;  // appended to a database's name to name its data file
    uint32_t dwVersion;        // the version a data file of the type must carry
};

// Header-only, so that the content tools share it without linking the console layer.
inline constexpr DataTypeInfo g_DataTypeInfo[kNumDataTypes] = {
    {"Group", ".gdu", 0x100},    {"Template", ".odu", 0x10A},  {"Model", ".mdu", 0x11D},
    {"Texture", ".tdu", 0x20C},  {"Animation", ".adu", 0x10A}, {"Sound", ".sdu", 0x113},
    {"Sequence", ".qdu", 0x108}, {"String", ".xdu", 0x101},    {"Video", ".vdu", 0x102},
    {"Lighting", ".ldu", 0x100}, {"Waveform", ".wdu", 0x100},
};

// Identifiers up to 0xFFFF belong to units made at run time (unique units).
constexpr bool IsUniqueDataUnitID(uint32_t id) { return id <= 0xFFFFu; }
constexpr DatabaseID DatabaseIDOf(uint32_t id) { return static_cast<DatabaseID>(id >> 16); }
constexpr uint16_t UnitNumberOf(uint32_t id) { return static_cast<uint16_t>(id & 0xFFFFu); }
constexpr bool IsValidDataType(int type) { return type >= 0 && type < kNumDataTypes; }
