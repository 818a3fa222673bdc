// Water layers: bands of chunks over the layer built once, and one wave field of heights and
// normals for every water layer, computed at most once a frame from two axis sine waves and the
// waveform bumps of the first water layer drawn; the vector unit expands the field into the
// surface and maps the environment onto it.
#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/LandRenderZ.h"
#include "Engine/Land/LandSplat.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Data/Waveform.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Include/ExceptionHandler.h"
#include "Include/ThreadSafe.h"

LayerVertexHeight* Layer::s_lvhHeights = nullptr;
VECTOR3D* Layer::s_vNormals = nullptr;
int Layer::s_iWaterLayerWidth = 0;
int Layer::s_iWaterLayerHeight = 0;
int Layer::s_iWaterFieldCapacity = 0;
float Layer::s_rWaterTime = 0.0f;
uint32_t Layer::s_dwLastRenderWavesComputed = 0;

namespace {

constexpr float kTwoPi = 6.283184f;
constexpr float kPi = 3.141592f;
constexpr float kHalfPi = 1.570796f;
// A band's vertex range is padded to a multiple of 8 and reaches past the layer's last vertex.
constexpr int kRangePadding = 16;
constexpr int kBandVertices = 216;
constexpr int kStripClose = 30;

// The wrap offsets of the bumps for the column being computed.
float mmMod[ProcWaterTx::kMaxBumps];

// The strips of the band being built.
DynamicArray<DynamicArrayND<int32_t, 32>, 2> s_daStrips;

bool IsSkipped(const LandElement* e) { return (e->m_wFlags & 0x50) && (e->m_wFlags & 0xA0); }

template <class T>
T* AllocArray(int count) {
    void* p = ThreadSafeMalloc(static_cast<size_t>(count) * sizeof(T));
    if (!p) OutOfMemory();
    std::memset(p, 0, static_cast<size_t>(count) * sizeof(T));
    return static_cast<T*>(p);
}

// The vertex count of the largest water layer of the layer's landscape, padded.
int FieldCapacity(const Layer* layer) {
    int most = (layer->m_iWidth + 1) * (layer->m_iHeight + 1);
    if (const Landscape* land = layer->m_pLand)
        for (int i = 0; i < land->NumLayers(); ++i) {
            const Layer* l = land->GetLayer(i);
            if (l && l->Type() == eLayerWater) {
                const int n = (l->m_iWidth + 1) * (l->m_iHeight + 1);
                if (n > most) most = n;
            }
        }
    return most + kRangePadding;
}

// Lays the band's strips out as one-byte entries, each strip ended by a 0 and kept inside one
// 64-byte block; the data ends at a block boundary.
void LayOutStrips(PolygonRenderGroup& group, ChunkArrayAllocator<1024>& alloc) {
    int size = 0;
    for (int i = 0; i < s_daStrips.Count(); ++i) {
        const int n = s_daStrips[i].Count() + 1;
        if (size / 64 != (size + n - 1) / 64) size = (size + 63) / 64 * 64;
        size += n;
    }
    size = (size + 63) / 64 * 64;
    if (size > 0) {
        auto* bytes = static_cast<uint8_t*>(alloc.Allocate(static_cast<unsigned int>(size)));
        std::memset(bytes, 0, static_cast<size_t>(size));
        int at = 0;
        for (int i = 0; i < s_daStrips.Count(); ++i) {
            const DynamicArrayND<int32_t, 32>& strip = s_daStrips[i];
            const int n = strip.Count() + 1;
            if (at / 64 != (at + n - 1) / 64) at = (at + 63) / 64 * 64;
            for (int k = 0; k < strip.Count(); ++k) bytes[at + k] = static_cast<uint8_t>(strip[k]);
            at += n;
        }
        group.iNumStripVerts = size;
        group.pStripIndices = bytes;
    }
    s_daStrips.Clear();
}

}  // namespace

