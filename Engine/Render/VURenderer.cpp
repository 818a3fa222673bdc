#include "Engine/Render/VURenderer.h"

#include <cmath>
#include <cstring>

#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Data/Waveform.h"
#include "Engine/Texture/Texture.h"
#include "Include/MyAssert.h"

VURenderer g_vurVURenderer;

namespace {

// Developer-menu switches read here.
constexpr int kDebugEnableFog = 9;
constexpr int kDebugFullBright = 40;
constexpr int kDebugDisableVU = 54;
constexpr int kDebugWireframe = 61;

// VIF codes.
constexpr uint32_t kNop = 0x00;
constexpr uint32_t kMskPath3 = 0x06;
constexpr uint32_t kFlushE = 0x10;
constexpr uint32_t kFlush = 0x11;
constexpr uint32_t kFlushA = 0x13;
constexpr uint32_t kMscal = 0x14;
constexpr uint32_t kMscalF = 0x15;
constexpr uint32_t kMscnt = 0x17;
constexpr uint32_t kStMask = 0x20;
constexpr uint32_t kStRow = 0x30;
constexpr uint32_t kDirectHL = 0x51;

// UNPACK formats (element count - 1 in bits 2-3, width in bits 0-1).
constexpr uint32_t kS32 = 0x60;
constexpr uint32_t kS16 = 0x61;
constexpr uint32_t kS8 = 0x62;
constexpr uint32_t kV2_32 = 0x64;
constexpr uint32_t kV3_32 = 0x68;
constexpr uint32_t kV3_8 = 0x6A;
constexpr uint32_t kV4_32 = 0x6C;
constexpr uint32_t kV4_16 = 0x6D;
constexpr uint32_t kV4_8 = 0x6E;

constexpr uint32_t kTagCnt = 0x10000000;
constexpr uint32_t kTagRef = 0x30000000;
constexpr uint32_t kTagCall = 0x50000000;
constexpr uint32_t kTagRet = 0x60000000;

// VU1 data-memory addresses (the map the microcode shares).
using vu1::kColours;
using vu1::kNormals;
using vu1::kPositions;
using vu1::kStripIndices;
using vu1::kStripUVs;

constexpr uint32_t Vif(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0) {
    return (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF);
}
constexpr uint32_t Unpack(uint32_t format, int num, int address, bool isUnsigned = false,
                          bool masked = false) {
    return Vif(format | (masked ? 0x10u : 0u), static_cast<uint32_t>(num),
               static_cast<uint32_t>(address) | (isUnsigned ? 0x4000u : 0u));
}

uint32_t F(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

QWData Q(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    return QWData{w0 | (static_cast<uint64_t>(w1) << 32), w2 | (static_cast<uint64_t>(w3) << 32)};
}
QWData QF(float a, float b, float c, float d) { return Q(F(a), F(b), F(c), F(d)); }

// Words of a run of quadwords, written one 32-bit word at a time.
class Words {
public:
    explicit Words(QWData* q) : m_p(q) {}
    Words& operator<<(uint32_t w);
    Words& operator<<(float f) { return *this << F(f); }

private:
    QWData* m_p;
    int m_i = 0;
};

void SetWord(QWData& q, int i, uint32_t w) {
    uint64_t& half = (i & 2) ? q.hi : q.lo;
    const int shift = (i & 1) * 32;
    half = (half & ~(0xFFFFFFFFull << shift)) | (static_cast<uint64_t>(w) << shift);
}

Words& Words::operator<<(uint32_t w) {
    SetWord(m_p[m_i / 4], m_i % 4, w);
    ++m_i;
    return *this;
}

uint32_t Ceil16(uint32_t bytes) { return (bytes + 15) / 16; }

uint32_t Phys(const void* p) { return DmaPhysical(p); }

// The alpha byte of a mesh alpha: floor(a * 255) / 2, 127 standing for the GS's opaque 128.
uint32_t AlphaByte(float a) {
    const int half = static_cast<int>(std::floor(a * 255.0f)) / 2;
    return static_cast<uint32_t>(half == 127 ? 128 : half) & 0xFF;
}

uint32_t WithAlpha(uint32_t packed, uint32_t alpha) { return (packed & 0x00FFFFFFu) | (alpha << 24); }

uint32_t PackedOf(float r, float g, float b) {
    PackedColor c;
    c.Set(static_cast<unsigned int>(255.0f * r), static_cast<unsigned int>(255.0f * g),
          static_cast<unsigned int>(255.0f * b), 255);
    return c.GetPacked();
}

uint32_t White() {
    PackedColor c;
    c.Set(255, 255, 255, 255);
    return c.GetPacked();
}

RendererPS2* PS2() { return static_cast<RendererPS2*>(g_pRender); }

bool Flag(int n) { return g_pDebugFlags->GetState(n) != 0; }

template <class Chain>
void ResetRing(Chain& c) {
    c.m_dwOpenCount = 0;
    c.m_dwLastEndTag = 0;
    c.m_dwPacketStart = c.m_dwBase;
    c.m_dwCursor = c.m_dwBase;
    c.m_dwOverflowed = 0;
    c.m_dwPacketCount = 0;
}

}  // namespace

// ---- chain sets -----------------------------------------------------------------------------------

VUDMAChain::VUDMAChain()
    : m_pCommandChain(new VUCommandChain()),
      m_pInstanceChain(new VUCommandChain()),
      m_pDataChain(new VUDataChain()) {
    Reset();
}

VUDMAChain::~VUDMAChain() {
    delete m_pCommandChain;
    delete m_pInstanceChain;
    delete m_pDataChain;
}

void VUDMAChain::Reset() {
    m_dwStateWord = 0;
    m_dwMeshPacketOpen = 0;
    m_pCurrentMeshTag = nullptr;
    m_pInstanceFrameChain = nullptr;
    m_pMeshDataStart = nullptr;
}

void VUDMAChain::ResetChains() {
    ResetRing(*m_pCommandChain);
    ResetRing(*m_pInstanceChain);
    ResetRing(*m_pDataChain);
}

void VUDMAChain::SetLooped(bool on) {
    const uint32_t v = on ? 1 : 0;
    m_pCommandChain->m_dwLooped = v;
    m_pInstanceChain->m_dwLooped = v;
    m_pDataChain->m_dwLooped = v;
}

// ---- the renderer object --------------------------------------------------------------------------

VURenderer::VURenderer()
    : m_abLightParams{},
      m_abLastLightParams{},
      m_dwFeatureFlags(0),
      m_dwLastFeatureFlags(0),
      m_dwPassFlags(0),
      m_eType(eVURendererMesh),
      m_pVertRoutineCursor(nullptr),
      m_pStripRoutineCursor(nullptr),
      m_pCurrent(nullptr),
      m_pOther(nullptr),
      m_pMesh(nullptr),
      m_pPositions(nullptr),
      m_eLightingMode(eModelLightingNone),
      m_pColours(nullptr),
      m_pNormals(nullptr),
      m_iNextFreeConstant(0),
      m_iWaterSpecularBlock(0),
      m_iEnviroBlock(0),
      m_pMaterials(nullptr),
      m_LastTextureMatrix{},
      m_wMeshRenderIndex(1),
      m_bMeshTextured(false),
      m_pErrorObject(nullptr) {}

// The chain sets live in the console heap, which goes away with the process.
VURenderer::~VURenderer() = default;

void VURenderer::Initialize() {
    if (!m_pCurrent) {
        m_dwFeatureFlags = m_dwLastFeatureFlags = m_dwPassFlags = 0;
        m_pCurrent = new VUDMAChain();
        FlushCache(0);
        m_pOther = new VUDMAChain();
        FlushCache(0);
        // Room for 32 at the start.
        for (int i = 0; i < 32; ++i) m_daLockedTextures.Add(nullptr);
        while (m_daLockedTextures.Count() > 0) m_daLockedTextures.RemoveLast();
    }
    sdk::hw::Write32(sdk::hw::VIF1_ERR, 6);
    FlushCache(0);
    g_vumVU1.UploadProgram(const_cast<QWData*>(vu1::VU1Code()));
    m_wMeshRenderIndex = 1;
    // The microcode's memory starts empty: the routine lists must go again.
    m_dwLastFeatureFlags = 0xFFFFFFFFu;
}

void VURenderer::SetLooped(bool on) { m_pCurrent->SetLooped(on); }

QWData* VURenderer::Command(int n) { return m_pCurrent->m_pCommandChain->ReserveUnder(n); }
QWData* VURenderer::Data(int n) { return m_pCurrent->m_pDataChain->ReserveTags(n); }
QWData* VURenderer::Instance(int n) { return m_pCurrent->m_pInstanceChain->ReserveTags(n); }

void VURenderer::OpenMeshPacket() {
    VUDMAChain& set = *m_pCurrent;
    if (set.m_dwMeshPacketOpen) return;
    VUCommandChain& c = *set.m_pCommandChain;
    c.StartExtendableChain();
    set.m_pCurrentMeshTag = &VUCommandChain::QW(c.m_dwOpenTag);
    set.m_dwMeshPacketOpen = 1;
    set.m_pCurrentMeshTag->hi = Q(0, 0, Vif(kNop), Unpack(kS32, 1, vu1::kParams)).hi;
    *Command(1) = Q(set.m_dwStateWord, Vif(kNop), Vif(kNop), Vif(kNop));
}

void VURenderer::PatchStateWord(uint32_t bits) {
    VUDMAChain& set = *m_pCurrent;
    set.m_dwStateWord |= bits;
    if (set.m_pCurrentMeshTag) SetWord(set.m_pCurrentMeshTag[1], 0, set.m_dwStateWord);
}

// ---- mesh start, routine lists, mesh end -----------------------------------------------------------

void VURenderer::InitRenderer(const SimpleFrame& view, Object*, LandSplatChunk*, EVURendererType type) {
    m_eType = type;
    m_iNextFreeConstant = 0;
    std::memset(m_abLightParams, 0, sizeof m_abLightParams);
    if (type == eVURendererInstanced) {
        // The instance strips overwrite the routine lists in VU1 memory.
        m_dwLastFeatureFlags = 0;
        m_iNextFreeConstant = 10;
    }
    m_dwFeatureFlags = 0;
    m_dwPassFlags = 0;
    m_eLightingMode = eModelLightingNone;
    m_pColours = nullptr;
    m_pNormals = nullptr;
    m_pMesh = nullptr;
    m_pPositions = nullptr;
    m_pMaterials = nullptr;
    m_bMeshTextured = false;

    VUDMAChain& set = *m_pCurrent;
    set.m_dwMeshPacketOpen = 0;
    OpenMeshPacket();
    SetWord(set.m_pCurrentMeshTag[1], 1, Vif(kMskPath3, 0, 0x8000));
    SetWord(set.m_pCurrentMeshTag[1], 3, Unpack(kV4_32, 4, 0));
    ++m_wMeshRenderIndex;

    QWData* m = Command(4);
    for (int c = 0; c < 3; ++c) m[c] = QF(view.m[0][c], view.m[1][c], 0.0f, -view.m[2][c]);
    m[3] = QF(view.position.x, view.position.y, 32.0f, -view.position.z);

    QWData* start = Data(1);
    *start = Q(kTagCnt, 0, Vif(kNop), Vif(kNop));
    set.m_pMeshDataStart = start;
}

void VURenderer::AddVertFunctionCall(uint32_t routine, uint32_t p1, uint32_t p2, uint32_t p3) {
    *m_pVertRoutineCursor++ = Q(routine, p1, p2, p3);
}

void VURenderer::AddStripFunctionCall(uint32_t routine, uint32_t p1, uint32_t p2, uint32_t p3) {
    *m_pStripRoutineCursor++ = Q(routine, p1, p2, p3);
}

void VURenderer::InitDispatchBuffer() {
    OpenMeshPacket();
    QWData* v = Command(13);
    v[0] = Q(Vif(kNop), Vif(kNop), Vif(kNop), Unpack(kV4_32, 12, vu1::kVertexList));
    for (int i = 1; i < 13; ++i) v[i] = QWData{0, 0};
    m_pVertRoutineCursor = v + 1;
    OpenMeshPacket();
    QWData* s = Command(5);
    s[0] = Q(Vif(kNop), Vif(kNop), Vif(kNop), Unpack(kV4_32, 4, vu1::kStripList));
    for (int i = 1; i < 5; ++i) s[i] = QWData{0, 0};
    m_pStripRoutineCursor = s + 1;
}

void VURenderer::BuildDispatchBuffer() {
    if (m_eType == eVURendererInstanced) return;
    if (m_dwFeatureFlags == m_dwLastFeatureFlags &&
        std::memcmp(m_abLightParams, m_abLastLightParams, sizeof m_abLightParams) == 0)
        return;
    m_dwLastFeatureFlags = m_dwFeatureFlags;
    std::memcpy(m_abLastLightParams, m_abLightParams, sizeof m_abLightParams);
    InitDispatchBuffer();

    const uint32_t f = m_dwFeatureFlags;
    const uint8_t* lp = m_abLightParams;
    if (f & kVUHeightField) AddVertFunctionCall(vu1::kGenerateHeightField, 0, 0, 0);
    if (f & kVUWaterSpecular)
        AddVertFunctionCall(vu1::kCalcWaterSpecular, static_cast<uint32_t>(m_iWaterSpecularBlock), 0, 0);
    if (f & kVUVertexLighting) {
        AddVertFunctionCall(vu1::kIntToFloat, 450, 0, 0);
        if (f & kVUPrecomputedColours)
            AddVertFunctionCall(vu1::kConvertPrecomputedLighting, 225, 0, 0);
        else
            AddVertFunctionCall(vu1::kWriteAmbient, 225, 0, 0);
        if (f & kVUDirectionalLights) AddVertFunctionCall(vu1::kCalcDirectionalLights, lp[0], lp[1], 0);
        if (f & kVUPointLights) AddVertFunctionCall(vu1::kCalcPointLights, lp[2], lp[3], 0);
        if (f & kVUSpotLights) AddVertFunctionCall(vu1::kCalcSpotLights, lp[4], lp[5], 0);
        AddVertFunctionCall(vu1::kClampLighting, 225, 0, 0);
    }
    if (f & kVUChromeMap) AddVertFunctionCall(vu1::kCalcChromeMapping, 0, 0, 0);
    if (f & kVUEnviroMap)
        AddVertFunctionCall(vu1::kCalcEnviroMapping, static_cast<uint32_t>(m_iEnviroBlock), 0, 0);
    if (f & kVUTextureMatrix) AddVertFunctionCall(vu1::kApplyTextureMatrix, 0, 0, 0);
    AddVertFunctionCall((f & kVUClip) ? vu1::kTransformVertsClip : vu1::kTransformVerts, 0, 0, 0);

    if (f & kVUStage2TextureMatrix) AddStripFunctionCall(vu1::kApplyStage2TextureMatrix, 0, 0, 0);
    AddStripFunctionCall((f & kVUClip) ? vu1::kRenderStripsClip : vu1::kRenderStrips, 0, 0, 0);
}

void VURenderer::EndCurrentMesh(bool) {
    VUDMAChain& set = *m_pCurrent;
    *Data(1) = Q(kTagRet, 0, Vif(kNop), Vif(kNop));

    OpenMeshPacket();
    QWData* q = Command(5);
    uint64_t prim = g_pRender ? *PS2()->GetPrimitiveRegister() : 0;
    if (!Flag(kDebugEnableFog)) prim &= ~gs::kPrimFGE;
    // A mesh that sent no texture would sample whatever the drawing context last held.
    if (!m_bMeshTextured) prim &= ~gs::kPrimTME;
    const bool wire = Flag(kDebugWireframe);
    const uint32_t p1 = static_cast<uint32_t>((prim & ~gs::kPrimTypeMask) | (wire ? 2 : 4)) & 0x7FF;
    const uint32_t p2 = static_cast<uint32_t>((prim & ~gs::kPrimTypeMask) | (wire ? 2 : 5)) & 0x7FF;
    q[0] = Q(Vif(kNop), Vif(kNop), Vif(kNop), Unpack(kV4_32, 2, vu1::kGifStrip));
    q[1] = Q(0x8000, 0x40000000u | 0x4000u | (p1 << 15), 0x5A12, 0);
    q[2] = Q(0x8000, 0x40000000u | 0x4000u | (p2 << 15), 0x5A12, 0);
    q[3] = Q(Vif(kNop), Vif(kNop), Vif(kNop), Vif(kStRow));
    q[4] = QF(1.0f, 1.0f, 1.0f, 1.0f);

    BuildDispatchBuffer();

    set.m_pCommandChain->CloseOpenTag();
    set.m_dwMeshPacketOpen = 0;
    *set.m_pCommandChain->ReserveTags(1) = Q(kTagCall, Phys(set.m_pMeshDataStart), Vif(kNop), Vif(kNop));
}

void VURenderer::RenderMesh() {
    VUDMAChain& set = *m_pCurrent;
    VUCommandChain& c = *set.m_pCommandChain;
    c.CheckForEnd(9);
    const uint32_t line = (c.m_dwCursor / 16) % 8;
    const int n = line == 7 ? 8 : static_cast<int>(7 - line);
    QWData* q = c.ReserveTags(n + 1);
    for (int i = 0; i < n; ++i) q[i] = Q(kTagCnt, 0, Vif(kNop), Vif(kNop));
    q[n] = Q(kTagCnt, 0, Vif(kFlush), Vif(kMskPath3, 0, 0));

    if (!Flag(kDebugDisableVU) && c.m_dwLooped) c.KickPacket();

    // The next context is set up while the mesh still counts as open: those registers are not
    // the ones it draws with, so they need not wait behind it in the GIF chain.
    if (g_pRender) PS2()->SwapContexts();
    set.Reset();
    if (g_pRender) {
        g_pRender->UnlockTextures();
        PS2()->NoteMeshDrawn();
    }
    UnlockLockedTextures();
}

void VURenderer::UnlockLockedTextures() {
    for (int i = 0; i < m_daLockedTextures.Count(); ++i)
        if (m_daLockedTextures[i]) m_daLockedTextures[i]->HardwareUnlock(false);
    while (m_daLockedTextures.Count() > 0) m_daLockedTextures.RemoveLast();
}

// ---- frame level ------------------------------------------------------------------------------------

bool VURenderer::HasPendingDraws() const {
    const VUCommandChain& c = *m_pCurrent->m_pCommandChain;
    return c.m_dwCursor != c.m_dwBase;
}

uint32_t VURenderer::CutCommandChain() {
    if (!CloseCommandChain()) return 0;
    return m_pCurrent->m_pCommandChain->m_dwCursor;
}

bool VURenderer::CloseCommandChain() {
    VUDMAChain& set = *m_pCurrent;
    VUCommandChain& c = *set.m_pCommandChain;
    if (c.m_dwLooped || set.AnyOverflowed()) return false;
    c.CloseOpenTag();
    set.m_dwMeshPacketOpen = 0;
    set.m_pCurrentMeshTag = nullptr;
    if (c.m_dwCursor + 16 >= c.Limit()) {
        c.m_dwCursor = c.m_dwBase;
        c.m_dwOverflowed = 1;
        return false;
    }
    c.WriteEndTag();
    return true;
}

void VURenderer::SendCommandsFrom(uint32_t address) { m_pCurrent->m_pCommandChain->SendFrom(address); }

void VURenderer::EmptyCurrentChains() { m_pCurrent->ResetChains(); }

void VURenderer::ResetRenderChains() {
    VUDMAChain* finished = m_pCurrent;
    m_pCurrent = m_pOther;
    m_pOther = finished;
    m_pCurrent->ResetChains();
}

void VURenderer::ClearRenderChains() { m_pCurrent->ResetChains(); }

// ---- screen and fog --------------------------------------------------------------------------------

void VURenderer::WriteScreenFog(const FogParam* fog, float cx, float cy, float rx, float ry) {
    OpenMeshPacket();
    const float s = fog->fFogStart, f = fog->fFogEnd, inv = fog->fOneOverFogBand;
    Words w(Command(4));
    w << Unpack(kV4_32, 3, 4);
    w << 0.0f << s << f << 255.0f * inv;
    w << cx << cy << 0.0f << 255.0f * s * inv + 255.0f;
    w << rx << ry << 4194304.0f << 0.0f;
    w << Vif(kMscal, 0, vu1::kRendererInit) << Vif(kNop) << Vif(kNop);
}

void VURenderer::SetFogScreen(const FogParam* fog) {
    const Display* d = g_pDisplay;
    WriteScreenFog(fog, d ? d->GetXCenter() : 2048.0f, d ? d->GetYCenter() : 2048.0f,
                   d ? d->GetScreenRadiusX() : 320.0f, d ? -d->GetScreenRadiusY() : -224.0f);
}

void VURenderer::SetScreenFogRenderTarget(const FogParam* fog, int width, int height) {
    WriteScreenFog(fog, 2048.0f, 2048.0f, static_cast<float>(width) / 2.0f,
                   static_cast<float>(height) / 2.0f);
}

// ---- lighting ------------------------------------------------------------------------------------

void VURenderer::SetLighting(EModelLighting mode, const PackedColor* colours, const ActiveLightList* lights,
                             const Normal* normals, float alpha) {
    const uint32_t format = (m_dwFeatureFlags & kVUKeepVertexAlpha) ? kV3_8 : kV4_8;
    m_eLightingMode = mode;
    m_pColours = colours;
    m_pNormals = nullptr;
    const uint32_t a = AlphaByte(alpha);
    const bool fullBright = Flag(kDebugFullBright);
    const bool noLights = mode == eModelLightingNone || lights == nullptr || lights->iCount <= 0;

    if (noLights || fullBright || (mode & eModelLightingUniform)) {
        PatchStateWord(kVUStateUniformLighting);
        m_dwFeatureFlags |= kVUUniformColour;
        const bool white = noLights || fullBright || colours == nullptr;
        const uint32_t colour = WithAlpha(white ? White() : colours[0].GetPacked(), a);
        OpenMeshPacket();
        *Command(1) = Q(Unpack(format, 1, vu1::kAmbient, true), colour,
                        Vif(kMscal, 0, vu1::kDoUniformLighting), Vif(kNop));
        return;
    }

    m_pNormals = normals;
    int total = 0, taken = 0;
    const int count =
        lights->iCount < ActiveLightList::kMaxLights ? lights->iCount : ActiveLightList::kMaxLights;
    for (; taken < count; ++taken) {
        const int type = lights->aLights[taken].iType;
        if (type < 1 || type > 5) break;
        const int need = type >= 4 ? 3 : 2;
        if (total + need >= 20) break;
        total += need;
    }

    OpenMeshPacket();
    QWData* q = Command(total + 1);
    const uint32_t ambient =
        WithAlpha(PackedOf(lights->afAmbient[0], lights->afAmbient[1], lights->afAmbient[2]), a);
    q[0] = Q(Unpack(format, 1, vu1::kAmbient, true), ambient, Vif(kNop),
             taken ? Unpack(kV4_32, total, m_iNextFreeConstant) : Vif(kNop));
    m_dwFeatureFlags |= kVUVertexLighting;

    QWData* out = q + 1;
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = 0; i < taken; ++i) {
            const ActiveLightEntry& l = lights->aLights[i];
            const int k = l.iType == 1 ? 0 : l.iType <= 3 ? 1 : 2;
            if (k != kind) continue;
            if (m_abLightParams[2 * kind + 1] == 0)
                m_abLightParams[2 * kind] = static_cast<uint8_t>(m_iNextFreeConstant);
            ++m_abLightParams[2 * kind + 1];
            const float r = 128.0f * l.afColor[0], g = 128.0f * l.afColor[1], b = 128.0f * l.afColor[2];
            if (kind == 0) {
                m_dwFeatureFlags |= kVUDirectionalLights;
                *out++ = QF(l.vVector.x / 127.0f, l.vVector.y / 127.0f, l.vVector.z / 127.0f, 0.0f);
                *out++ = QF(r, g, b, 0.0f);
                m_iNextFreeConstant += 2;
            } else if (kind == 1) {
                m_dwFeatureFlags |= kVUPointLights;
                *out++ = QF(l.vVector.x, l.vVector.y, l.vVector.z, 0.05f * l.fA * l.fA);
                *out++ = QF(r, g, b, 0.0f);
                m_iNextFreeConstant += 2;
            } else {
                m_dwFeatureFlags |= kVUSpotLights;
                *out++ = QF(l.vVector.x, l.vVector.y, l.vVector.z, l.fD);
                *out++ = QF(l.vSpotDirection.x, l.vSpotDirection.y, l.vSpotDirection.z, l.fB);
                *out++ = QF(r, g, b, l.fC);
                m_iNextFreeConstant += 3;
            }
        }
    }
}

