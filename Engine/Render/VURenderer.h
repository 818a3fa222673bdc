// VURenderer: meshes drawn on vector unit 1. The main processor writes each mesh's constants, the
// list of microcode routines its feature flags call for, and references to its vertex buffers and
// strips into DMA chains for the VIF1 channel; the microcode transforms, lights, clips and fogs
// the vertices and sends the primitives to the GS itself.
//
// Two chain sets alternate by frame: each holds a command ring (the only one given to the DMA
// controller), an instance ring and a data ring reached from the command ring by call tags.
#pragma once

#include <cstdint>

#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/LoopedDMAChain.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VU1Microcode.h"
#include "Engine/Render/VUMeshTypes.h"
#include "Shared/Dynarray.h"

class Object;
class Texture;
class InstanceRenderData;
class LandSplatChunk;
using LayerVertexHeight = uint16_t;

enum EVURendererType : int { eVURendererMesh = 0, eVURendererInstanced = 1 };
enum ETextureMatrixStage : int { eTextureStageBase = 0, eTextureStageSecondUV = 1, eTextureStageStrip = 2 };

// Feature flags of a mesh.
enum : uint32_t {
    kVUClip = 0x1,
    kVUEnviroMap = 0x2,
    kVUChromeMap = 0x4,
    kVUKeepVertexAlpha = 0x8,
    kVUVertexLighting = 0x10,
    kVUDirectionalLights = 0x20,
    kVUPointLights = 0x40,
    kVUSpotLights = 0x80,
    kVUGeneratedUVs = 0x100,
    kVUUniformColour = 0x200,
    kVUWaterSpecular = 0x400,
    kVUTextureMatrix = 0x800,
    kVUStage2TextureMatrix = 0x1000,
    kVUHeightField = 0x2000,
    kVUPrecomputedColours = 0x4000,
};

// Mesh state word bits.
enum : uint32_t {
    kVUStateGeneratedUVs = 0x1,
    kVUStateFlatHeightField = 0x2,
    kVUStateUniformLighting = 0x4,
    kVUStateBBoxCull = 0x8,
    kVUStateAlphaFade = 0x10,
};

using VUCommandChain = LoopedDMAChain<1, 8192>;
using VUDataChain = LoopedDMAChain<1, 29696>;

class VUDMAChain {
public:
    VUDMAChain();
    ~VUDMAChain();
    VUDMAChain(const VUDMAChain&) = delete;
    VUDMAChain& operator=(const VUDMAChain&) = delete;

    void Reset();
    void ResetChains();
    bool AnyOverflowed() const {
        return m_pCommandChain->m_dwOverflowed || m_pInstanceChain->m_dwOverflowed ||
               m_pDataChain->m_dwOverflowed;
    }
    void SetLooped(bool on);

    uint32_t m_dwStateWord = 0;
    uint32_t m_dwMeshPacketOpen = 0;
    VUCommandChain* m_pCommandChain;
    QWData* m_pCurrentMeshTag = nullptr;
    DMASourceChainPacket* m_pInstanceFrameChain = nullptr;
    VUCommandChain* m_pInstanceChain;
    VUDataChain* m_pDataChain;
    QWData* m_pMeshDataStart = nullptr;
};

class VURenderer {
public:
    VURenderer();
    ~VURenderer();
    VURenderer(const VURenderer&) = delete;
    VURenderer& operator=(const VURenderer&) = delete;

    // Builds the chain sets on first use and loads the microcode (the heap and the chips are only
    // there once the console program runs, so the renderer calls this when it takes its device).
    void Initialize();
    bool IsInitialized() const { return m_pCurrent != nullptr; }

    // The valid texture of a material through the lookup's tables, or null; the lookup keeps the
    // first UV-animation waveform it meets.
    static Texture* LookUpTexture(MaterialLookup* lookup, int material);
    // Whether a texture's format has translucent texels, so its polygons must blend.
    static bool TranslucentTexels(const Texture* t);

    // ---- frame level ----------------------------------------------------------------------------
    // Whether the frame's command chain holds anything yet, and whether a mesh is being built
    // (between InitRenderer and RenderMesh).
    bool HasPendingDraws() const;
    bool IsMeshOpen() const { return m_pCurrent->m_pMeshDataStart != nullptr; }
    // The frame's command chain is sent in pieces, each ended by an end tag. CutCommandChain
    // ends the piece built so far (no mesh may be open) and answers where the next one starts,
    // 0 when the chain cannot be sent (overflowed or looped). CloseCommandChain ends the last
    // piece the same way and answers whether the pieces can be sent; SendCommandsFrom sends the
    // piece starting there, after the transfer before.
    uint32_t CutCommandChain();
    bool CloseCommandChain();
    uint32_t CommandChainBase() const { return m_pCurrent->m_pCommandChain->m_dwBase; }
    void SendCommandsFrom(uint32_t address);
    // Empties the chains the frame is being built in (once their pieces are sent).
    void EmptyCurrentChains();
    // Ends the frame: the chain sets change places and the next frame's is emptied.
    void ResetRenderChains();
    void ClearRenderChains();
    void SetLooped(bool on);
    bool AnyChainOverflowed() const { return m_pCurrent->AnyOverflowed(); }
    void SetMeshRenderIndex(unsigned short index) { m_wMeshRenderIndex = index; }
    unsigned short GetMeshRenderIndex() const { return m_wMeshRenderIndex; }
    // Hardware-unlocks and empties what is left in the locked-texture list.
    void UnlockLockedTextures();

