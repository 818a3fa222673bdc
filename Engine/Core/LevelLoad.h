// Level loading: the level file is a resource container whose version (1026), header (0), scene
// graph (38), landscape layers (1), object instances (32) and visibility graph (39) are read here
// or by their owners. TalvoEngineInterface::LoadLevel drives the load; ReadObjectData reads one
// object-instance record of resource 32.
#pragma once

class DataResource;
class Object;

constexpr unsigned short kLevelVersionResource = 0x402;
constexpr unsigned short kLevelHeaderResource = 0;
constexpr unsigned int kLevelVersion = 287;
constexpr int kLevelNameSize = 128;
constexpr int kLevelDatabasePathSize = 256;

// The version read from the current level (256 before the read).
extern unsigned int g_dwLevelVersion;

// Reads one object-data record into the object (with none, into a scratch object that is thrown
// away). True when the instance is to be made: neither its never-created bit nor the bit of the
// current difficulty level is set. A record that does not fit the stream, or whose parameter
// overrides do not fit the object's definition, sets *error to -9 (when given) and returns false.
bool ReadObjectData(DataResource& stream, Object* object, int count, int* error = nullptr);