void VURenderer::DoNULLLodAlpha(float d, const VECTOR3D& centre, float alpha) {
    PatchStateWord(kVUStateAlphaFade);
    m_dwFeatureFlags |= kVUKeepVertexAlpha;
    OpenMeshPacket();
    PackedColor white;
    white.Set(255, 255, 255, static_cast<unsigned int>(std::floor(alpha * 255.0f)));
    Words w(Command(3));
    w << Unpack(kV4_32, 2, 7);
    w << 128.0f * (1.0f + (0.75f * d) / (0.25f * d)) << 0.75f * d << d << 128.0f / (0.25f * d);
    w << centre.x << centre.y << centre.z << 1.0f;
    w << Unpack(kV4_8, 1, vu1::kAmbient, true) << white.GetPacked() << Vif(kMscal, 0, vu1::kDoAlphaFade);
}

// ---- texture-coordinate passes -------------------------------------------------------------------

void VURenderer::EnableEnviroMapping(const VECTOR3D& v, float a, float b) {
    m_dwFeatureFlags |= kVUGeneratedUVs | kVUEnviroMap;
    PatchStateWord(kVUStateGeneratedUVs);
    OpenMeshPacket();
    Words w(Command(2));
    w << Unpack(kV3_32, 2, m_iNextFreeConstant) << v.x << v.y << v.z << a << b << 0.0f << Vif(kNop);
    m_iEnviroBlock = m_iNextFreeConstant;
    m_iNextFreeConstant += 2;
}

