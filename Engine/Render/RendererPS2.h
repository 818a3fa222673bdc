// RendererPS2: the console renderer, the one implementation of RendererBase. It keeps a 64-bit
// image of every GS register it programs and sends registers, primitives, sprites and image
// transfers as GIF packets in a DMA chain on channel 2.
//
// GS local memory: frame buffers at pages 0 and 140, the depth buffer at page 280 (all 640 x 448,
// 32-bit), the texture cache from byte 0x348000 to the end of the 4 MB. Drawing coordinates put
// screen pixel (0, 0) at (1728, 1824), so the screen's centre is at (2048, 2048).
#pragma once

#include "Engine/Render/GSHandlerZBuffer.h"
#include "Engine/Render/LoopedDMAChain.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/TextureCache_PS2.h"

enum ePS2RenderContext : int { ePS2Context1 = 0, ePS2Context2 = 1 };
enum ePS2Shading : int { ePS2Flat = 0, ePS2Gouraud = 1 };
enum ePS2Primitive : int {
    ePS2PrimPoint = 0,
    ePS2PrimLine = 1,
    ePS2PrimLineStrip = 2,
    ePS2PrimTriangle = 3,
    ePS2PrimTriangleStrip = 4,
    ePS2PrimTriangleFan = 5,
    ePS2PrimSprite = 6,
};

using GIFTag = QWData;
using GifChain = LoopedDMAChain<2, 24576>;

class RendererPS2 : public RendererBase {
public:
    static constexpr uint32_t kTextureAreaStart = 0x348000;
    static constexpr uint32_t kTextureAreaSize = 0xB8000;
    static constexpr uint32_t kFrameBufferPages[2] = {0, 140};
    static constexpr int kLoopedCountdownFrames = 30;

    RendererPS2();
    ~RendererPS2() override;

    // ---- RendererBase slots -------------------------------------------------------------------
    void InitializeHardwareSpecific() override {}
    int Initialize() override { return 1; }
    int FindHardwareDevice() override {
        m_bDeviceFound = true;
        return 1;
    }
    bool InitDevice(Display* display) override;
    int Platform_RenderBegin() override;
    int Platform_RenderEnd() override;
    int ClearBuffer(RECT rect, bool clearColour, PackedColor* colour) override;
    void SetWireFrame(bool on) override { m_bWireFrame = on; }
    void RSHW_SetTextureMatrix(const TextureMatrix*, int) override {}
    void RSHW_SetFogColor(PackedColor colour) override;
    void RSHW_SetAlphaRef(unsigned int ref, eAlphaTest test, eDstAlphaTest dstTest) override;
    void RSHW_SetBlendMode(EBlendMode mode) override;
    void RSHW_SetFogValue(float value) override;
    void RSHW_SetTextureFilter(ETextureFilter filter) override { m_eTextureFilter = filter; }
    ETextureFilter TextureFilter() const { return m_eTextureFilter; }
    void RSHW_SetAlphaBlend(bool on) override;
    void RSHW_SetAlphaFromStage1(bool, bool) override {}
    void RSHW_SetAntiAliasing(bool on) override;
    void RSHW_SetBackFacing(bool) override {}
    void RSHW_SetBumpMapping(bool on) override { m_iNumTextureStages = on ? 2 : 1; }
    void RSHW_SetClipping(bool) override {}
    void RSHW_SetDithering(bool on) override;
    void RSHW_SetEnvMapping(bool on) override { m_iNumTextureStages = on ? 2 : 1; }
    void RSHW_SetFog(bool on) override;
    void RSHW_SetFrameBufferMask(bool on) override;
    void RSHW_EnableAlphaFromTexture(bool on) override;
    void RSHW_SetTexureEnable(bool on) override;
    void RSHW_SetTextureWrap(bool on) override;
    void RSHW_SetSpecular(bool) override {}
    void RSHW_SetStencilWrite(bool on) override;
    void RSHW_SetZBias(int) override {}
    void RSHW_SetZCheck(bool on) override;
    void RSHW_SetZWrite(bool on) override;
    void SetFogParams(const FogParam* params) override { m_pFogParams = params; }
    void SendPacket(bool terminate, bool wait = true) override;
    int UploadTexture(Texture* t) override;
    int ReadBackTexture(Texture* t) override { return DownloadTexture(t); }
    void EmptyTextureMemory() override { ClearTextureCache(); }
    void MakeTextureNewest(int cacheId) override { m_TextureCache.MakeEntryNewest(cacheId); }

    unsigned int GetMemoryUsage() const { return 0x120000; }