// Folds x into [0, m]; a value equal to m stays.
void CheapMod(float& x, float m) {
    while (x < 0.0f) x += m;
    while (x > m) x -= m;
}

namespace {

float WaveSin(float t) {
    CheapMod(t, kTwoPi);
    float sign = 1.0f;
    if (t >= kPi) {
        t -= kPi;
        sign = -1.0f;
    }
    const float t2 = t * t;
    return sign * t * (0.997731f + t2 * (-0.160018f + t2 * 0.005971f));
}

float WaveCos(float t) { return -WaveSin(t - kHalfPi); }

}  // namespace

// ---- the chunks ----------------------------------------------------------------------------------

bool Layer::BuildWaterChunk() {
    m_linkActiveSplats.InitLinks();
    m_linkActiveSplats.owner = this;
    const int W = m_iWidth + 1, H = m_iHeight + 1;
    // The level loader refuses wider layers and layers without rows.
    if (m_iHeight <= 0 || m_iWidth <= 0 || m_iWidth > kMaxWaterWidth) return false;
    const int R = kBandVertices / W;
    const int N = W * H;
    int bands = N / ((R - 1) * W);
    if (bands * (R - 1) < m_iHeight) ++bands;

    VertexLighting* lighting = nullptr;
    if (m_LightingID != 0) {
        DataUnitRetrievalInfo info{m_LightingID, eDataTypeLighting, 1, 0};
        lighting = static_cast<VertexLighting*>(g_Lighting.GetByID(info));
        if (!lighting) return false;
        if (!lighting->IsValid()) {
            lighting->Release();
            return false;
        }
    }

    if (!m_pSplats) m_pSplats = new LayerSplatArray();
    int F = 0, r = 0;
    for (int b = 0, s = 0; b < bands; ++b, s += R - 1) {
        ++m_pSplats->m_nChunks;
        auto* chunk = new LandSplatChunk();
        m_pSplats->m_daChunks.Add(chunk);
        const int e = s + R - 1 < m_iHeight ? s + R - 1 : m_iHeight;
        chunk->m_rcElems = RECT{0, s, m_iWidth, e};
        const float h0 = VertHeight(0, 0);
        chunk->m_abbBounds.min =
            VECTOR3D(m_vOrigin.x, h0, m_vOrigin.z + static_cast<float>(s) * kLandElemSize);
        chunk->m_abbBounds.max = VECTOR3D(m_vOrigin.x + static_cast<float>(W) * kLandElemSize, h0 + 1.0f,
                                          m_vOrigin.z + static_cast<float>(e) * kLandElemSize);

        const int m = R * W < N - F ? R * W : N - F;
        const int count = (m + r + 7) / 8 * 8;
        chunk->m_nVerts = count;
        chunk->iNumVertexBuffers = 1;
        chunk->pVertexBuffers =
            static_cast<VUVertexBuffer*>(chunk->m_Allocator.Allocate(sizeof(VUVertexBuffer)));
        chunk->pVertexBuffers[0] = VUVertexBuffer{static_cast<uint16_t>(F), static_cast<uint16_t>(count)};
        chunk->pRenderGroups =
            static_cast<PolygonRenderGroup*>(chunk->m_Allocator.Allocate(sizeof(PolygonRenderGroup)));
        new (chunk->pRenderGroups) PolygonRenderGroup();
        chunk->iNumRenderGroups = 1;
        PolygonRenderGroup& group = chunk->pRenderGroups[0];
        group.iMaterial = 0;
        group.iNumTriangles = 0;
        group.iNumVBRefs = 1;
        group.pVBRefs = static_cast<VBReference*>(chunk->m_Allocator.Allocate(sizeof(VBReference)));
        group.pVBRefs[0] = VBReference{0, static_cast<uint8_t>(s * W - F)};

        // Strips zig-zag along each row, top vertex before bottom, at most 14 quads each.
        for (int z = s; z < e; ++z) {
            bool open = false;
            for (int x = 0; x < m_iWidth; ++x) {
                const LandElement* el = Elem(x, z);
                if (IsSkipped(el)) {
                    open = false;
                    continue;
                }
                group.iMaterial = el->m_wTexture;
                group.iNumTriangles += 2;
                const int v = z * W + x - F + 1;
                if (!open) {
                    DynamicArrayND<int32_t, 32>& strip = s_daStrips[s_daStrips.Grow(1)];
                    strip.Add(v);
                    strip.Add(v + W);
                    open = true;
                }
                DynamicArrayND<int32_t, 32>& strip = s_daStrips.Last();
                strip.Add(v + 1);
                strip.Add(v + W + 1);
                if (strip.Count() >= kStripClose) open = false;
            }
        }
        LayOutStrips(group, chunk->m_Allocator);

        // The next band's first vertex, rounded down to a multiple of 8, and what that left over.
        const int t = (b + 1) * (m - W);
        F = t / 8 * 8;
        r = t - F;
    }

    if (m_pSplats->m_nChunks > 0) {
        LandSplatChunk* first = m_pSplats->m_daChunks[0];
        // Padded like the field: the last band's range reads past the last vertex.
        first->m_pColors = AllocArray<PackedColor>(N + kRangePadding);
        const PackedColor* lit = lighting ? lighting->GetLightingData(0) : nullptr;
        const int litCount = lit ? lighting->GetNumColors(0) : 0;
        for (int i = 0; i < N; ++i) {
            if (i < litCount)
                first->m_pColors[i] = lit[i];
            else
                first->m_pColors[i].Set(127, 127, 127, 255);
        }
        for (LandSplatChunk* c : m_pSplats->m_daChunks) {
            c->CalculateMemoryUsage();
            LandSplatChunk::s_totalSplatMemoryUse += c->m_iMemoryUse;
        }
        m_linkActiveSplats.InsertAfter(s_linkAllActiveSplats.prev);
    }
    if (lighting) lighting->Release();
    FlushDataCache();
    return true;
}