void VURenderer::EnableChromeMapping(const TextureMatrix& m) {
    m_dwFeatureFlags |= kVUChromeMap;
    SetTextureMatrix(m, eTextureStageBase, 0, 0);
}

void VURenderer::EnableWaterSpecular(const VECTOR3D& first, const VECTOR3D& second, PackedColor colour,
                                     float g1, float g2, float g3, int n) {
    m_dwFeatureFlags |= kVUWaterSpecular;
    const int b = m_iNextFreeConstant;
    m_iWaterSpecularBlock = b;
    OpenMeshPacket();
    Words w(Command(6));
    w << Unpack(kV3_32, 1, b) << first.x << first.y << first.z;
    w << Unpack(kV3_32, 1, b + 1) << second.x << second.y << second.z;
    w << Unpack(kV4_8, 1, b + 4, true) << colour.GetPacked() << Vif(kNop) << Unpack(kV4_32, 1, b + 5);
    w << 0.0f << g2 << g3 << g1;
    w << Unpack(kS32, 1, b + 7) << static_cast<uint32_t>(n) << Vif(kNop) << Unpack(kV4_32, 1, b + 6);
    w << 0.0f << 0.0f << 0.0f << (std::fabs(g3 - g2) > 0.1f ? 128.0f / (g3 - g2) : 0.0f);
    m_iNextFreeConstant = b + 8;
}

