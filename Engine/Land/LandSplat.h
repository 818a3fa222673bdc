// Texture splats: each splat hint of a layer becomes a LandSplatChunk, the rectangle's vertices
// once (stored heights, compressed normals, lighting colours) and its passes: the base pass
// (the layer's base texture over the whole layer) and one alpha-blended pass per splat texture.
// The strip builder turns each pass's triangles into the one-byte strips the vector unit reads,
// never crossing a 64-byte block. All chunks are held to the splat cache's budget.
#pragma once

#include <cstdint>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"
#include "Engine/Model/VBMesh.h"
#include "Engine/Texture/LandMaterialLookup.h"
#include "Engine/Texture/TextureMatrix.h"
#include "Shared/Dynarray.h"

class Texture;
class Layer;
struct CompressedNormal;
class MaterialTable;
class Waveform;

// One pass of a chunk.
struct LandSplat {
    TextureMatrix m_TextureMatrix;
    int32_t m_iTextureIndex;
    int32_t m_iMaterialIndex;
    int32_t m_iFirstVert;
    int32_t m_nVerts;
    DynamicArrayND<uint8_t, 16> m_daAlpha;
    PolygonRenderGroup* m_pBuildGroup;
    int32_t m_iStripLength;

    void RenderGroupBuild_Start(PolygonRenderGroup& group, ChunkArrayAllocator<1024>& alloc);
    void RenderGroupBuild_AddTri(int a, int b, int c);
    void RenderGroupBuild_Finish(ChunkArrayAllocator<1024>& alloc);
    int CalculateMemoryUsage() const;

    static DynamicArrayND<uint8_t, 0> s_daPS2StripIndices;
};

extern int g_iStripper_TotTris;
extern int g_iStripper_TotIndices;

class LandSplatChunk : public VBMesh {
public:
    static constexpr int kMaxPasses = 11;

    LandSplatChunk();
    ~LandSplatChunk();
    LandSplatChunk(const LandSplatChunk&) = delete;
    LandSplatChunk& operator=(const LandSplatChunk&) = delete;

    void AllocateVBMesh(int nVerts, int nSplats, bool bColors);
    LandSplat* AddSplat(int textureIndex);
    LandSplat* GetSplat(int textureIndex);
    void RemoveSplat(int textureIndex);
    void CalculateMemoryUsage();
    int GetMemoryUse() const { return m_iMemoryUse; }
    int NumPasses() const { return m_daSplats.Count(); }
    LandSplat& Pass(int i) { return m_daSplats[i]; }

    // The splat cache size in bytes and the bytes all live chunks use.
    static int sm_iMaxSplatMemoryUse;
    static int s_totalSplatMemoryUse;

    int32_t m_iMemoryUse;
    AlignedBoundingBox m_abbBounds;
    RECT m_rcElems;
    DynamicArray<LandSplat, 0> m_daSplats;
    uint16_t* m_pHeights;
    CompressedNormal* m_pVertNormals;
    PackedColor* m_pColors;
    int32_t m_nVerts;
};

struct LayerSplatArray {
    int32_t m_nChunks = 0;
    DynamicArrayND<LandSplatChunk*, 4> m_daChunks;
};

extern LandMaterialLookup g_SplatMaterialLookup;
extern LandMaterialLookup g_mlMaterials;

// The alpha bytes of coverage counts 0 to 4.
extern const uint8_t kSplatAlpha[5];
