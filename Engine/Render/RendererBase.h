// RendererBase: the abstract renderer through which everything on screen is drawn. There is one,
// made by RendererBase::Create and reached through g_pRender. It keeps the current render state
// and sends the hardware only what changes; the frame bracket RenderBegin/RenderEnd, the texture
// stage, the world-to-view frame and the clipper's interpolation choice live here, the hardware
// behind the virtual setters in the console renderer.
#pragma once

#include <cstdint>

#include "Engine/Math/RECT.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Render/RenderVertex.h"
#include "Engine/Texture/TextureMatrix.h"

class Display;
class Object;
class Texture;
struct FogParams;
using FogParam = FogParams;  // the game state's fog record

// How the clipper fills in the attributes of a vertex it makes.
enum ePolyClipInterpType : int {
    ePolyClipDST1 = 0,
    ePolyClipDST2Ex = 1,
    ePolyClipDST1Linear = 2,
};

// Capability bits.
enum : uint32_t {
    kCapsPow2Textures = 0x1,
    kCapsSquareTextures = 0x2,
    kCaps555Textures = 0x8,
    kCapsConvertPalettised = 0x10,
    kCapsAntialias = 0x40,
    kCapsBumpMap = 0x800,
    kCapsConvertFormats = 0x2000,
    kCapsPalettised8 = 0x8000,
    kCapsGuardBand = 0x10000,
    kCapsGamma = 0x40000,
    kCapsVertexShaders = 0x100000,
};

// Developer-menu switches the renderer reads.
enum : int {
    kDebugEnableTexturing = 15,
    kDebugTextureFilter = 16,
    kDebugLoopedMode = 57,
    kDebugAntiAliasing = 104,
};

class RendererBase {
public:
    RendererBase();

    // ---- virtual operations, in slot order ----------------------------------------------------
    virtual void InitializeHardwareSpecific() = 0;
    virtual ~RendererBase();
    virtual int Initialize() = 0;
    virtual int FindHardwareDevice() = 0;
    virtual bool InitDevice(Display* display) = 0;
    virtual bool FreeDevice() { return true; }
    virtual int Platform_RenderBegin() = 0;
    virtual int Platform_RenderEnd() = 0;
    virtual int ClearBuffer(RECT rect, bool clearColour, PackedColor* colour) = 0;
    virtual void SetWireFrame(bool) {}
    virtual void RSHW_SetTextureMatrix(const TextureMatrix* matrix, int stage) = 0;
    virtual void RSHW_SetFogColor(PackedColor colour) = 0;
    virtual void RSHW_SetAlphaRef(unsigned int ref, eAlphaTest test, eDstAlphaTest dstTest) = 0;
    virtual void RSHW_SetBlendMode(EBlendMode mode) = 0;
    virtual void RSHW_SetFogValue(float value) = 0;
    virtual void RSHW_SetTextureFilter(ETextureFilter filter) = 0;
    virtual void RSHW_SetAlphaBlend(bool on) = 0;
    virtual void RSHW_SetAlphaFromStage1(bool on, bool) = 0;
    virtual void RSHW_SetAntiAliasing(bool) {}
    virtual void RSHW_SetBackFacing(bool on) = 0;
    virtual void RSHW_SetBumpMapping(bool on) = 0;
    virtual void RSHW_SetClipping(bool on) = 0;
    virtual void RSHW_SetDithering(bool) {}
    virtual void RSHW_SetEnvMapping(bool on) = 0;
    virtual void RSHW_SetFog(bool on) = 0;
    virtual void RSHW_SetFrameBufferMask(bool) {}
    virtual void RSHW_EnableAlphaFromTexture(bool on) = 0;
    virtual void RSHW_SetTexureEnable(bool) {}
    virtual void RSHW_SetTextureWrap(bool on) = 0;
    virtual void RSHW_SetSpecular(bool on) = 0;
    virtual void RSHW_SetStencilWrite(bool) {}
    virtual void RSHW_SetZBias(int bias) = 0;
    virtual void RSHW_SetZCheck(bool on) = 0;
    virtual void RSHW_SetZWrite(bool on) = 0;
    virtual void UpdateProjectionMatrix() {}
    virtual void UpdateViewMatrix() { UpdateWorldViewSF(); }
    virtual void SetModelMatrix(const SimpleFrame&) {}
    virtual void SetClipFlags(unsigned int) {}
    virtual void SetFogParams(const FogParam* params) = 0;