void VURenderer::SetTextureMatrix(const TextureMatrix& m, ETextureMatrixStage stage, int, int) {
    const float* x = m.m;
    if (stage == eTextureStageBase || stage == eTextureStageStrip) {
        if (stage == eTextureStageBase) {
            PatchStateWord(kVUStateGeneratedUVs);
            m_dwFeatureFlags |= kVUTextureMatrix | kVUGeneratedUVs;
        } else {
            m_dwFeatureFlags |= kVUStage2TextureMatrix;
        }
        OpenMeshPacket();
        QWData* q = Command(5);
        q[0] = Q(Vif(kNop), Vif(kNop), Vif(kNop), Unpack(kV4_32, 4, vu1::kTexMatrix));
        for (int c = 0; c < 4; ++c) q[1 + c] = QF(x[c], x[4 + c], 0.0f, 0.0f);
    } else if (stage == eTextureStageSecondUV) {
        const float* s = m_LastTextureMatrix.m;
        QWData* q = Data(6);
        q[0] = Q(kTagCnt | 5, 0, Vif(kFlushE), Unpack(kV4_32, 4, vu1::kTexMatrix));
        q[1] = QF(x[0] / s[0], 0.0f, 0.0f, 0.0f);
        q[2] = QF(0.0f, x[6] / s[6], 0.0f, 0.0f);
        q[3] = QF(0.0f, 0.0f, 0.0f, 0.0f);
        q[4] = QF(x[3] - s[3] * x[0] / s[0], x[7] - s[7] * x[6] / s[6], 0.0f, 0.0f);
        q[5] = Q(Unpack(kV2_32, 1, vu1::kParams), static_cast<uint32_t>(kNormals),
                 static_cast<uint32_t>(vu1::kAreaEntries), Vif(kMscal, 0, vu1::k2ndUVPass));
    }
    m_LastTextureMatrix = m;
}