    // ---- frame buffers, contexts, display ------------------------------------------------------
    void SetupFrameBuffers();
    void SetRenderBuffer(int n);
    void SetDisplayBuffer(int n);
    void SetContext(ePS2RenderContext c);
    void SwapContexts();
    void SetShading(ePS2Shading s);
    void SetScissoringAndOffset(ePS2RenderContext c, int width, int height, int border);
    int ShiftScreenX(int x);
    int ShiftScreenY(int y);
    void SetGreyScale(bool on);
    void DisableFeedbackWrite();
    void SetDitheringMatrix(const int* m);
    void SetTexFlushRegister();
    uint64_t* GetPrimitiveRegister() { return &m_PRIM; }
    void SetRenderIndex(unsigned short index) override { m_wRenderIndex = index; }
    unsigned short GetRenderIndex() const { return m_wRenderIndex; }
    void ResetTextureUploadCount() { m_iTextureUploads = 0; }
    int GetNumTextureUploads() const { return m_iTextureUploads; }
    void HackRestoreRenderstate();

    // ---- packets -------------------------------------------------------------------------------
    QWData* Reserve(int quadwords) {
        KeepDrawOrder();
        return m_pCurrentChain->Reserve(quadwords);
    }
    void SetRegister(int reg, uint64_t value);
    void StartBatchSetRegister(int n);
    void BatchSetRegister(int reg, uint64_t value);
    void EnableLoopedMode(bool on) { m_pCurrentChain->m_dwLooped = on ? 1 : 0; }
    void StartFrame();
    void SendCurrentFrame();
    void ClearRenderChains();
    void UseZBufferChain();
    void SendZBufferChain();
    void StopUsingZBufferChain();

    // ---- primitives, sprites and textures ------------------------------------------------------
    void DrawPrimitive(ePS2Primitive p, const Vertex_DST1* v, int n);
    static void FillQW_RGBA(QWData* out, const Vertex_DST1* v);
    static void FillQW_STQ(QWData& out, const Vertex_DST1& v);
    static void FillQW_XYZ(QWData* out, const Vertex_DST1* v);
    void SpriteSequence_Start();
    void DrawSprite(const Vertex_DST1* corners) override { DrawPrimitive(ePS2PrimSprite, corners, 2); }
    void SpriteRun_Start() override { SpriteSequence_Start(); }
    void SpriteRun_Add(const Vertex_DST1* corners) override;
    void SpriteSequence_Extend(const Vertex_DST1* corners, const QWData* q);
    void SpriteSequence_Extend(const QWData* q, QWData*& xyz1, QWData*& xyz2);
    int SetCurrentTexture(Texture* t);
    int SetTextureRegisters(Texture* t, GIFTag* out);
    int DownloadGSMemory(unsigned int* dst, short blockPointer, short bufferWidth, short bitsPerPixel, int x,
                         int y, int width, int height);
    int DownloadTexture(Texture* t);
    static uint32_t GetBufferType(int bitsPerPixel);
    int ReleaseTexture(Texture* t);
    // Empties texture memory. Inside a frame the chains are cut there: the meshes waiting in the
    // vector-unit chain still read the textures the next uploads overwrite.
    void ClearTextureCache();
    // Sends what the frame's chains hold so far (their pieces in turn) and goes on building the
    // frame in emptied chains, once the frame before is on display. Nothing happens in looped
    // mode (the chains are kicked as they fill), outside a frame, inside a mesh, or when a chain
    // overflowed. Answers whether it sent.
    bool SendPendingDraws();
    // The same, whether or not meshes are waiting (or the vector-unit renderer is there at all):
    // GIF-path drawing of the frame goes too.
    bool SendDrawnSoFar();
    // A mesh has been added to the vector-unit chain: GIF-path drawing after it must reach the
    // screen after it too.
    void NoteMeshDrawn() { m_bMeshesSinceCut = true; }
    // Where the frame's chains are cut so far (each cut starts a piece of both chains).
    int NumChainCuts() const { return m_iNumCuts; }
    void ResetTextureCache() { m_TextureCache.ResetCache(); }
    uint32_t AllocateVideoMemory(unsigned int size, unsigned int alignment) {
        return m_TextureCache.AllocateMemoryInternal(size, alignment, -1);
    }
    void FreeVideoMemory(uint32_t address) { m_TextureCache.FreeMemory(address); }
    TextureCacheManager& GetTextureCache() { return m_TextureCache; }