// ---- the wave field ------------------------------------------------------------------------------

void Layer::FreeWaterHeightField() {
    ThreadSafeFree(s_lvhHeights);
    ThreadSafeFree(s_vNormals);
    s_lvhHeights = nullptr;
    s_vNormals = nullptr;
    s_iWaterFieldCapacity = 0;
}

void Layer::GetHeightsAndNormals(const ProcWaterTx* water) {
    if (!water || g_GameState.IsGamePaused()) return;
    int W = m_iWidth + 1, H = m_iHeight + 1;
    if (!s_lvhHeights && !s_vNormals) {
        s_iWaterFieldCapacity = FieldCapacity(this);
        s_lvhHeights = AllocArray<LayerVertexHeight>(s_iWaterFieldCapacity);
        s_vNormals = AllocArray<VECTOR3D>(s_iWaterFieldCapacity);
        s_iWaterLayerWidth = W;
        s_iWaterLayerHeight = H;
    } else if (W != s_iWaterLayerWidth || H != s_iWaterLayerHeight) {
        if (Output* out = g_Debug.GetOutput())
            out->Print("Water layer at position (%i,%i) not the same size as the other layers!\n", m_iXOrigin,
                       m_iZOrigin);
        if (s_iWaterLayerWidth < W) W = s_iWaterLayerWidth;
        if (s_iWaterLayerHeight < H) H = s_iWaterLayerHeight;
    }
    // A layer of the level that came after the field was made may be larger than it.
    if (W * H > s_iWaterFieldCapacity) return;
    s_rWaterTime += g_GameState.GetTimeStep();
    const float time = s_rWaterTime;

    // The bumps, all or none: one still loading leaves the frame without bumps.
    const int nBumps =
        water->m_daBumps.Count() < ProcWaterTx::kMaxBumps ? water->m_daBumps.Count() : ProcWaterTx::kMaxBumps;
    Waveform* waves[ProcWaterTx::kMaxBumps] = {};
    float phase[ProcWaterTx::kMaxBumps] = {};
    bool bumps = nBumps > 0;
    for (int j = 0; j < nBumps; ++j) {
        const WaveBump& bump = water->m_daBumps[j];
        waves[j] = g_pWaveformdb ? g_pWaveformdb->GetWaveformFromId(bump.m_Waveform) : nullptr;
        if (!waves[j] || !waves[j]->IsValid()) {
            bumps = false;
            continue;
        }
        // Kept within one waveform length: the clock never stops, and the wrap below would take
        // ever more steps with ever less precision.
        const float len = waves[j]->GetLengthInSeconds();
        const float cycles = bump.m_fSpeed != 0.0f ? time / bump.m_fSpeed : 0.0f;
        phase[j] = len * (cycles - std::floor(cycles));
    }

    // The z wave over the layer's depth, the x wave over its width, so that both tile.
    const float depth = static_cast<float>(static_cast<unsigned int>(m_iHeight));
    const float width = static_cast<float>(static_cast<unsigned int>(m_iWidth));
    const float kz = kTwoPi / (depth / static_cast<float>(water->m_iZAxisNumPeriods));
    const float pz = std::fmod(time * kTwoPi / water->m_fZAxisRevTime, kTwoPi);
    const float az = water->m_fZAxisAmplitude * kLandElemSize, sz0 = water->m_fZAxisAmplitude * kz;
    const float kx = kTwoPi / (width / static_cast<float>(water->m_iXAxisNumPeriods));
    const float px = std::fmod(time * kTwoPi / water->m_fXAxisRevTime, kTwoPi);
    const float ax = water->m_fXAxisAmplitude * kLandElemSize, sx0 = water->m_fXAxisAmplitude * kx;

    for (int x = 0; x < W; ++x) {
        for (float& m : mmMod) m = 0.0f;
        for (int z = 0; z < H; ++z) {
            float h = 0.0f, sx = 0.0f, sz = 0.0f;
            if (water->m_fZAxisAmplitude != 0.0f) {
                const float a = static_cast<float>(z) * kz + pz;
                h = WaveSin(a) * az;
                sz = WaveCos(a) * sz0;
            }
            if (water->m_fXAxisAmplitude != 0.0f) {
                const float a = static_cast<float>(x) * kx + px;
                h += WaveSin(a - kHalfPi) * ax;
                sx = WaveSin(a) * sx0;
            }
            if (bumps)
                for (int j = 0; j < nBumps; ++j) {
                    const WaveBump& bump = water->m_daBumps[j];
                    const float len = waves[j]->GetLengthInSeconds();
                    float u = (static_cast<float>(x) * bump.m_fCos + static_cast<float>(z) * bump.m_fSin) *
                                  bump.m_fInvStretch +
                              phase[j];
                    u -= mmMod[j];
                    if (len > 0.0f) {
                        while (u < 0.0f) {
                            u += len;
                            mmMod[j] -= len;
                        }
                        while (u > len) {
                            u -= len;
                            mmMod[j] += len;
                        }
                    }
                    const float v = waves[j]->GetFloatAtTime(u, 0, true) * bump.m_fAmplitude;
                    sx += bump.m_fCos * v;
                    sz += bump.m_fSin * v;
                }
            const int i = z * W + x;
            s_lvhHeights[i] = static_cast<LayerVertexHeight>((static_cast<int>(h) + 65536) >> 1);
            VECTOR3D n(sx, 1.0f, sz);
            n.Normalize();
            s_vNormals[i] = n;
        }
    }
    // The field tiles: the last row and column repeat the first.
    for (int x = 0; x < W; ++x) {
        s_lvhHeights[(H - 1) * W + x] = s_lvhHeights[x];
        s_vNormals[(H - 1) * W + x] = s_vNormals[x];
    }
    for (int z = 0; z < H; ++z) {
        s_lvhHeights[z * W + W - 1] = s_lvhHeights[z * W];
        s_vNormals[z * W + W - 1] = s_vNormals[z * W];
    }
    FlushDataCache();
    for (Waveform* w : waves)
        if (w) w->Release();
}

