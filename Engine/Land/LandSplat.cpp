// Splat chunks: building them from a layer's hints, their strips, the splat cache that frees the
// least recently drawn layers' chunks, and the drawing of one chunk on the vector unit.
#include "Engine/Land/LandSplat.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Data/Waveform.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Include/ExceptionHandler.h"
#include "Include/ThreadSafe.h"

int LandSplatChunk::sm_iMaxSplatMemoryUse = 0;
int LandSplatChunk::s_totalSplatMemoryUse = 0;
DynamicArrayND<uint8_t, 0> LandSplat::s_daPS2StripIndices;
int g_iStripper_TotTris = 0;
int g_iStripper_TotIndices = 0;
LandMaterialLookup g_SplatMaterialLookup;
LandMaterialLookup g_mlMaterials;
const uint8_t kSplatAlpha[5] = {0, 108, 121, 128, 135};
int Layer::sm_fSplatsBuiltThisFrame = 0;
LayerSplatLink Layer::s_linkAllActiveSplats;
uint32_t Layer::sm_uSplatDrawPass = 0;

namespace {

constexpr int kDebugHardwareClipping = 22;
constexpr int kDebugTexturing = 15;
constexpr int kDebugSplatBaseOnly = 72;
constexpr int kDebugSplatDisableNoise = 73;
constexpr int kDebugColorZones = 123;
constexpr uint32_t kTextureNoSplatFormat = 1u << 29;

bool Flag(int f) { return g_pDebugFlags->GetState(f) != 0; }

template <class T>
T* AllocZeroed(int count, int multiple) {
    const int n = (count + multiple - 1) / multiple * multiple;
    void* p = ThreadSafeMalloc(static_cast<size_t>(n) * sizeof(T));
    if (!p) OutOfMemory();
    std::memset(p, 0, static_cast<size_t>(n) * sizeof(T));
    return static_cast<T*>(p);
}

// Blocks of 64 bytes: byte a and byte b lie in one when their block numbers agree.
bool SameBlock(int a, int b) { return a / 64 == b / 64; }

}  // namespace

// ---- the strip builder ---------------------------------------------------------------------------

void LandSplat::RenderGroupBuild_Start(PolygonRenderGroup& group, ChunkArrayAllocator<1024>& alloc) {
    group.iMaterial = 0;
    group.iNumVBRefs = 1;
    group.pVBRefs = static_cast<VBReference*>(alloc.Allocate(2));
    group.pVBRefs[0] = VBReference{0, 0};
    group.iNumTriangles = 0;
    m_pBuildGroup = &group;
    m_iStripLength = 0;
    s_daPS2StripIndices.SetSize(0);
}

void LandSplat::RenderGroupBuild_AddTri(int a, int b, int c) {
    PolygonRenderGroup& g = *m_pBuildGroup;
    DynamicArrayND<uint8_t, 0>& s = s_daPS2StripIndices;
    ++g.iNumTriangles;
    auto put = [&](int v) { s.Add(static_cast<uint8_t>(v)); };
    const int n = s.Count();
    if (n == 0) {
        put(a + 1);
        put(b + 1);
        put(c + 1);
        m_iStripLength = 3;
        return;
    }
    const int p = s[n - 2] - 1, q = s[n - 1] - 1;
    if (m_iStripLength < 28) {
        if (a == p && b == q && SameBlock(n, n + 2)) {
            put(c + 1);
            ++m_iStripLength;
            return;
        }
        if (a == q && b == p && SameBlock(n, n + 3)) {
            put(b + 1);
            put(c + 1);
            m_iStripLength += 2;
            return;
        }
    }
    put(0);
    if (!SameBlock(n, n + 4))
        while (s.Count() < (n + 4) / 64 * 64) put(0);
    put(a + 1);
    put(b + 1);
    put(c + 1);
    m_iStripLength = 3;
}

void LandSplat::RenderGroupBuild_Finish(ChunkArrayAllocator<1024>& alloc) {
    DynamicArrayND<uint8_t, 0>& s = s_daPS2StripIndices;
    s.Add(0);
    const int size = (s.Count() + 63) / 64 * 64;
    auto* bytes = static_cast<uint8_t*>(alloc.Allocate(static_cast<unsigned int>(size)));
    std::memcpy(bytes, s.Data(), static_cast<size_t>(s.Count()));
    std::memset(bytes + s.Count(), 0, static_cast<size_t>(size - s.Count()));
    m_pBuildGroup->iNumStripVerts = size;
    m_pBuildGroup->pStripIndices = bytes;
    s.SetSize(0);
    g_iStripper_TotIndices += size;
    g_iStripper_TotTris += m_pBuildGroup->iNumTriangles;
    m_pBuildGroup = nullptr;
}

