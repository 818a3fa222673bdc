// The game library's published tables: 387 object definitions (class ids 0x10001 on) with their
// typed parameters in 477 named blocks, 54 messages, 19 object types and 192 landscape vertex
// types. They are generated from the tables in Source/; the four headers the registration
// functions hand out are filled at static construction.
#pragma once

#include "Shared/ObjParams.h"
#include "Shared/TalvoDlls.h"

extern const ObjParam g_aObjParams[2097];
extern const ObjParamBlock g_aObjParamBlocks[477];
extern const ObjParamBlock* const g_aParamBlockLists[989];
extern const ObjectDefinition g_aObjectDefinitions[387];
// The definition of a class id; null for an id the library does not define.
const ObjectDefinition* FindObjectDefinition(unsigned int classId);
extern const MessageDefinition g_aMessageDefinitions[54];
extern const ObjectTypeDefinition g_aObjectTypes[19];
extern const LandTypeDefinition g_aVertexTypes[192];

extern ObjectDefinitionInterface g_ObjectDefinitionInterface;
extern MessageDefinitionInterface g_MessageDefinitionInterface;
extern ObjTypeInterface g_ObjTypeInterface;
extern LandTypeInterface g_LandTypeInterface;