    // ---- GS work the landscape and the textures drive themselves ------------------------------
    // Ends the GIF packet being built; terminate closes the chain.
    virtual void SendPacket(bool terminate, bool wait = true) = 0;
    // Sends the texture's image to its place in the GS texture cache; 0 on success.
    virtual int UploadTexture(Texture* texture) = 0;
    // Reads the texture's GS memory back into its pixel data; 0 on success.
    virtual int ReadBackTexture(Texture* texture) = 0;
    // Empties GS texture memory, leaving the texture stage as it is (ClearTextureCache also
    // releases the stage).
    virtual void EmptyTextureMemory() = 0;
    virtual void MakeTextureNewest(int cacheId) = 0;

    // Builds the console renderer.
    static RendererBase* Create();

    // ---- render states --------------------------------------------------------------------------
    // The frame loop's test fakes stand in for these.
    virtual void SetRenderState(const RenderState& state);
    const RenderState& GetRenderState() const { return m_CurrentState; }
    virtual bool SetDefaultRenderStates();

    // ---- the frame ------------------------------------------------------------------------------
    virtual bool RenderBegin();
    virtual bool RenderEnd();
    bool IsRendering() const { return m_bRendering; }
    int GetFrameCounter() const { return m_iFrameCounter; }

    // ---- fog, detail textures, texture matrix ---------------------------------------------------
    void HW_SetFogColor(PackedColor colour);
    PackedColor HW_GetFogColor() const { return m_FogColor; }
    void HW_SetDetailTextureDropDistance(float distance);
    void RSHW_SetDetailTextureDropoffDistance(float distance);
    float HW_GetDetailTextureDropDistance() const { return m_fDetailDropDistance; }
    float HW_GetInverseDetailTextureDropoffDistance() const { return m_fInverseDetailDropScale; }
    void HW_SetTextureMatrix(TextureMatrix* matrix, int stage);
    const TextureMatrix* GetTextureMatrix_txMat() const { return m_pTextureMatrix; }
    int GetTextureMatrix_Stage() const { return m_iTextureMatrixStage; }

    // ---- view -----------------------------------------------------------------------------------
    void UpdateWorldViewSF();
    const SimpleFrame& GetWorldViewSF() const { return m_WorldViewSF; }
    void VertTransformToView(const VECTOR3D& p, VECTOR3D* out) const;

    // ---- capabilities and flags -----------------------------------------------------------------
    bool IsValidTexture(unsigned int width, unsigned int height, unsigned int, unsigned int) const;
    uint32_t GetRenderCaps() const { return m_dwRenderCaps; }
    bool CanBumpMap() const { return (m_dwRenderCaps & kCapsBumpMap) != 0; }
    bool SupportsVertexShaders() const { return (m_dwRenderCaps & kCapsVertexShaders) != 0; }
    void UseVertexShaderRenderer(bool on);
    int NumTextureStages() const { return m_iNumTextureStages; }
    const RECT& GetGuardBandRect() const { return m_GuardBandRect; }
    const FogParam* GetFogParams() const { return m_pFogParams; }
    void SetPolyClipInterpFunc(ePolyClipInterpType type);
    ePolyClipInterpType GetPolyClipInterpFunc() const { return m_eClipInterp; }

    void SetWireFrameColor(PackedColor colour) { m_WireFrameColor = colour; }
    PackedColor GetWireFrameColor() const { return m_WireFrameColor; }
    bool IsSetWireFrame() const { return m_bWireFrame; }
    void EnableEraseBackground(bool on) { m_bEraseBackground = on; }
    bool GetEraseBackground() const { return m_bEraseBackground; }
    void SetHoldInAcrossWater(bool on) { m_bHoldInAcrossWater = on; }
    bool GetHoldInAcrossWater() const { return m_bHoldInAcrossWater; }
    void EnableAlphaHolding(bool on) { m_bAlphaHolding = on; }
    bool ShouldHoldAlphas() const { return m_bAlphaHolding; }
    void EnableAlphaSortInObject(bool on) { m_bAlphaSortInObject = on; }
    bool ShouldAlphaSortInObject() const { return m_bAlphaSortInObject; }

    // ---- texture statistics of the frame --------------------------------------------------------
    unsigned int NumTextureDownloads() const { return m_dwNumTextureDownloads; }
    unsigned int SizeOfTextureDownloads() const { return m_dwSizeOfTextureDownloads; }
    unsigned int TotalTexturesUsedInKBs() const { return m_dwTexturesUsedKB; }
    void AddTexturesUse(unsigned int bytes) { m_dwTexturesUsedKB += bytes / 1024; }
    void AddTextureDownload(unsigned int bytes) {
        ++m_dwNumTextureDownloads;
        m_dwSizeOfTextureDownloads += bytes;
    }