int LandSplat::CalculateMemoryUsage() const {
    return static_cast<int>(sizeof(LandSplat)) + m_daAlpha.Capacity();
}

// ---- the chunk ---------------------------------------------------------------------------------

LandSplatChunk::LandSplatChunk()
    : m_iMemoryUse(0),
      m_rcElems{0, 0, 0, 0},
      m_pHeights(nullptr),
      m_pVertNormals(nullptr),
      m_pColors(nullptr),
      m_nVerts(0) {
    m_daSplats.SetSize(1);
    LandSplat& base = m_daSplats[0];
    std::memset(&base.m_TextureMatrix, 0, sizeof base.m_TextureMatrix);
    base.m_iTextureIndex = -1;
    base.m_iMaterialIndex = 0;
    base.m_iFirstVert = base.m_nVerts = 0;
    base.m_pBuildGroup = nullptr;
    base.m_iStripLength = 0;
}

LandSplatChunk::~LandSplatChunk() {
    s_totalSplatMemoryUse -= m_iMemoryUse;
    m_iMemoryUse = 0;
    ThreadSafeFree(m_pHeights);
    ThreadSafeFree(m_pVertNormals);
    ThreadSafeFree(m_pColors);
    // The groups live in the chunk's allocator; the mesh's destructor runs theirs.
}

void LandSplatChunk::AllocateVBMesh(int nVerts, int nSplats, bool bColors) {
    m_nVerts = nVerts;
    iNumVertexBuffers = 1;
    pVertexBuffers = static_cast<VUVertexBuffer*>(m_Allocator.Allocate(sizeof(VUVertexBuffer)));
    pVertexBuffers[0] = VUVertexBuffer{0, static_cast<uint16_t>(nVerts)};
    const int groups = 2 * nSplats - 1;
    pRenderGroups = static_cast<PolygonRenderGroup*>(
        m_Allocator.Allocate(static_cast<unsigned int>(sizeof(PolygonRenderGroup) * groups)));
    for (int i = 0; i < groups; ++i) new (&pRenderGroups[i]) PolygonRenderGroup();
    iNumRenderGroups = groups;
    m_pHeights = AllocZeroed<uint16_t>(nVerts, 8);
    m_pVertNormals = AllocZeroed<CompressedNormal>(nVerts, 4);
    m_pColors = bColors ? AllocZeroed<PackedColor>(nVerts, 4) : nullptr;
}

LandSplat* LandSplatChunk::GetSplat(int textureIndex) {
    if (textureIndex < 0) return &m_daSplats[0];
    for (int i = 1; i < m_daSplats.Count(); ++i)
        if (m_daSplats[i].m_iTextureIndex == textureIndex) return &m_daSplats[i];
    return nullptr;
}

LandSplat* LandSplatChunk::AddSplat(int textureIndex) {
    if (LandSplat* s = GetSplat(textureIndex)) return s;
    LandSplat& s = m_daSplats[m_daSplats.Grow(1)];
    std::memset(&s.m_TextureMatrix, 0, sizeof s.m_TextureMatrix);
    s.m_iTextureIndex = textureIndex;
    s.m_iMaterialIndex = 0;
    s.m_iFirstVert = s.m_nVerts = 0;
    s.m_pBuildGroup = nullptr;
    s.m_iStripLength = 0;
    return &s;
}

void LandSplatChunk::RemoveSplat(int textureIndex) {
    for (int i = 1; i < m_daSplats.Count(); ++i)
        if (m_daSplats[i].m_iTextureIndex == textureIndex) {
            m_daSplats.RemoveSwapLast(i);
            return;
        }
}