// ---- materials and textures ------------------------------------------------------------------------

bool VURenderer::TranslucentTexels(const Texture* t) {
    const uint32_t flags = t->GetFlags();
    return (flags & 0x8) != 0 || (flags & 0xF0000) == 0x10000;
}

Texture* VURenderer::LookUpTexture(MaterialLookup* lookup, int material) {
    Texture* t = lookup->Resolve(material);
    if (t == nullptr || !t->IsValid()) return nullptr;
    if (lookup->pUVAnimWaveform == nullptr) lookup->pUVAnimWaveform = t->GetUVAnimWaveform();
    return t;
}

void VURenderer::SetMaterials(VBMesh* mesh, const MaterialLookup* constLookup, bool translucent,
                              RenderState& state) {
    bool alpha = translucent;
    if (constLookup) {
        // The lookup's tables are filled on demand.
        MaterialLookup* lookup = const_cast<MaterialLookup*>(constLookup);
        if (g_pRender) PS2()->ResetTextureUploadCount();
        m_pMaterials = lookup;
        bool first = true;
        int previous = 0;
        for (int i = 0; i < mesh->iNumRenderGroups; ++i) {
            const int m = mesh->pRenderGroups[i].iMaterial;
            if (!first && m == previous) {
                m_daLockedTextures.Add(nullptr);
                continue;
            }
            first = false;
            previous = m;
            Texture* t = LookUpTexture(lookup, m);
            m_daLockedTextures.Add(t);
            if (t && TranslucentTexels(t)) alpha = true;
        }
    }
    state.Set(RS_ALPHABLEND, alpha);
}

Waveform* VURenderer::FindUVAnimWaveform(VBMesh* mesh, const MaterialLookup* constLookup) {
    if (!constLookup) return nullptr;
    MaterialLookup* lookup = const_cast<MaterialLookup*>(constLookup);
    for (int i = 0; i < mesh->iNumRenderGroups && lookup->pUVAnimWaveform == nullptr; ++i)
        LookUpTexture(lookup, mesh->pRenderGroups[i].iMaterial);
    return lookup->pUVAnimWaveform;
}