// ---- drawing -------------------------------------------------------------------------------------

Texture* Layer::GetFirstTextureID() {
    if (!m_pLand) return nullptr;
    for (int z = 0; z < m_iHeight; ++z)
        for (int x = 0; x < m_iWidth; ++x) {
            const LandElement* e = Elem(x, z);
            if (IsSkipped(e)) continue;
            Texture* t = m_pLand->GetTexture(e->m_wTexture);
            return t && t->IsValid() ? t : nullptr;
        }
    return nullptr;
}

void Layer::RenderWater(const VECTOR3D*, LayerRenderStruct& lrs) {
    if (!g_pRender || !g_pDisplay) return;
    RenderState state(RS_BLEND);
    state.Set(RS_TEXTUREWRAP, true);
    state.Set(RS_BLENDMODE, true);
    state.m_eBlendMode = eBlendAlpha;
    g_pRender->SetRenderState(state);
    m_uSplatFrame = static_cast<uint32_t>(g_GameState.GetRenderCounter());
    if (!HasSplats() && !BuildWaterChunk()) return;
    if (!HasSplats()) return;
    m_linkActiveSplats.Unlink();
    m_linkActiveSplats.InsertAfter(s_linkAllActiveSplats.prev);

    LandSplatChunk* first = m_pSplats->m_daChunks[0];
    Texture* texture = m_pLand ? m_pLand->GetTexture(first->pRenderGroups[0].iMaterial) : nullptr;
    if (!texture || !texture->IsValid()) return;
    if (!texture->GetPropertyClass() && pQFL) pQFL->ProcessTexture(texture);
    // Without a water property there are no waves and no alpha factors to map with.
    const auto* water = dynamic_cast<const ProcWaterTx*>(texture->GetPropertyClass());
    if (!water) return;
    if (s_dwLastRenderWavesComputed != m_uSplatFrame) {
        GetHeightsAndNormals(water);
        s_dwLastRenderWavesComputed = m_uSplatFrame;
    }
    if (!s_vNormals) return;

    VURenderer& vu = g_vurVURenderer;
    for (LandSplatChunk* chunk : m_pSplats->m_daChunks) {
        if (chunk->pRenderGroups[0].iNumTriangles == 0) continue;
        unsigned int mask = 0;
        if (g_pDisplay->GetWorldSpaceGuardFrustum().BBoxIsOutside(chunk->m_abbBounds, mask)) continue;
        vu.InitRenderer(g_pRender->GetWorldViewSF(), nullptr, chunk, eVURendererMesh);
        vu.FeatureFlags() = mask != 0 ? (vu.FeatureFlags() | kVUClip) : (vu.FeatureFlags() & ~kVUClip);
        vu.LockedTextures().Add(texture);
        vu.LockTextures();
        g_pRender->SetRenderIndex(vu.GetMeshRenderIndex());
        g_pRender->SendPacket(true, true);
        vu.SetFogScreen(lrs.m_pFogParams ? lrs.m_pFogParams : g_GameState.GetFogParams());
        vu.SetCurrentTexture(texture);
        vu.UploadFloatNormals(chunk, s_vNormals);
        vu.EnableEnviroMapping(camera.position, water->m_fAlphaCenter, water->m_fAlphaEdge);
        if (s_lvhHeights) {
            const RECT& r = chunk->m_rcElems;
            const VECTOR3D origin(m_vOrigin.x + static_cast<float>(r.left) * kLandElemSize, m_vOrigin.y,
                                  m_vOrigin.z + static_cast<float>(r.top) * kLandElemSize);
            vu.UploadHeightField(chunk, s_lvhHeights, first->m_pColors, origin, r.right - r.left + 1,
                                 r.bottom - r.top + 1, kLandElemSize);
        }
        vu.EndCurrentMesh(false);
        vu.RenderMesh();
    }
}