void LandSplatChunk::CalculateMemoryUsage() {
    int bytes = static_cast<int>(sizeof(LandSplatChunk));
    const int v4 = (m_nVerts + 3) / 4 * 4, v8 = (m_nVerts + 7) / 8 * 8;
    if (m_pColors) bytes += 4 * v4;
    if (m_pVertNormals) bytes += 4 * v4;
    if (m_pHeights) bytes += 2 * v8;
    bytes += static_cast<int>(CalculateMemoryUse()) - static_cast<int>(sizeof(VBMesh));
    for (const LandSplat& s : m_daSplats) bytes += s.CalculateMemoryUsage();
    m_iMemoryUse = bytes;
}

// The landscape's texture of a landscape material index, through the frame's lookup.
Texture* Landscape::GetTexture(int index) {
    auto* lookup = static_cast<LandMaterialLookup*>(m_pMaterialLookup);
    return lookup ? lookup->Get(index) : nullptr;
}

// ---- building --------------------------------------------------------------------------------

bool Layer::IsValidSplatTexture(int index) {
    if (!m_pLand || index < 0 || index >= m_pLand->GetLandMaterials().Size()) return false;
    Texture* t = m_pLand->GetTexture(index);
    if (!t || !t->GetPropertyClass()) return false;
    if (t->GetFlags() & kTextureNoSplatFormat) {
        if (Output* out = g_Debug.GetOutput())
            out->Error(
                "!!!! Splatting texture must convert to compatible format! uncheck box in level editor!\n");
        return false;
    }
    return true;
}

int Layer::GetSplatTextureIndex(DataUnitID id) {
    const int at = m_Materials.GetMaterialByTextureId(id);
    return at >= 0 ? at : m_Materials.AddTextureNoDuplicates(id);
}

bool Layer::HasSplats() const { return m_pSplats && m_pSplats->m_nChunks > 0; }

void Layer::UpdateSplatBoundingBox(LandSplatChunk* chunk) {
    const RECT& r = chunk->m_rcElems;
    float lo = 0, hi = 0;
    FindMinMaxHeight({r.left, r.top, r.right - r.left, r.bottom - r.top}, lo, hi);
    chunk->m_abbBounds.min =
        VECTOR3D(m_vOrigin.x + r.left * kLandElemSize, lo, m_vOrigin.z + r.top * kLandElemSize);
    chunk->m_abbBounds.max =
        VECTOR3D(m_vOrigin.x + r.right * kLandElemSize, hi, m_vOrigin.z + r.bottom * kLandElemSize);
}

void Layer::UpdateVertexHeights() {
    if (!HasSplats()) return;
    for (int i = 0; i < m_pSplats->m_daChunks.Count(); ++i) UpdateSplatHeights(m_pSplats->m_daChunks[i]);
}

void Layer::UpdateSplatHeights(LandSplatChunk* chunk) {
    if (!chunk->m_pHeights) return;
    const RECT& r = chunk->m_rcElems;
    int k = 0;
    for (int z = r.top; z <= r.bottom; ++z)
        for (int x = r.left; x <= r.right; ++x) chunk->m_pHeights[k++] = VertHeightInternal(x, z);
}

namespace {

// The element's triangles as chunk vertex indices: a, b on the element's first vertex row, d, c on
// the next; the diagonal by bit 0.
void EmitElement(LandSplat& pass, uint16_t flags, int a, int cols) {
    const int b = a + 1, d = a + cols, c = a + cols + 1;
    if (!(flags & kElemDiagonal)) {
        if (!(flags & 0x50)) pass.RenderGroupBuild_AddTri(a, d, b);
        if (!(flags & 0xA0)) pass.RenderGroupBuild_AddTri(d, b, c);
    } else {
        if (!(flags & 0x50)) pass.RenderGroupBuild_AddTri(d, a, c);
        if (!(flags & 0xA0)) pass.RenderGroupBuild_AddTri(a, c, b);
    }
}

bool s_bListedLandMaterials = false;

}  // namespace

void Layer::DiscardLastChunk() {
    --m_pSplats->m_nChunks;
    LandSplatChunk* chunk = m_pSplats->m_daChunks.Last();
    m_pSplats->m_daChunks.RemoveLast();
    delete chunk;
}

