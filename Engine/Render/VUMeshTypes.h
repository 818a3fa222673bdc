// The records the vector-unit mesh renderer reads from models, materials and lighting: the least
// forms it needs, to be folded into the model and lighting code when those carry them.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"

class Texture;
class Waveform;

// A vertex normal: x, y and z scaled to length 127, and a fourth byte.
struct Normal {
    signed char x, y, z, w;
};
static_assert(sizeof(Normal) == 4, "a normal is four bytes");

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

// One strip of a render group prepared for the instance routine (at most 240 vertices).
struct StripMesh {
    uint32_t dwCount;  // vertex count in the low 16 bits
    float* pUVs;       // two floats per vertex
    VECTOR3D* pPositions;
    Normal* pNormals;  // or null

    int VertexCount() const { return static_cast<int>(dwCount & 0xFFFF); }
};

struct VBReference {
    uint8_t index;     // into the mesh's vertex-buffer table
    uint8_t vuOffset;  // place of the buffer inside the 225-entry vertex areas
};
static_assert(sizeof(VBReference) == 2, "a vertex-buffer reference is two bytes");

struct VertexBufferEntry {
    uint16_t first;
    uint16_t count;
};

struct PolygonRenderGroup {
    uint16_t* pAbsoluteIndices = nullptr;
    int iMaterial = -1;
    int iNumVBRefs = 0;
    VBReference* pVBRefs = nullptr;
    int iNumStripVerts = 0;
    uint8_t* pStripIndices = nullptr;  // 0 = restart, else 1 + place in the VU vertex areas
    float* pUVs = nullptr;             // two floats per strip vertex
    StripMesh* pStripMeshes = nullptr;
    int iStripMeshCapacity = 0;
    int iNumStripMeshes = 0;
};

// Builds the strip meshes of every group the first time; installed by the model code.
class VBMesh;
using BuildStripMeshesFunc = void (*)(VBMesh* mesh, const VECTOR3D* positions, const Normal* normals);

class VBMesh {
public:
    bool bStripMeshesBuilt = false;
    VertexBufferEntry* pVertexBuffers = nullptr;
    int iNumRenderGroups = 0;
    PolygonRenderGroup* pRenderGroups = nullptr;

    void BuildStripMeshes(const VECTOR3D* positions, const Normal* normals) {
        if (bStripMeshesBuilt) return;
        if (sm_pBuildStripMeshes) sm_pBuildStripMeshes(this, positions, normals);
        bStripMeshesBuilt = true;
    }
    static inline BuildStripMeshesFunc sm_pBuildStripMeshes = nullptr;
};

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
