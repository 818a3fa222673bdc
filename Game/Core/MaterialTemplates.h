// The material template of a texture: the one its class template names, else the level's default
// material properties; and the drawing property a water material or a landscape texture set
// gives its textures.
#pragma once

#include "Shared/DataTypes.h"

class ObjectTemplate;
class Texture;

ObjectTemplate* GetClassTemplateFromTexture(DataUnitID texture);

// Gives a loaded texture the property of its material (water waves, splat settings); textures of
// one material share one record. Other materials give none.
void AttachTextureProperty(Texture* texture);
