// The material template of a texture: the one its class template names, else the level's default
// material properties.
#pragma once

#include "Shared/DataTypes.h"

class ObjectTemplate;

ObjectTemplate* GetClassTemplateFromTexture(DataUnitID texture);