void Layer::AddSplatChunk(const LayerSplatHint& hint, const PackedColor* colours) {
    const RECT& r = hint.m_rcElems;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    const int cols = w + 1, rows = h + 1;
    ++m_pSplats->m_nChunks;
    auto* chunk = new LandSplatChunk();
    m_pSplats->m_daChunks.Add(chunk);
    chunk->m_rcElems = r;
    UpdateSplatBoundingBox(chunk);
    chunk->AllocateVBMesh(cols * rows, hint.m_nTextureIDs + 1, colours != nullptr);

    int k = 0;
    for (int z = r.top; z <= r.bottom; ++z)
        for (int x = r.left; x <= r.right; ++x, ++k) {
            if (colours) chunk->m_pColors[k] = colours[x + z * (m_iWidth + 1)];
            chunk->m_pVertNormals[k] = *GetNormal(x, z);
            chunk->m_pHeights[k] = VertHeightInternal(x, z);
        }

    // The base pass: the base texture's texel centres on the layer's vertices.
    LandSplat& base = *chunk->AddSplat(-1);
    base.m_iMaterialIndex = 0;
    {
        const float f = 1.0f / static_cast<float>(m_iSplatBaseTextureSize);
        const RECT& t = m_rcSplatBaseTexels;
        const float uLeft = (t.left + 0.5f) * f, uRight = (t.right + 0.5f) * f;
        const float vTop = (t.top + 0.5f) * f, vBottom = (t.bottom + 0.5f) * f;
        const float du = (uRight - uLeft) / (m_iWidth * kLandElemSize);
        const float dv = (vBottom - vTop) / (m_iHeight * kLandElemSize);
        float* m = base.m_TextureMatrix.m;
        std::memset(m, 0, sizeof base.m_TextureMatrix.m);
        m[0] = du;
        m[3] = uLeft - m_vOrigin.x * du;
        m[6] = dv;
        m[7] = vTop - m_vOrigin.z * dv;
        base.m_iFirstVert = 0;
        base.m_nVerts = chunk->m_nVerts;
    }
    base.RenderGroupBuild_Start(chunk->pRenderGroups[0], chunk->m_Allocator);
    for (int z = r.top; z < r.bottom; ++z) {
        int running = 0;
        for (int x = r.left; x < r.right; ++x) {
            LandElement* e = Elem(x, z);
            if (IsElemEmpty(e)) continue;
            if ((e->m_wFlags & 0x2) && !(e->m_wFlags & 0x50) && !(e->m_wFlags & 0xA0))
                e->m_wFlags = static_cast<uint16_t>((e->m_wFlags & ~kElemDiagonal) | running);
            running = e->m_wFlags & kElemDiagonal;
            EmitElement(base, e->m_wFlags, (z - r.top) * cols + (x - r.left), cols);
        }
    }
    base.RenderGroupBuild_Finish(chunk->m_Allocator);
    int group = 1;
    if (chunk->pRenderGroups[0].iNumTriangles == 0) {
        DiscardLastChunk();
        return;
    }

    // The passes' textures, as landscape material indices.
    const MaterialTable& land = m_pLand->GetLandMaterials();
    bool kept = false;
    for (int i = 0; i < hint.m_nTextureIDs; ++i) {
        const DataUnitID id = hint.m_aTextureIDs[i];
        const int index = land.GetMaterialByTextureId(id);
        if (index < 0) {
            Output* out = g_Debug.GetOutput();
            if (out)
                out->Debug("Couldn't find texture id in land mats: %08X\n", static_cast<unsigned int>(id));
            if (out && !s_bListedLandMaterials) {
                s_bListedLandMaterials = true;
                out->Debug("lmats:");
                for (int m = 0; m < land.Size(); ++m)
                    out->Debug("%08X,", static_cast<unsigned int>(land.GetTextureId(m)));
                out->Debug("\n");
            }
            continue;
        }
        if (IsValidSplatTexture(index)) {
            kept = true;
            chunk->AddSplat(index);
        }
    }
    if (!kept) {
        if (Output* out = g_Debug.GetOutput()) out->Debug("@@ splat punted : no splat textures!\n");
        DiscardLastChunk();
        return;
    }

    int made = 0;
    for (int s = 1; s < chunk->NumPasses(); ++s) {
        LandSplat& pass = chunk->Pass(s);
        const DataUnitID id = land.GetTextureId(pass.m_iTextureIndex);
        pass.m_iMaterialIndex = GetSplatTextureIndex(id);
        Texture* texture = m_pLand->GetTexture(pass.m_iTextureIndex);
        const auto* set = texture ? static_cast<const ProcTxTransSet*>(texture->GetPropertyClass()) : nullptr;
        const int tiling = set && set->GetBaseTiling() > 0 ? set->GetBaseTiling() : 1;
        const float scale = 1.0f / (static_cast<float>(tiling) * kLandElemSize);
        float* m = pass.m_TextureMatrix.m;
        std::memset(m, 0, sizeof pass.m_TextureMatrix.m);
        m[0] = scale;
        m[6] = scale;
        pass.RenderGroupBuild_Start(chunk->pRenderGroups[group], chunk->m_Allocator);
        ++group;
        // The hint's plane of this texture.
        int plane = -1;
        for (int i = 0; i < hint.m_nTextureIDs; ++i)
            if (hint.m_aTextureIDs[i] == id) plane = i;
        const uint8_t* bytes = plane >= 0 && hint.m_EVHints.m_pPlanes ? hint.m_EVHints.Plane(plane) : nullptr;
        const int pw = hint.m_EVHints.m_iWidth;
        int lowA = 0x7FFFFFFF, highC = -1;
        for (int z = r.top; z < r.bottom; ++z)
            for (int x = r.left; x < r.right; ++x) {
                const LandElement* e = Elem(x, z);
                if (IsElemEmpty(e)) continue;
                const bool carries =
                    !(e->m_wFlags & kElemNegativeTexture) && e->m_wTexture == pass.m_iTextureIndex;
                const bool near = bytes && (bytes[(z - r.top) * pw + (x - r.left)] & 0x10);
                if (!carries && !near) continue;
                const int a = (z - r.top) * cols + (x - r.left);
                EmitElement(pass, e->m_wFlags, a, cols);
                if (a < lowA) lowA = a;
                if (a + cols + 1 > highC) highC = a + cols + 1;
            }
        pass.RenderGroupBuild_Finish(chunk->m_Allocator);
        if (!(lowA < highC)) {
            pass.m_iTextureIndex = 0;
            pass.m_daAlpha.Clear();
            std::memset(m, 0, sizeof pass.m_TextureMatrix.m);
            continue;
        }
        pass.m_iFirstVert = lowA / 4 * 4;
        pass.m_nVerts = highC - pass.m_iFirstVert + 1;
        const int padded = (pass.m_nVerts + 15) / 16 * 16;
        pass.m_daAlpha.SetSize(padded);
        std::memset(pass.m_daAlpha.Data(), 0, static_cast<size_t>(padded));
        AlignedBoundingBox covered;
        covered.SetInvalid();
        for (int v = pass.m_iFirstVert; v <= highC; ++v) {
            const int vx = v % cols, vz = v / cols;
            const int n = bytes ? (bytes[vz * pw + vx] & 0x7) : 0;
            pass.m_daAlpha[v - pass.m_iFirstVert] = kSplatAlpha[n > 4 ? 4 : n];
            if (n > 0)
                covered.AddPoint(VECTOR3D(m_vOrigin.x + (r.left + vx) * kLandElemSize, m_vOrigin.y,
                                          m_vOrigin.z + (r.top + vz) * kLandElemSize));
        }
        if (covered.IsValid()) {
            VECTOR3D p;
            covered.GetCenter(p);
            m[3] -= std::trunc(pass.m_TextureMatrix.ComputeU(p));
            m[7] -= std::trunc(pass.m_TextureMatrix.ComputeV(p));
        }
        ++made;
    }
    if (made == 0) {
        if (Output* out = g_Debug.GetOutput()) out->Debug("@@ splat punted : no splats made!\n");
        DiscardLastChunk();
        return;
    }
    chunk->iNumRenderGroups = group;
    chunk->CalculateMemoryUsage();
    LandSplatChunk::s_totalSplatMemoryUse += chunk->m_iMemoryUse;
}

