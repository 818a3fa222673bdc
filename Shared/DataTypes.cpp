#include "Shared/DataTypes.h"

const DataTypeInfo g_DataTypeInfo[kNumDataTypes] = {
    {"Group", ".gdu", 0x100},     {"Template", ".odu", 0x10A}, {"Model", ".mdu", 0x11D},
    {"Texture", ".tdu", 0x20C},   {"Animation", ".adu", 0x10A}, {"Sound", ".sdu", 0x113},
    {"Sequence", ".qdu", 0x108},  {"String", ".xdu", 0x101},   {"Video", ".vdu", 0x102},
    {"Lighting", ".ldu", 0x100},  {"Waveform", ".wdu", 0x100},
};
