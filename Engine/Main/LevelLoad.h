// Level loading: the level file is a resource container whose version (1026), header (0), scene
// graph (38), landscape layers (1), object instances (32) and visibility graph (39) are read here
// or by their owners. TalvoEngineInterface::LoadLevel drives the load and reaches most areas, so
// it lies beside start-up; one object-instance record is read in World/LevelInstances.h.
#pragma once

constexpr unsigned short kLevelVersionResource = 0x402;
constexpr unsigned short kLevelHeaderResource = 0;
constexpr unsigned int kLevelVersion = 287;
constexpr int kLevelNameSize = 128;
constexpr int kLevelDatabasePathSize = 256;

// The version read from the current level (256 before the read).
extern unsigned int g_dwLevelVersion;