    // ---- texture stage and the GS texture cache -------------------------------------------------
    bool SetTexture(Texture* texture, int stage, bool sync);
    Texture* GetTexture(int stage) const { return stage == 0 ? m_apTextureStages[0] : nullptr; }
    void UnlockTextures();
    bool RemoveTextureFromAllStages(Texture* texture, bool sync);
    bool ReleaseTextureOnHardware(Texture* texture);
    bool ReleaseAllHardwareTextures();
    void ClearTextureCache();
    bool DownloadTexture(Texture* texture);
    bool AllocateTextureAndDownload(Texture* texture, bool reserveOnly);

    // ---- render targets and the packet stream ---------------------------------------------------
    // Drawing goes into a texture's place in GS memory until RestoreFromRenderTarget; a border of
    // 1 or more clears it and keeps the drawing that many texels from its edges.
    virtual int InitRenderTarget(Texture*, int) { return -1; }
    virtual int RestoreFromRenderTarget() { return -1; }
    // The mesh counter the next packets carry.
    virtual void SetRenderIndex(unsigned short) {}

    // ---- held translucent drawing ---------------------------------------------------------------
    // Translucent objects and polygons held during the scene, drawn afterwards farthest first.
    void HoldAlphaObject(Object* object);
    virtual void RenderHeldAlphaObjects(bool acrossWater);
    void HoldParticleObject(Object* object, float distance);
    // False when the polygon is not held: a count outside 3..kMaxPolygonVertices or a full set.
    bool HoldAlphaPolygon(Vertex_DST2Ex** vertices, int count, Texture* texture);
    virtual void RenderHeldAlphaPolygons(bool acrossWater);
    void HoldWarpObject(Object* object);
    virtual void RenderHeldWarpObjects();
    void FreeAlphaArrays();
    // Reset before the world and the GUI passes.
    void ResetFrameCount() { m_iFrameCount = 0; }
    int GetFrameCount() const { return m_iFrameCount; }

    // ---- polygons (at most kMaxPolygonVertices vertices) ------------------------------------
    static constexpr int kMaxPolygonVertices = 16;
    void RenderPolygonFast(const Vertex_DST1* vertices, int count);
    void RenderLine(const Vertex_DST1* vertices, int count);
    // One sprite from its two corners.
    void RenderSprite(const Vertex_DST1* corners);
    bool RenderPolygon(Vertex_DST2Ex** vertices, int count);
    bool DeluxeRenderPolygon(Vertex_DST2Ex** vertices, int count, Texture* texture);

    // ---- screen-space sprites: corners top-left then bottom-right ---------------------------
    virtual void DrawSprite(const Vertex_DST1* corners) { (void)corners; }
    // A run of sprites under the current state, each with its own corners and colour.
    virtual void SpriteRun_Start() {}
    virtual void SpriteRun_Add(const Vertex_DST1* corners) { (void)corners; }

protected:
    RenderState m_CurrentState;
    const TextureMatrix* m_pTextureMatrix;
    int m_iTextureMatrixStage;
    PackedColor m_FogColor;
    float m_fDetailDropDistance;      // stored negated
    float m_fInverseDetailDropScale;  // 255 / (-distance)
    int m_iNumTextureStages;
    Texture* m_apTextureStages[1];
    PackedColor m_WireFrameColor;
    bool m_bWireFrame;
    bool m_bHoldInAcrossWater;
    bool m_bEraseBackground;
    bool m_bAlphaHolding;
    bool m_bRendering;
    bool m_bAlphaSortInObject;
    int m_iFrameCounter;
    unsigned int m_dwSizeOfTextureDownloads;
    unsigned int m_dwNumTextureDownloads;
    unsigned int m_dwTexturesUsedKB;
    uint32_t m_dwRenderCaps;
    RECT m_GuardBandRect;
    const FogParam* m_pFogParams;
    SimpleFrame m_WorldViewSF;
    ePolyClipInterpType m_eClipInterp;
    int m_iFrameCount = 0;
};

// low below 0 becomes 0, high below low becomes low, then value is kept inside [low, high] with a
// negative value taken as high.
void AdjustZBufferRange(int& low, int& high, int& value);

// Null until the engine has made its renderer.
extern RendererBase* g_pRender;