    // ---- mesh level -----------------------------------------------------------------------------
    void InitRenderer(const SimpleFrame& view, Object* object, LandSplatChunk* chunk, EVURendererType type);
    void SetMaterials(VBMesh* mesh, const MaterialLookup* lookup, bool translucent, RenderState& state);
    void LockTextures();
    void SetFogScreen(const FogParam* fog);
    void SetScreenFogRenderTarget(const FogParam* fog, int width, int height);
    void SetLighting(EModelLighting mode, const PackedColor* colours, const ActiveLightList* lights,
                     const Normal* normals, float alpha);
    void DoNULLLodAlpha(float distance, const VECTOR3D& centre, float alpha);
    void EnableEnviroMapping(const VECTOR3D& vector, float a, float b);
    void EnableChromeMapping(const TextureMatrix& m);
    void EnableWaterSpecular(const VECTOR3D& first, const VECTOR3D& second, PackedColor colour, float g1,
                             float g2, float g3, int n);
    void SetTextureMatrix(const TextureMatrix& m, ETextureMatrixStage stage, int, int);
    void SetCurrentTexture(Texture* t);
    void UploadVBMesh(VBMesh* mesh, const VECTOR3D* positions, unsigned int skipMask);
    void UploadVBs(PolygonRenderGroup& group);
    void UploadRenderGroup(PolygonRenderGroup& group);
    void UploadUVs(PolygonRenderGroup& group, int block);
    void UploadAlphaValues(const unsigned char* alpha, int offset, int count);
    void SetDetailDropOff(float distance, int offset, int count);
    void UploadHeightField(VBMesh* mesh, const LayerVertexHeight* heights, const PackedColor* colours,
                           const VECTOR3D& origin, int width, int height, float spacing);
    void UploadFloatNormals(VBMesh* mesh, const VECTOR3D* normals);
    void ReuploadMesh(bool withBuffers);
    void EndCurrentMesh(bool);
    void RenderMesh();

    // ---- instanced meshes -----------------------------------------------------------------------
    void SetInstanceLighting(EModelLighting mode, const PackedColor* colours, const ActiveLightList* lights,
                             const Normal* normals, float alpha);
    void DoBBoxCull(const BoundingBox& box);
    void AddRenderFrames(const InstanceRenderData* data);
    DMASourceChainPacket* BuildFrameChain(const InstanceRenderData* data);
    static void SetInstanceFrame(DMASourceChainPacket* out, const SimpleFrame& frame);
    void UploadStripMeshes(VBMesh* mesh);

    // The UV-animation waveform the lookup will hold once SetMaterials has run over the mesh: the
    // object drawer needs it before then.
    Waveform* FindUVAnimWaveform(VBMesh* mesh, const MaterialLookup* lookup);

    // ---- state the drawers and tests read -------------------------------------------------------
    uint32_t& FeatureFlags() { return m_dwFeatureFlags; }
    uint32_t PassFlags() const { return m_dwPassFlags; }
    uint32_t StateWord() const { return m_pCurrent->m_dwStateWord; }
    int NextFreeConstant() const { return m_iNextFreeConstant; }
    const uint8_t* LightParams() const { return m_abLightParams; }
    VUDMAChain& CurrentSet() { return *m_pCurrent; }
    VUDMAChain& OtherSet() { return *m_pOther; }
    DynamicArrayND<Texture*, 32>& LockedTextures() { return m_daLockedTextures; }
    const TextureMatrix& LastTextureMatrix() const { return m_LastTextureMatrix; }
    EModelLighting LightingMode() const { return m_eLightingMode; }

    // Internal steps, public for the drawers of other subsystems.
    void OpenMeshPacket();
    void PatchStateWord(uint32_t bits);
    void BuildDispatchBuffer();

private:
    void InitDispatchBuffer();
    void AddVertFunctionCall(uint32_t routine, uint32_t p1, uint32_t p2, uint32_t p3);
    void AddStripFunctionCall(uint32_t routine, uint32_t p1, uint32_t p2, uint32_t p3);
    QWData* Command(int n);
    QWData* Data(int n);
    QWData* Instance(int n);
    void WriteScreenFog(const FogParam* fog, float cx, float cy, float rx, float ry);
    void WriteInstanceLights(QWData* header, const ActiveLightList& lights, uint32_t ambient,
                             uint32_t format);
    void ReportMissingLighting();

    uint8_t m_abLightParams[8];
    uint8_t m_abLastLightParams[8];
    uint32_t m_dwFeatureFlags;
    uint32_t m_dwLastFeatureFlags;
    uint32_t m_dwPassFlags;
    EVURendererType m_eType;
    QWData* m_pVertRoutineCursor;
    QWData* m_pStripRoutineCursor;
    VUDMAChain* m_pCurrent;
    VUDMAChain* m_pOther;
    VBMesh* m_pMesh;
    const VECTOR3D* m_pPositions;
    EModelLighting m_eLightingMode;
    const PackedColor* m_pColours;
    const Normal* m_pNormals;
    int m_iNextFreeConstant;
    int m_iWaterSpecularBlock;
    int m_iEnviroBlock;
    DynamicArrayND<Texture*, 32> m_daLockedTextures;
    MaterialLookup* m_pMaterials;
    TextureMatrix m_LastTextureMatrix;
    unsigned short m_wMeshRenderIndex;
    // Whether the mesh being built has sent a texture; without one its primitives go untextured.
    bool m_bMeshTextured;
    [[maybe_unused]] Object* m_pErrorObject;
};

extern VURenderer g_vurVURenderer;

// The pass flags.
enum : uint32_t {
    kVUPassNormalsSent = 0x1,
    kVUPassStripsStarted = 0x2,
};