void Layer::BuildSplatChunk(bool bWait) {
    if (m_eType == eLayerWater || sm_fSplatsBuiltThisFrame) return;
    if (m_bSplatsBuilt) {
        m_Materials.Prefetch(7);
        return;
    }
    const PackedColor* colours = nullptr;
    DataUnit* lighting = nullptr;
    if (m_LightingID != 0) {
        DataUnitRetrievalInfo info{m_LightingID, eDataTypeLighting, 1, 0};
        lighting = g_Lighting.GetByID(info);
        if (!lighting) return;
        if (!lighting->IsValid()) {
            lighting->Release();
            return;
        }
    }
    // The layer's lit vertex colours (made from its lights when the level gives no unit).
    colours = m_pVertexColours;
    m_linkActiveSplats.InitLinks();
    m_linkActiveSplats.owner = this;
    const RECT& t = m_rcSplatBaseTexels;
    if (m_SplatBaseTextureID == 0 || t.left >= t.right || t.top >= t.bottom || m_iWidth == 0 ||
        m_iHeight == 0 || m_daSplatHints.Count() == 0) {
        m_bSplatsBuilt = 1;
        if (lighting) lighting->Release();
        return;
    }
    if (m_Materials.Size() == 0) {
        m_Materials.AddTextureNoDuplicates(m_SplatBaseTextureID);
        for (const LayerSplatHint& h : m_daSplatHints)
            for (int i = 0; i < h.m_nTextureIDs; ++i) m_Materials.AddTextureNoDuplicates(h.m_aTextureIDs[i]);
    }
    m_Materials.Prefetch(7);
    g_SplatMaterialLookup.SetUp(&m_Materials);
    bool ready = g_SplatMaterialLookup.TakeAll();
    if (!ready && bWait) {
        // Waits for what is still loading; a texture that failed is not waited for.
        for (int i = 0; i < m_Materials.Size(); ++i) {
            Texture* tx = m_Materials.GetTexture(i);
            if (tx && tx->IsPending()) g_Texturedb.WaitForPending();
            if (tx) tx->Release();
        }
        ready = true;
    }
    if (!ready) {
        g_SplatMaterialLookup.Release();
        if (lighting) lighting->Release();
        return;
    }
    m_bSplatsBuilt = 1;
    sm_fSplatsBuiltThisFrame = 1;
    m_pSplats = new LayerSplatArray();
    // The landscape's lookup serves the texture questions of the build.
    LandMaterialLookup* previous = static_cast<LandMaterialLookup*>(m_pLand->m_pMaterialLookup);
    LandMaterialLookup local;
    if (!previous) {
        local.SetUp(&m_pLand->GetLandMaterials());
        m_pLand->m_pMaterialLookup = &local;
    }
    for (const LayerSplatHint& h : m_daSplatHints) AddSplatChunk(h, colours);
    if (!previous) {
        m_pLand->m_pMaterialLookup = nullptr;
        local.Release();
    }
    g_SplatMaterialLookup.Release();
    if (m_pSplats->m_nChunks > 0) m_linkActiveSplats.InsertAfter(s_linkAllActiveSplats.prev);
    FlushDataCache();
    if (lighting) lighting->Release();
}