void VURenderer::LockTextures() {
    for (int i = 0; i < m_daLockedTextures.Count(); ++i)
        if (m_daLockedTextures[i]) m_daLockedTextures[i]->HardwareLock(1);
}

void VURenderer::SetCurrentTexture(Texture* t) {
    if (t == nullptr) return;
    m_bMeshTextured = true;
    QWData* q = Data(7);
    q[0] = Q(kTagCnt | 6, 0, Vif(kFlush), Vif(kDirectHL, 0, 6));
    PS2()->SetTextureRegisters(t, q + 1);
}

// ---- geometry ------------------------------------------------------------------------------------

void VURenderer::ReportMissingLighting() {
    ErrorSink::Record("We are so fucked, no lighting info for the vu renderer\n");
}

void VURenderer::UploadVBMesh(VBMesh* mesh, const VECTOR3D* positions, unsigned int skipMask) {
    m_pMesh = mesh;
    m_pPositions = positions;
    const bool textures = m_pMaterials != nullptr && Flag(kDebugEnableTexturing);
    for (int i = 0; i < mesh->iNumRenderGroups; ++i) {
        PolygonRenderGroup& group = mesh->pRenderGroups[i];
        UploadVBs(group);
        if (i == 0) *Data(1) = Q(kTagCnt, 0, Vif(kFlushA), Vif(kNop));
        if (textures && i < m_daLockedTextures.Count() && m_daLockedTextures[i])
            SetCurrentTexture(m_daLockedTextures[i]);
        if (skipMask & (1u << (i % 32)))
            m_dwPassFlags |= kVUPassStripsStarted;
        else
            UploadRenderGroup(group);
    }
}

void VURenderer::UploadVBs(PolygonRenderGroup& group) {
    if (m_dwPassFlags & kVUPassStripsStarted) {
        *Data(1) = Q(kTagCnt, 0, Vif(kFlushE), Vif(kNop));
        m_dwPassFlags &= ~kVUPassStripsStarted;
    }
    *Data(1) = Q(kTagCnt, 0, Vif(kStMask), 0xC0C0C0C0u);
    const bool vertexLit = !Flag(kDebugFullBright) && (m_eLightingMode & eModelLightingVertex) &&
                           !(m_eLightingMode & eModelLightingUniform);
    const uint32_t state = m_pCurrent->m_dwStateWord & 0xFFFF;
    for (int r = 0; r < group.iNumVBRefs; ++r) {
        const VBReference ref = group.pVBRefs[r];
        const VertexBufferEntry vb = m_pMesh->pVertexBuffers[ref.index];
        const uint32_t count = vb.count, o = ref.vuOffset;
        *Data(1) = Q(kTagRef | Ceil16(12 * count), Phys(m_pPositions + vb.first), Vif(kNop),
                     Unpack(kV3_32, static_cast<int>(count), kPositions + static_cast<int>(o)));
        if (vertexLit) {
            if (!m_pColours && !m_pNormals && r == 0 && &group == m_pMesh->pRenderGroups)
                ReportMissingLighting();
            if (m_pColours) {
                const bool keepAlpha = (m_dwFeatureFlags & kVUKeepVertexAlpha) != 0;
                *Data(1) = Q(
                    kTagRef | Ceil16(4 * count), Phys(m_pColours + vb.first), Vif(kNop),
                    Unpack(kV4_8, static_cast<int>(count), kColours + static_cast<int>(o), true, keepAlpha));
                m_dwFeatureFlags |= kVUPrecomputedColours;
            }
            if (m_pNormals) {
                *Data(1) = Q(kTagRef | Ceil16(4 * count), Phys(m_pNormals + vb.first), Vif(kNop),
                             Unpack(kV4_8, static_cast<int>(count), kNormals + static_cast<int>(o)));
                m_dwPassFlags |= kVUPassNormalsSent;
            }
        }
        QWData* q = Data(2);
        q[0] = Q(kTagCnt | 1, 0, Vif(kFlushE), Unpack(kV4_16, 1, vu1::kParams));
        q[1] = Q((kPositions + o) | (count << 16), state << 16, Vif(kNop),
                 Vif(kMscal, 0, vu1::kVertexDispatcher));
    }
}

void VURenderer::UploadRenderGroup(PolygonRenderGroup& group) {
    const uint32_t state = m_pCurrent->m_dwStateWord & 0xFFFF;
    QWData* q = Data(2);
    q[0] = Q(kTagCnt | 1, 0, Vif(kStMask), 0xF0F0F0F0u);
    q[1] = Q(Vif(kFlushE), Unpack(kV4_16, 1, vu1::kParams), static_cast<uint32_t>(kStripIndices[0]),
             static_cast<uint32_t>(kStripUVs[0]) | (state << 16));
    const int blocks = (group.iNumStripVerts + 63) / 64;
    for (int k = 0; k < blocks; ++k) {
        if (!(m_dwFeatureFlags & kVUGeneratedUVs)) UploadUVs(group, k);
        *Data(1) = Q(kTagRef | 4, Phys(group.pStripIndices + 64 * k), Vif(kNop),
                     Unpack(kV4_8, 16, kStripIndices[k & 1], true));
        *Data(1) = Q(kTagCnt, 0, Vif(kNop), Vif(kMscalF, 0, vu1::kStripDispatcher));
    }
    m_dwPassFlags |= kVUPassStripsStarted;
}

void VURenderer::UploadUVs(PolygonRenderGroup& group, int k) {
    *Data(1) = Q(kTagRef | 32, Phys(group.pUVs + 128 * k),
                 Vif((m_dwPassFlags & kVUPassNormalsSent) ? kFlushE : kNop),
                 Unpack(kV2_32, 64, kStripUVs[k & 1], false, true));
    m_dwPassFlags &= ~kVUPassNormalsSent;
}

void VURenderer::UploadAlphaValues(const unsigned char* alpha, int offset, int count) {
    QWData* q = Data(2);
    q[0] = Q(kTagCnt, 0, Vif(kStMask), 0x3F3F3F3Fu);
    q[1] = Q(kTagRef | Ceil16(static_cast<uint32_t>(count)), Phys(alpha), Vif(kNop),
             Unpack(kS8, count, kColours + offset, true, true));
}

