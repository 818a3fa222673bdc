// The published tables until the generated registries take their place: empty headers.
#include "Game/Core/QFLRegistration.h"

ObjectDefinitionInterface g_ObjectDefinitionInterface = {0, nullptr};
MessageDefinitionInterface g_MessageDefinitionInterface = {0, nullptr};
ObjTypeInterface g_ObjTypeInterface = {0, nullptr};
LandTypeInterface g_LandTypeInterface = {0, nullptr};