// ---- the splat cache -------------------------------------------------------------------------

void Layer::FreeSplats() {
    if (!m_pSplats) return;
    if (m_pSplats->m_nChunks > 0) m_linkActiveSplats.Unlink();
    m_pSplats->m_nChunks = 0;
    for (LandSplatChunk* c : m_pSplats->m_daChunks) delete c;
    m_pSplats->m_daChunks.Clear();
    delete m_pSplats;
    m_pSplats = nullptr;
    m_bSplatsBuilt = 0;
}

void Layer::FreeOldSplatsLRU() {
    if (LandSplatChunk::s_totalSplatMemoryUse < LandSplatChunk::sm_iMaxSplatMemoryUse) return;
    CircularLinkNode* head = &s_linkAllActiveSplats;
    CircularLinkNode* node = head->next;
    while (node != head) {
        Layer* layer = static_cast<LayerSplatLink*>(node)->owner;
        if (layer->m_uSplatFrame == sm_uSplatDrawPass) return;
        CircularLinkNode* next = node->next;
        layer->FreeSplats();
        if (LandSplatChunk::s_totalSplatMemoryUse < LandSplatChunk::sm_iMaxSplatMemoryUse) return;
        node = next;
    }
}

int Layer::GetSplatMemoryUse() const {
    int bytes = m_daSplatHints.Capacity() * static_cast<int>(sizeof(LayerSplatHint));
    for (const LayerSplatHint& h : m_daSplatHints)
        bytes += h.m_EVHints.m_iWidth * h.m_EVHints.m_iHeight * h.m_EVHints.m_nPlanes;
    if (m_pSplats) {
        bytes += static_cast<int>(sizeof(LayerSplatArray));
        for (const LandSplatChunk* c : m_pSplats->m_daChunks) bytes += c->m_iMemoryUse;
    }
    return bytes;
}