void VURenderer::SetDetailDropOff(float distance, int offset, int count) {
    Words w(Data(3));
    w << (kTagCnt | 2) << 0u << Vif(kFlushE) << Unpack(kS32, 1, vu1::kDetail);
    w << 1.0f / distance << Unpack(kV4_32, 1, vu1::kParams) << static_cast<uint32_t>(kColours + offset)
      << static_cast<uint32_t>(count);
    w << 0u << m_pCurrent->m_dwStateWord
      << Vif(kMscal, 0, (m_dwFeatureFlags & kVUClip) ? vu1::kDetailDropoffClip : vu1::kDetailDropoff)
      << Vif(kNop);
}

void VURenderer::UploadHeightField(VBMesh* mesh, const LayerVertexHeight* heights, const PackedColor* colours,
                                   const VECTOR3D& origin, int width, int height, float spacing) {
    m_pMesh = mesh;
    m_dwFeatureFlags |= kVUHeightField;
    PolygonRenderGroup& group = mesh->pRenderGroups[0];
    const VBReference ref = group.pVBRefs[0];
    const VertexBufferEntry vb = mesh->pVertexBuffers[ref.index];
    const uint32_t count = vb.count, o = ref.vuOffset;
    const int n = 6 + (heights ? 1 : 0) + (colours ? 1 : 0) + (m_pNormals ? 1 : 0);
    QWData* q = Data(n);
    if (heights) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(heights);
        *q++ = Q(kTagRef | Ceil16(2 * count), Phys(bytes + 2 * vb.first), Vif(kFlushE),
                 Unpack(kS16, static_cast<int>(count), kPositions, true));
    } else {
        PatchStateWord(kVUStateFlatHeightField);
    }
    if (colours)
        *q++ = Q(kTagRef | Ceil16(4 * count), Phys(colours + vb.first), Vif(kFlushE),
                 Unpack(kV4_8, static_cast<int>(count), kColours, true));
    if (m_pNormals) {
        if (colours) m_dwFeatureFlags |= kVUPrecomputedColours;
        *q++ = Q(kTagRef | Ceil16(4 * count), Phys(m_pNormals + vb.first), Vif(kNop),
                 Unpack(kV4_8, static_cast<int>(count), kNormals));
    }
    const uint32_t state = m_pCurrent->m_dwStateWord;
    Words w(q);
    w << (kTagCnt | 5) << 0u << Vif(kNop) << Unpack(kV4_32, 2, 46);
    w << origin.x << origin.y << origin.z << 1.0f;
    w << spacing << 0.0f << spacing << 0.0f;
    w << Unpack(kV3_32, 1, vu1::kHeightField) << static_cast<uint32_t>(width) << static_cast<uint32_t>(height)
      << (kPositions + o);
    w << Unpack(kV4_32, 1, vu1::kParams) << (kPositions + o) << static_cast<uint32_t>(width * height) << 0u
      << state;
    w << Vif(kNop) << Vif(kNop) << Vif(kMscal, 0, vu1::kVertexDispatcher);
    UploadRenderGroup(group);
}

void VURenderer::UploadFloatNormals(VBMesh* mesh, const VECTOR3D* normals) {
    const VBReference ref = mesh->pRenderGroups[0].pVBRefs[0];
    const VertexBufferEntry vb = mesh->pVertexBuffers[ref.index];
    *Data(1) = Q(kTagRef | Ceil16(12u * vb.count), Phys(normals + vb.first), Vif(kNop),
                 Unpack(kV3_32, vb.count, kNormals));
}

void VURenderer::ReuploadMesh(bool withBuffers) {
    if (!m_pMesh) return;
    for (int i = 0; i < m_pMesh->iNumRenderGroups; ++i) {
        if (withBuffers) UploadVBs(m_pMesh->pRenderGroups[i]);
        UploadRenderGroup(m_pMesh->pRenderGroups[i]);
    }
}

// ---- instanced meshes ------------------------------------------------------------------------------

void VURenderer::WriteInstanceLights(QWData* q, const ActiveLightList& lights, uint32_t ambient,
                                     uint32_t format) {
    q[0] = Q(Unpack(format, 1, 20, true), ambient, Vif(kNop), Unpack(kV4_32, 8, 10));
    for (int i = 1; i <= 8; ++i) q[i] = QWData{0, 0};
    const int n = lights.iCount < 4 ? lights.iCount : 4;
    for (int i = 0; i < n; ++i) {
        const ActiveLightEntry& l = lights.aLights[i];
        const float k = 1.0f / 254.0f;
        SetWord(q[1], i, F(l.vVector.x * k));
        SetWord(q[2], i, F(l.vVector.y * k));
        SetWord(q[3], i, F(l.vVector.z * k));
        PackedColor c;
        c.Set(static_cast<unsigned int>(std::floor(255.0f * l.afColor[0])),
              static_cast<unsigned int>(std::floor(255.0f * l.afColor[1])),
              static_cast<unsigned int>(std::floor(255.0f * l.afColor[2])), 255);
        q[5 + i] = Q(2u * c.r, 2u * c.g, 2u * c.b, 2u * c.a);
    }
}

void VURenderer::SetInstanceLighting(EModelLighting mode, const PackedColor* colours,
                                     const ActiveLightList* lights, const Normal* normals, float alpha) {
    m_eLightingMode = mode;
    m_pColours = colours;
    m_pNormals = nullptr;
    const uint32_t format = (m_dwFeatureFlags & kVUKeepVertexAlpha) ? kV3_8 : kV4_8;
    if (mode == eModelLightingNone || (mode & eModelLightingUniform) || lights == nullptr ||
        lights->iCount <= 0) {
        SetLighting(mode, colours, lights, normals, alpha);
        return;
    }
    if (normals == nullptr) return;
    OpenMeshPacket();
    PackedColor amb;
    amb.Set(static_cast<unsigned int>(std::floor(255.0f * lights->afAmbient[0])),
            static_cast<unsigned int>(std::floor(255.0f * lights->afAmbient[1])),
            static_cast<unsigned int>(std::floor(255.0f * lights->afAmbient[2])), 255);
    WriteInstanceLights(Command(9), *lights, WithAlpha(amb.GetPacked(), AlphaByte(alpha)), format);
}

