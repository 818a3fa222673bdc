// The records the vector-unit mesh renderer reads from models, materials and lighting. Meshes and
// normals are the model code's (Engine/Model); the rest are the least forms the renderer needs
// until the material and lighting code carry them.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/VBMesh.h"

class Texture;
class Waveform;

// A mesh's lighting mode (the bits the renderer reads).
enum EModelLighting : unsigned int {
    eModelLightingNone = 0,
    eModelLightingVertex = 0x2,
    eModelLightingChrome = 0x40,
    eModelLightingUniform = 0x100,
};

// The lights acting on one draw. 704 bytes: four header words, the ambient colour, the count and
// eight entries of 21 words.
struct ActiveLightEntry {
    VECTOR3D vWorldPosition;
    int iType;                // 1 directional, 2 and 3 point, 4 and 5 spot
    VECTOR3D vVector;         // direction of a directional light, else the position (mesh space)
    VECTOR3D vSpotDirection;  // spot lights
    float afColor[3];         // 0-1
    float fA;                 // point radius
    float fB, fC, fD;         // spot-cone values c1, c2, c3
    VECTOR3D vHalfVector;
    int iSpecular;
};
static_assert(sizeof(ActiveLightEntry) == 84, "a light entry is 21 words");

struct ActiveLightList {
    static constexpr int kMaxLights = 8;
    int iSpecular;  // also a second count
    VECTOR3D vEye;
    float afAmbient[3];
    int iCount;
    ActiveLightEntry aLights[kMaxLights];

    void Shrink() {
        iSpecular = 0;
        iCount = 0;
    }
};
static_assert(sizeof(ActiveLightList) == 704, "a light list is 704 bytes");

// The mesh records are the model code's.
using VertexBufferEntry = VUVertexBuffer;

// Answers the texture of a material index; its first virtual operation.
class MaterialTextureSource {
public:
    virtual Texture* GetMaterialTexture(int material) = 0;

protected:
    ~MaterialTextureSource() = default;
};

struct MaterialLookup {
    Texture** ppTextures = nullptr;  // per material, filled on demand
    MaterialTextureSource* pSource = nullptr;
    Waveform* pUVAnimWaveform = nullptr;  // held; given back when replaced
    Texture** ppOverrides = nullptr;      // per material; a non-null entry wins

    // The texture of material m as the tables say now: override, table, then the source.
    Texture* Resolve(int m) {
        if (m < 0) return nullptr;
        if (ppOverrides && ppOverrides[m]) return ppOverrides[m];
        if (!ppTextures) return pSource ? pSource->GetMaterialTexture(m) : nullptr;
        if (!ppTextures[m] && pSource) ppTextures[m] = pSource->GetMaterialTexture(m);
        return ppTextures[m];
    }
};