int Layer::GetSplatBaseTextureMemoryUse() const {
    if (m_SplatBaseTextureID == 0) return 0;
    const RECT& t = m_rcSplatBaseTexels;
    return (t.right - t.left + 1) * (t.bottom - t.top + 1) * 2;
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

// The zone colours of the developer view.
const uint32_t kZoneColours[32] = {
    0x808080, 0xE04040, 0x40E040, 0x4040E0, 0xE0E040, 0xE040E0, 0x40E0E0, 0xE09040,
    0x9040E0, 0x40E090, 0xE04090, 0x90E040, 0x4090E0, 0xC0C0C0, 0x804020, 0x208040,
    0x402080, 0x808020, 0x802080, 0x208080, 0xF0A0A0, 0xA0F0A0, 0xA0A0F0, 0xF0F0A0,
    0xF0A0F0, 0xA0F0F0, 0x606060, 0xB06030, 0x30B060, 0x6030B0, 0xB0B030, 0x30B0B0,
};

int s_iSplatErrors = 0;

}  // namespace

void Layer::BuildLayerLights(ActiveLightList& lights) const {
    const GlobalLighting& g = m_GlobalLighting;
    lights.afAmbient[0] = g.m_vAmbient.x;
    lights.afAmbient[1] = g.m_vAmbient.y;
    lights.afAmbient[2] = g.m_vAmbient.z;
    ActiveLightEntry& l = lights.aLights[0];
    l = ActiveLightEntry{};
    l.iType = 1;
    // The vector unit lights by the way the light travels; the layer keeps the way to the light.
    l.vVector = g.m_vDirection * -127.0f;
    l.afColor[0] = g.m_vColor.x;
    l.afColor[1] = g.m_vColor.y;
    l.afColor[2] = g.m_vColor.z;
    lights.iCount = 1;
}