void VURenderer::DoBBoxCull(const BoundingBox& box) {
    PatchStateWord(kVUStateBBoxCull);
    OpenMeshPacket();
    QWData* q = Command(10);
    q[0] = Q(Vif(kNop), Vif(kNop), Vif(kNop), Unpack(kV4_32, 9, 28));
    const VECTOR3D& c = box.corner;
    const VECTOR3D& e1 = box.edge[0];
    const VECTOR3D& e2 = box.edge[1];
    const VECTOR3D& e3 = box.edge[2];
    const VECTOR3D corners[8] = {c,           c + e1,      c + e2,      c + e3,
                                 c + e1 + e2, c + e1 + e3, c + e2 + e3, c + e1 + e2 + e3};
    for (int i = 0; i < 8; ++i) q[1 + i] = QF(corners[i].x, corners[i].y, corners[i].z, 1.0f);
    const Display* d = g_pDisplay;
    const float rx = d ? d->GetScreenRadiusX() : -320.0f, ry = d ? d->GetScreenRadiusY() : -224.0f;
    const float cx = d ? d->GetXCenter() : 2048.0f, cy = d ? d->GetYCenter() : 2048.0f;
    q[9] =
        QF(-rx / (2048.0f - std::fabs(cx - 2048.0f)), -ry / (2048.0f - std::fabs(cy - 2048.0f)), 1.0f, 1.0f);
}

void VURenderer::SetInstanceFrame(DMASourceChainPacket* out, const SimpleFrame& f) {
    auto* q = reinterpret_cast<QWData*>(out);
    q[0] = Q(kTagCnt | 5, 0, Vif(kFlush), Unpack(kV4_32, 4, 24));
    for (int c = 0; c < 3; ++c) {
        const float x = f.m[0][c], y = f.m[1][c], z = f.m[2][c];
        q[1 + c] = QF(x, y, z, 1.0f / std::sqrt(x * x + y * y + z * z));
    }
    q[4] = QF(f.position.x, f.position.y, f.position.z, 1.0f);
    q[5] = Q(Vif(kMscal, 0, vu1::kStripRenderer), Vif(kMscnt), Vif(kNop), Vif(kNop));
}

void VURenderer::AddRenderFrames(const InstanceRenderData* data) {
    VUDMAChain& set = *m_pCurrent;
    if (data->GetRenderCache()) {
        set.m_pInstanceFrameChain = data->GetRenderCache();
        return;
    }
    QWData* start = Instance(1);
    *start = Q(kTagCnt, 0, Vif(kNop), Vif(kNop));
    set.m_pInstanceFrameChain = reinterpret_cast<DMASourceChainPacket*>(start);
    const int frames = data->FrameCount();
    const int lightLists = data->LightCount();
    for (int i = 0; i < frames; ++i) {
        // An instance without a light list of its own keeps the lights of the one before.
        if (i < lightLists) {
            QWData* q = Instance(10);
            q[0] = Q(kTagCnt | 9, 0, Vif(kNop), Vif(kFlushE));
            const ActiveLightList& l = *data->GetLight(i);
            PackedColor amb;
            amb.Set(static_cast<unsigned int>(std::floor(255.0f * l.afAmbient[0])),
                    static_cast<unsigned int>(std::floor(255.0f * l.afAmbient[1])),
                    static_cast<unsigned int>(std::floor(255.0f * l.afAmbient[2])), 255);
            WriteInstanceLights(q + 1, l, WithAlpha(amb.GetPacked(), 0x80), kV4_8);
        }
        SetInstanceFrame(reinterpret_cast<DMASourceChainPacket*>(Instance(6)), *data->GetFrame(i));
    }
    *Instance(1) = Q(kTagRet, 0, Vif(kNop), Vif(kNop));
}

DMASourceChainPacket* VURenderer::BuildFrameChain(const InstanceRenderData* data) {
    const int n = data->GetNumFrames();
    auto* chain = new DMASourceChainPacket[static_cast<size_t>(6 * n + 2)];
    for (int i = 0; i < 6 * n + 2; ++i) chain[i] = DMASourceChainPacket{0, 0};
    chain[0] = DMASourceChainPacket{kTagCnt, 0};
    for (int i = 0; i < n; ++i) SetInstanceFrame(&chain[1 + 6 * i], *data->GetFrame(i));
    chain[6 * n + 1] = DMASourceChainPacket{kTagRet, 0};
    FlushCache(0);
    return chain;
}

void VURenderer::UploadStripMeshes(VBMesh* mesh) {
    m_pMesh = mesh;
    VUDMAChain& set = *m_pCurrent;
    uint32_t chain = sdk::PointerToConsoleAddress(set.m_pInstanceFrameChain);
    if ((chain & 0x70000000u) != 0x70000000u) chain &= ~0x30000000u;
    for (int i = 0; i < mesh->iNumRenderGroups; ++i) {
        PolygonRenderGroup& group = mesh->pRenderGroups[i];
        if (m_pMaterials && i < m_daLockedTextures.Count() && m_daLockedTextures[i]) {
            // The tables normally still give the locked texture; if they no longer give a valid
            // one, the locked texture is drawn.
            Texture* t = LookUpTexture(m_pMaterials, group.iMaterial);
            SetCurrentTexture(t ? t : m_daLockedTextures[i]);
        }
        for (int s = 0; s < group.iNumStripMeshes; ++s) {
            const StripMesh& sm = group.pStripMeshes[s];
            // Every slot goes: the microcode reads the strips' headers from the words.
            const uint32_t n = static_cast<uint32_t>(sm.iNumSlots);
            if (n == 0) continue;
            QWData* q = Data(sm.pWords ? 6 : 5);
            *q++ = Q(kTagCnt, 0, Vif(kStMask), 0x40404040u);
            *q++ = Q(kTagRef | Ceil16(12 * n), Phys(sm.pPositions), Vif(kFlushE),
                     Unpack(kV3_32, static_cast<int>(n), 54, false, true));
            if (sm.pWords)
                *q++ = Q(kTagRef | Ceil16(4 * n), Phys(sm.pWords), Vif(kNop),
                         Unpack(kV4_8, static_cast<int>(n), 294));
            *q++ = Q(kTagCnt, 0, Vif(kStMask), 0x50505050u);
            *q++ = Q(kTagRef | Ceil16(8 * n), Phys(sm.pUVs), Vif(kNop),
                     Unpack(kV2_32, static_cast<int>(n), 534, false, true));
            *q = Q(kTagCall, chain, Vif(kNop), Vif(kNop));
        }
    }
}