    // ---- render targets, depth read-back and frame-buffer blits --------------------------------
    int InitWriteBuffer(unsigned int block, unsigned int size, unsigned int psm);
    int InitRenderTarget(Texture* t, int border) override;
    int RestoreFromRenderTarget() override;
    int ClearRenderTargetMemory(Texture* t);
    // rows: one pointer per macroblock row of 16 x 16 RGBA pixels (1,024 bytes a block).
    int BlitMovie(uint32_t* const* rows, unsigned int x, unsigned int y, unsigned int widthInBlocks,
                  unsigned int heightInBlocks);
    int CopyDisplayBuffer();
    int BlurTexture(Texture* t, unsigned int alpha);
    int BlitLocalToFrameBuffer(unsigned int block, int width, int height, unsigned int psm);
    GSHandlerZBuffer& GetZBufferHandler() { return m_ZBufferHandler; }
    uint64_t SavedFrameImage() const { return m_SavedFRAME; }

    // ---- state the tests read ------------------------------------------------------------------
    GifChain& CurrentChain() { return *m_pCurrentChain; }
    GifChain& OtherChain() { return *m_pOtherChain; }
    bool IsFrameOpen() const { return m_bFrameOpen; }
    int LoopedCountdown() const { return m_iLoopedCountdown; }
    int CurrentContext() const { return m_iContext; }
    // Images by GS register number (the context registers of the current context's pair).
    uint64_t Image(int reg) const;
    uint64_t DisplayImage(uint32_t privilegedRegister) const;
    uint64_t FrameBufferValue(int n) const { return m_FRAMEBuffer[n]; }

private:
    uint64_t& Ctx(uint64_t (&pair)[2]) { return pair[m_iContext]; }
    void SendContextRegister(int reg1, uint64_t (&pair)[2]) { SetRegister(reg1 + m_iContext, Ctx(pair)); }
    // The draw target of the current context (FRAME, XYOFFSET, SCISSOR) in one batch.
    void SendTargetRegisters();
    void ResetCurrentChain();
    // In frame mode the GIF chain and the vector-unit chain are built side by side and sent at
    // the end. Where GIF-path drawing follows meshes, both chains are cut there, and the pieces
    // are sent in turn (GIF, meshes, GIF, ...) so the screen shows the order things were drawn.
    void KeepDrawOrder() {
        if (m_bMeshesSinceCut) CutChains();
        // A chain close to overflowing sends what it holds rather than lose the frame.
        if (m_pCurrentChain->m_dwCursor >= m_pCurrentChain->HighWater()) SendDrawnSoFar();
    }
    void CutChains();
    // Ends both chains and sends their pieces in turn; false when the GIF chain overflowed.
    bool SendChainPieces();
    void ForgetCuts() {
        m_iNumCuts = 0;
        m_bMeshesSinceCut = false;
    }

    bool m_bFrameOpen;
    bool m_bDeviceFound;
    TextureCacheManager m_TextureCache;
    int m_iTextureUploads;
    ETextureFilter m_eTextureFilter;
    GifChain* m_pCurrentChain;
    GifChain* m_pOtherChain;
    GifChain* m_pReadBackChain;
    QWData* m_pBatchCursor;
    int m_iBatchRemaining;
    uint32_t m_dwFlags;  // bit 0 alpha from texture, bit 1 greyscale display
    int m_iContext;
    uint64_t m_SavedFRAME;
    uint64_t m_ALPHA[2], m_FBA[2], m_CLAMP[2], m_TEST[2], m_SCISSOR[2], m_XYOFFSET[2], m_FRAME[2], m_ZBUF[2];
    uint64_t m_FOGCOL;
    uint64_t m_PRIM;
    uint64_t m_PRMODECONT;
    uint64_t m_FRAMEBuffer[2];
    uint64_t m_PMODE, m_SMODE2, m_DISPFB1, m_DISPLAY1, m_DISPFB2, m_DISPLAY2, m_EXTBUF, m_EXTDATA, m_EXTWRITE;
    QWData* m_pSpriteTag;
    unsigned short m_wRenderIndex;
    int m_iLoopedCountdown;
    int m_iPreviousLoopedFlag;
    GSHandlerZBuffer m_ZBufferHandler;
    // Where each piece after the first starts, in the GIF chain and the vector-unit command chain.
    struct ChainCut {
        uint32_t gif;
        uint32_t vu;
    };
    static constexpr int kMaxCuts = 256;
    ChainCut m_aCuts[kMaxCuts];
    int m_iNumCuts;
    bool m_bMeshesSinceCut;
    bool m_bZBufferChainInUse;
    bool m_bSendingSoFar = false;
};