void Layer::RenderSplat(LandSplatChunk* chunk, RenderState&) {
    if (!chunk->m_pHeights || !g_pDisplay || !g_pRender) return;
    if (g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(chunk->m_abbBounds)) return;
    const SimpleFrame& view = g_pRender->GetWorldViewSF();
    unsigned int mask = 0;
    if (g_pDisplay->GetWorldSpaceGuardFrustum().BBoxIsOutside(chunk->m_abbBounds, mask)) return;
    const bool clip = mask != 0;
    if (clip && !Flag(kDebugHardwareClipping)) return;

    Texture* baseTexture = g_SplatMaterialLookup.Get(0);
    if (baseTexture) baseTexture->SetMipDistanceLog2FromWorldSize(m_iSplatBaseTextureSize * kLandElemSize);
    int passes = Flag(kDebugSplatBaseOnly) ? 1 : chunk->NumPasses();
    if (passes > 10) {
        if (s_iSplatErrors++ < 9)
            if (Output* out = g_Debug.GetOutput())
                out->Error("Splat at %dx%d has too many passes! (%d)\n",
                           static_cast<int>(chunk->m_abbBounds.min.x / kLandElemSize),
                           static_cast<int>(chunk->m_abbBounds.min.z / kLandElemSize), passes);
        passes = 10;
    }
    const float zoom = g_pDisplay->GetCameraZoomLODScale();
    const float d2 = chunk->m_abbBounds.Distance2(camera.position) * zoom * zoom;

    RendererBase* renderer = g_pRender;
    VURenderer& vu = g_vurVURenderer;
    renderer->RSHW_EnableAlphaFromTexture(false);
    vu.InitRenderer(view, nullptr, chunk, eVURendererMesh);
    vu.FeatureFlags() = clip ? (vu.FeatureFlags() | kVUClip) : (vu.FeatureFlags() & ~kVUClip);
    vu.SetFogScreen(g_GameState.GetFogParams());

    ActiveLightList lights;
    lights.Shrink();
    if (Flag(kDebugColorZones)) {
        const NodeIndex zone = g_SceneGraph.GetParentZoneIndex(GetNodeIndex());
        const EngineSceneGraphNode* zn = zone ? g_SceneGraph.GetNode(zone) : nullptr;
        const uint32_t rgb = kZoneColours[zn ? 1 + zn->m_usZoneIndex % 31 : 0];
        const float c[3] = {((rgb >> 16) & 0xFF) * 0.5f / 255.0f, ((rgb >> 8) & 0xFF) * 0.5f / 255.0f,
                            (rgb & 0xFF) * 0.5f / 255.0f};
        for (int i = 0; i < 3; ++i) lights.afAmbient[i] = c[i];
        lights.iCount = 1;
        ActiveLightEntry& l = lights.aLights[0];
        l = ActiveLightEntry{};
        l.iType = 1;
        l.vVector = VECTOR3D(0.57735f, 0.57735f, 0.57735f);
        for (int i = 0; i < 3; ++i) l.afColor[i] = c[i];
        vu.SetLighting(eModelLightingVertex, nullptr, &lights,
                       reinterpret_cast<const Normal*>(chunk->m_pVertNormals), 1.0f);
    } else {
        // The layer's global light on the vector unit, from the chunk's normals.
        BuildLayerLights(lights);
        vu.SetLighting(eModelLightingVertex, nullptr, &lights,
                       reinterpret_cast<const Normal*>(chunk->m_pVertNormals), 1.0f);
    }

    // Passes near enough to draw.
    int selected[10];
    Texture* textures[10];
    int nSelected = 0;
    if (Flag(kDebugTexturing))
        for (int s = 1; s < passes; ++s) {
            LandSplat& pass = chunk->Pass(s);
            if (chunk->pRenderGroups[s].iNumTriangles == 0 || pass.m_nVerts == 0) continue;
            Texture* t = g_SplatMaterialLookup.Get(pass.m_iMaterialIndex);
            if (!t) continue;
            const auto* set = static_cast<const ProcTxTransSet*>(t->GetPropertyClass());
            const float fade = set ? set->GetSplatFadeDistance() : 1.0f;
            if (!(d2 < fade * fade)) continue;
            selected[nSelected] = s;
            textures[nSelected++] = t;
            vu.LockedTextures().Add(t);
        }
    if (baseTexture) vu.LockedTextures().Add(baseTexture);
    vu.LockTextures();
    renderer->SendPacket(true, true);

    vu.SetCurrentTexture(baseTexture);
    vu.SetTextureMatrix(chunk->Pass(0).m_TextureMatrix, eTextureStageBase, 0, 0);
    const RECT& r = chunk->m_rcElems;
    const VECTOR3D origin((m_iXOrigin + r.left) * kLandElemSize, m_vOrigin.y,
                          (m_iZOrigin + r.top) * kLandElemSize);
    vu.UploadHeightField(chunk, chunk->m_pHeights, chunk->m_pColors, origin, r.right - r.left + 1,
                         r.bottom - r.top + 1, kLandElemSize);

    const int sweeps = Flag(kDebugSplatDisableNoise) ? 1 : 2;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        if (sweep == 1) renderer->RSHW_EnableAlphaFromTexture(false);
        for (int i = 0; i < nSelected; ++i) {
            LandSplat& pass = chunk->Pass(selected[i]);
            Texture* t = textures[i];
            const auto* set = static_cast<const ProcTxTransSet*>(t->GetPropertyClass());
            float D = set ? set->GetSplatFadeDistance() : 1.0f;
            if (sweep == 1) {
                if (!(t->GetFlags() & 0xF0000)) continue;
                const float noise = set ? set->GetNoiseFadeDistance() : 0.0f;
                if (noise < D) D = noise;
                if (!(d2 < D * D)) continue;
            }
            vu.SetCurrentTexture(t);
            vu.SetTextureMatrix(pass.m_TextureMatrix, eTextureStageSecondUV, pass.m_iFirstVert,
                                pass.m_nVerts);
            vu.UploadAlphaValues(pass.m_daAlpha.Data(), pass.m_iFirstVert, pass.m_nVerts);
            vu.SetDetailDropOff(D / (zoom > 0 ? zoom : 1.0f), pass.m_iFirstVert, pass.m_nVerts);
            vu.UploadRenderGroup(chunk->pRenderGroups[selected[i]]);
        }
    }
    vu.EndCurrentMesh(false);
    vu.RenderMesh();
    renderer->RSHW_EnableAlphaFromTexture(false);
}
