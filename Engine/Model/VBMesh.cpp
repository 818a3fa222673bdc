#include "Engine/Model/VBMesh.h"

#include <cstring>
#include <new>

#include "Engine/Data/CRC32.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

// ---- Chunk allocator --------------------------------------------------------------------------------

template <int N>
void* ChunkArrayAllocator<N>::Allocate(unsigned int bytes) {
    const int32_t rounded = static_cast<int32_t>((bytes + 15u) & ~15u);
    Chunk* chunk = nullptr;
    if (bytes <= static_cast<unsigned int>(N)) {
        for (Chunk& c : m_Chunks)
            if (c.iRemaining >= static_cast<int32_t>(bytes)) {
                chunk = &c;
                break;
            }
    }
    if (!chunk) {
        const unsigned int size = bytes > static_cast<unsigned int>(N) ? bytes : static_cast<unsigned int>(N);
        Chunk c;
        c.pMemory = static_cast<uint8_t*>(ThreadSafeMalloc(size));
        c.iRemaining = static_cast<int32_t>(size);
        c.iSize = static_cast<int32_t>(size);
        m_Chunks.Add(c);
        chunk = &m_Chunks.Last();
    }
    void* piece = chunk->pMemory + (chunk->iSize - chunk->iRemaining);
    chunk->iRemaining -= rounded;
    return piece;
}

template <int N>
void ChunkArrayAllocator<N>::FreeAll() {
    for (Chunk& c : m_Chunks) ThreadSafeFree(c.pMemory);
    m_Chunks.Clear();
}

template <int N>
unsigned int ChunkArrayAllocator<N>::MemoryUse() const {
    unsigned int bytes = 12u * static_cast<unsigned int>(m_Chunks.Capacity());
    for (int i = 0; i < m_Chunks.Count(); ++i) bytes += static_cast<unsigned int>(m_Chunks[i].iSize);
    return bytes;
}

template class ChunkArrayAllocator<1024>;

namespace {

// Counts read from disc must fit the bytes left, at `each` bytes per record at least.
bool CountFits(DataResource& r, int count, unsigned int each) {
    return count >= 0 && static_cast<uint64_t>(count) * each <= r.BytesRemaining();
}

int ReadRaw(DataResource& r, void* to, unsigned int bytes) {
    if (bytes == 0) return 0;
    unsigned int got = bytes;
    if (r.ReadData(to, &got) != 0 || got != bytes) return -1;
    return 0;
}

bool ReadU16Pair(DataResource& r, uint16_t& first, uint16_t& count) {
    int a = 0, b = 0;
    if (r.Read(&a) != 0 || r.Read(&b) != 0) return false;
    first = static_cast<uint16_t>(a);
    count = static_cast<uint16_t>(b);
    // Stored as u16: a value that does not fit would name other vertices than the data meant.
    return a >= 0 && a <= 0xFFFF && b >= 0 && b <= 0xFFFF;
}

DataCache* ModelCache() { return DatabaseManager::GetDataCache(eDataTypeModel); }

}  // namespace

int VUVertexBuffer::Load(DataResource& r) { return ReadU16Pair(r, first, count) ? 0 : -1; }

// ---- Polygon render groups ----------------------------------------------------------------------------

PolygonRenderGroup::PolygonRenderGroup(PolygonRenderGroup&& o) noexcept
    : pAbsoluteIndices(o.pAbsoluteIndices),
      iMaterial(o.iMaterial),
      dwGroupValue(o.dwGroupValue),
      iNumVBRefs(o.iNumVBRefs),
      pVBRefs(o.pVBRefs),
      iNumStripVerts(o.iNumStripVerts),
      pStripIndices(o.pStripIndices),
      iNumUVs(o.iNumUVs),
      pUVs(o.pUVs),
      pStripMeshes(o.pStripMeshes),
      iStripMeshCapacity(o.iStripMeshCapacity),
      iNumStripMeshes(o.iNumStripMeshes),
      iNumTriangles(o.iNumTriangles),
      iNumStrips(o.iNumStrips) {
    o.pAbsoluteIndices = nullptr;
    o.pStripMeshes = nullptr;
    o.iStripMeshCapacity = 0;
    o.iNumStripMeshes = 0;
}

void StripMesh::ClearData() {
    iNumSlots = 0;
    ThreadSafeFree(pUVs);
    ThreadSafeFree(pPositions);
    ThreadSafeFree(pWords);
    pUVs = nullptr;
    pPositions = nullptr;
    pWords = nullptr;
}

int StripMesh::CalculateMemoryUse() const {
    return (pUVs ? 8 * iNumSlots : 0) + (pPositions ? 12 * iNumSlots : 0) + (pWords ? 4 * iNumSlots : 0);
}

PolygonRenderGroup::~PolygonRenderGroup() {
    FreeAbsoluteIndices();
    FreeStripMeshes();
    iNumStripVerts = iNumTriangles = iNumStrips = 0;
}

int PolygonRenderGroup::Load(DataResource& r, VBMeshAllocator& allocator) {
    int refs = 0, strip = 0, uvs = 0;
    if (r.Read(&iMaterial) != 0 || r.Read(&refs) != 0) return -1;
    if (refs >= 1) {
        if (!CountFits(r, refs, 2)) return -1;
        pVBRefs = static_cast<VBReference*>(allocator.Allocate(2u * static_cast<unsigned int>(refs)));
        if (ReadRaw(r, pVBRefs, 2u * static_cast<unsigned int>(refs)) != 0) return -1;
        iNumVBRefs = refs;
    }
    if (r.Read(&dwGroupValue) != 0 || r.Read(&strip) != 0) return -1;
    if (strip >= 1) {
        if (!CountFits(r, strip, 1)) return -1;
        const unsigned int padded = (static_cast<unsigned int>(strip) + 63u) & ~63u;
        pStripIndices = static_cast<uint8_t*>(allocator.Allocate(padded));
        std::memset(pStripIndices, 0, padded);
        if (ReadRaw(r, pStripIndices, static_cast<unsigned int>(strip)) != 0) return -1;
        iNumStripVerts = strip;
    }
    if (r.Read(&uvs) != 0) return -1;
    if (uvs >= 1) {
        if (!CountFits(r, uvs, 8)) return -1;
        const unsigned int padded = (static_cast<unsigned int>(uvs) + 63u) & ~63u;
        pUVs = static_cast<float*>(allocator.Allocate(8u * padded));
        std::memset(static_cast<void*>(pUVs), 0, 8u * padded);
        for (int i = 0; i < 2 * uvs; ++i)
            if (r.Read(&pUVs[i]) != 0) return -1;
        iNumUVs = uvs;
    }
    return 0;
}

uint32_t PolygonRenderGroup::ComputeCRC() const {
    CRC32 crc;
    crc.Start();
    crc.Add(static_cast<unsigned int>(iMaterial));
    crc.Add(static_cast<unsigned int>(dwGroupValue));
    if (iNumStripVerts > 0) crc.AddArray(pStripIndices, static_cast<unsigned int>(iNumStripVerts));
    crc.Finish();
    return crc.Value();
}

void PolygonRenderGroup::AllocateAbsoluteIndices() {
    if (pAbsoluteIndices) return;
    pAbsoluteIndices = static_cast<uint16_t*>(ThreadSafeMalloc(static_cast<size_t>(iNumStripVerts) * 2 + 4));
}

void PolygonRenderGroup::FreeAbsoluteIndices() {
    if (!pAbsoluteIndices) return;
    ThreadSafeFree(pAbsoluteIndices);
    pAbsoluteIndices = nullptr;
}

void PolygonRenderGroup::FreeStripMeshes() {
    if (pStripMeshes) {
        for (int i = 0; i < iStripMeshCapacity; ++i) pStripMeshes[i].ClearData();
        ThreadSafeFree(pStripMeshes);
    }
    pStripMeshes = nullptr;
    iStripMeshCapacity = 0;
    iNumStripMeshes = 0;
}

int PolygonRenderGroup::CalculateMemoryUse() const {
    int bytes = pAbsoluteIndices ? 2 * iNumStripVerts : 0;
    for (int i = 0; i < iNumStripMeshes; ++i) bytes += pStripMeshes[i].CalculateMemoryUse();
    return bytes;
}

int AlphaRenderGroup::Load(DataResource& r, VBMeshAllocator& allocator) {
    int ranges = 0, polygons = 0;
    if (r.Read(&iMaterial) != 0 || r.Read(&ranges) != 0) return -1;
    if (ranges > 0) {
        if (!CountFits(r, ranges, 8)) return -1;
        pRanges = static_cast<Range*>(allocator.Allocate(4u * static_cast<unsigned int>(ranges)));
        for (int i = 0; i < ranges; ++i)
            if (!ReadU16Pair(r, pRanges[i].first, pRanges[i].count)) return -1;
        iNumRanges = ranges;
    }
    if (r.Read(&polygons) != 0) return -1;
    if (polygons > 0) {
        if (!CountFits(r, polygons, 4)) return -1;
        pPolygons = static_cast<int32_t*>(allocator.Allocate(4u * static_cast<unsigned int>(polygons)));
        for (int i = 0; i < polygons; ++i)
            if (r.Read(&pPolygons[i]) != 0) return -1;
        iNumPolygons = polygons;
    }
    return 0;
}

// ---- Meshes -------------------------------------------------------------------------------------------

VBMesh::~VBMesh() {
    for (int i = 0; i < iNumRenderGroups; ++i) pRenderGroups[i].~PolygonRenderGroup();
    iNumRenderGroups = 0;
    iNumAlphaGroups = 0;
    m_Allocator.FreeAll();
}

int VBMesh::Load(DataResource& r) {
    int buffers = 0, groups = 0, alphas = 0;
    if (r.Read(&buffers) != 0 || !CountFits(r, buffers, 8)) return -1;
    if (buffers > 0) {
        pVertexBuffers =
            static_cast<VUVertexBuffer*>(m_Allocator.Allocate(4u * static_cast<unsigned int>(buffers)));
        for (int i = 0; i < buffers; ++i) pVertexBuffers[i] = VUVertexBuffer{0, 0};
        iNumVertexBuffers = buffers;
        for (int i = 0; i < buffers; ++i)
            if (pVertexBuffers[i].Load(r) != 0) return -1;
    }
    // A polygon group is at least five i32 long, an alpha group three.
    if (r.Read(&groups) != 0 || !CountFits(r, groups, 20)) return -1;
    if (groups > 0) {
        void* block = m_Allocator.Allocate(static_cast<unsigned int>(sizeof(PolygonRenderGroup)) *
                                           static_cast<unsigned int>(groups));
        pRenderGroups = static_cast<PolygonRenderGroup*>(block);
        for (int i = 0; i < groups; ++i) new (&pRenderGroups[i]) PolygonRenderGroup;
        iNumRenderGroups = groups;
        for (int i = 0; i < groups; ++i)
            if (pRenderGroups[i].Load(r, m_Allocator) != 0) return -1;
    }
    if (r.Read(&alphas) != 0) return -1;
    if (alphas >= 1) {
        if (!CountFits(r, alphas, 12)) return -1;
        void* block = m_Allocator.Allocate(static_cast<unsigned int>(sizeof(AlphaRenderGroup)) *
                                           static_cast<unsigned int>(alphas));
        pAlphaGroups = static_cast<AlphaRenderGroup*>(block);
        for (int i = 0; i < alphas; ++i) new (&pAlphaGroups[i]) AlphaRenderGroup;
        iNumAlphaGroups = alphas;
        for (int i = 0; i < alphas; ++i)
            if (pAlphaGroups[i].Load(r, m_Allocator) != 0) return -1;
    }
    return 0;
}

bool VBMesh::Check(int numVertices, int numPolygons, const char** reason) const {
    auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    // A buffer inside the vertices keeps every absolute index it gives below the vertex count.
    for (int i = 0; i < iNumVertexBuffers; ++i) {
        if (pVertexBuffers[i].first + pVertexBuffers[i].count > numVertices)
            return fail("vertex buffer beyond the vertices");
        if (pVertexBuffers[i].count < 1 || pVertexBuffers[i].count > VUVertexBuffer::kMaxVertices)
            return fail("vertex buffer of no vertices or more than the vector unit holds");
    }
    for (int g = 0; g < iNumRenderGroups; ++g) {
        const PolygonRenderGroup& group = pRenderGroups[g];
        for (int k = 0; k < group.iNumVBRefs; ++k) {
            const VBReference ref = group.pVBRefs[k];
            if (ref.index >= iNumVertexBuffers) return fail("vertex-buffer reference beyond the buffers");
            if (ref.vuOffset + pVertexBuffers[ref.index].count > VUVertexBuffer::kMaxVertices)
                return fail("vertex buffer placed beyond the vector unit's vertex area");
        }
        if (group.iNumStripVerts > 0 && group.iNumUVs < group.iNumStripVerts)
            return fail("fewer UVs than strip entries");
        for (int k = 0; k < 2 * group.iNumUVs; ++k)
            if (!WithinModelLimit(group.pUVs[k], kMaxTextureCoordinate))
                return fail("texture coordinate not finite or out of range");
    }
    for (int a = 0; a < iNumAlphaGroups; ++a) {
        const AlphaRenderGroup& group = pAlphaGroups[a];
        for (int k = 0; k < group.iNumRanges; ++k)
            if (group.pRanges[k].first + group.pRanges[k].count > numVertices)
                return fail("alpha range beyond the vertices");
        for (int k = 0; k < group.iNumPolygons; ++k)
            if (group.pPolygons[k] < 0 || group.pPolygons[k] >= numPolygons)
                return fail("alpha polygon beyond the polygons");
    }
    return true;
}

void VBMesh::BuildAbsoluteIndices(int g) {
    PolygonRenderGroup& group = pRenderGroups[g];
    group.AllocateAbsoluteIndices();
    for (int k = 0; k < group.iNumStripVerts; ++k) {
        group.pAbsoluteIndices[k] = PolygonRenderGroup::kNoIndex;
        const int b = group.pStripIndices[k];
        if (b == 0) continue;
        const int local = b - 1;
        bool found = false;
        for (int h = g; h >= 0 && !found; --h) {
            const PolygonRenderGroup& other = pRenderGroups[h];
            for (int r = 0; r < other.iNumVBRefs; ++r) {
                const VBReference ref = other.pVBRefs[r];
                if (ref.index >= iNumVertexBuffers) continue;
                const VUVertexBuffer& vb = pVertexBuffers[ref.index];
                if (ref.vuOffset <= local && local - ref.vuOffset < vb.count) {
                    group.pAbsoluteIndices[k] = static_cast<uint16_t>(local - ref.vuOffset + vb.first);
                    found = true;
                    break;
                }
            }
        }
    }
}

void VBMesh::BuildStripMeshes(const VECTOR3D* vertices, const Normal* normals) {
    if (bStripMeshesBuilt) return;
    const unsigned int before = CalculateMemoryUse();
    for (int g = 0; g < iNumRenderGroups; ++g)
        if (pRenderGroups[g].iNumStripMeshes == 0) BuildStripMesh(g, vertices, normals);
    const unsigned int after = CalculateMemoryUse();
    if (after != before)
        if (DataCache* cache = ModelCache()) cache->UpdateMemoryUsage(static_cast<int>(after - before));
    bStripMeshesBuilt = 1;
}

namespace {

// A run of strip entries: [start, start + length) of the absolute indices, and whether a break
// follows (only then does the strip get its header).
struct StripRun {
    int32_t start;
    int32_t length;
    int32_t terminated;
};

struct Batch {
    int32_t firstRun;
    int32_t numRuns;
    int32_t slots;
};

}  // namespace

void VBMesh::BuildStripMesh(int g, const VECTOR3D* vertices, const Normal* normals) {
    PolygonRenderGroup& group = pRenderGroups[g];
    if (!group.pAbsoluteIndices) BuildAbsoluteIndices(g);
    const uint16_t* abs = group.pAbsoluteIndices;

    // The strips, each cut into pieces of at most 238 vertices. A piece after the first repeats
    // the last two vertices of the one before and starts at an even offset, so the triangles and
    // their winding stay those of the whole strip.
    DynamicArrayND<StripRun, 16> runs;
    auto addStrip = [&runs](int start, int length, bool terminated) {
        constexpr int kMax = PolygonRenderGroup::kMaxStripVertices;
        int offset = 0;
        while (length - offset > kMax) {
            runs.Add(StripRun{start + offset, kMax, 1});
            offset += kMax - 2;
        }
        runs.Add(StripRun{start + offset, length - offset, terminated ? 1 : 0});
    };
    int start = 0, length = 0;
    for (int k = 0; k < group.iNumStripVerts; ++k) {
        if (abs[k] != PolygonRenderGroup::kNoIndex) {
            if (length == 0) start = k;
            ++length;
        } else if (length > 0) {
            addStrip(start, length, true);
            length = 0;
        }
    }
    if (length > 0) addStrip(start, length, false);

    // Batches below 240 slots: a strip takes its vertices and its header slot.
    DynamicArrayND<Batch, 4> batches;
    Batch current{0, 0, 0};
    for (int i = 0; i < runs.Count(); ++i) {
        const int cost = runs[i].length + 1;
        if (current.numRuns > 0 && current.slots + cost >= PolygonRenderGroup::kMaxBatchSlots) {
            batches.Add(current);
            current = Batch{i, 0, 0};
        }
        current.slots += runs[i].terminated ? cost : runs[i].length;
        ++current.numRuns;
    }
    if (current.numRuns > 0 || batches.Count() == 0) batches.Add(current);

    group.FreeStripMeshes();
    group.pStripMeshes =
        static_cast<StripMesh*>(ThreadSafeMalloc(sizeof(StripMesh) * static_cast<size_t>(batches.Count())));
    for (int b = 0; b < batches.Count(); ++b) new (&group.pStripMeshes[b]) StripMesh;
    group.iStripMeshCapacity = batches.Count();
    group.iNumStripMeshes = batches.Count();

    Normal zero{0, 0, 0, 127};
    for (int b = 0; b < batches.Count(); ++b) {
        const Batch& batch = batches[b];
        StripMesh& mesh = group.pStripMeshes[b];
        if (batch.slots > PolygonRenderGroup::kMaxBatchSlots)
            continue;  // left empty; cannot happen once split
        const int slots = (batch.slots + 1 + 3) & ~3;
        mesh.iNumSlots = slots;
        const auto n = static_cast<size_t>(slots);
        mesh.pUVs = static_cast<float*>(ThreadSafeMalloc(8 * n));
        mesh.pPositions = static_cast<VECTOR3D*>(ThreadSafeMalloc(12 * n));
        mesh.pWords = static_cast<uint32_t*>(ThreadSafeMalloc(4 * n));
        std::memset(static_cast<void*>(mesh.pUVs), 0, 8 * n);
        std::memset(static_cast<void*>(mesh.pPositions), 0, 12 * n);
        std::memset(static_cast<void*>(mesh.pWords), 0, 4 * n);
        int t = 1;
        for (int i = batch.firstRun; i < batch.firstRun + batch.numRuns; ++i) {
            const StripRun& run = runs[i];
            for (int j = run.start; j < run.start + run.length; ++j, ++t) {
                const uint16_t a = abs[j];
                mesh.pPositions[t] = vertices[a];
                if (j < group.iNumUVs) {
                    mesh.pUVs[2 * t] = group.pUVs[2 * j];
                    mesh.pUVs[2 * t + 1] = group.pUVs[2 * j + 1];
                }
                std::memcpy(&mesh.pWords[t], normals ? &normals[a] : &zero, 4);
            }
            if (run.terminated) mesh.pWords[t - run.length - 1] = static_cast<uint32_t>(run.length);
            ++t;  // past the next strip's header slot
        }
    }

    group.FreeAbsoluteIndices();
    FlushDataCache();
}

unsigned int VBMesh::CalculateMemoryUse() const {
    unsigned int bytes = sizeof(VBMesh);
    for (int g = 0; g < iNumRenderGroups; ++g)
        bytes += static_cast<unsigned int>(pRenderGroups[g].CalculateMemoryUse());
    return bytes + m_Allocator.MemoryUse();
}

// ---- Level-of-detail records and their pool --------------------------------------------------------

VBMeshLODs::Heap::Heap() : lock(new TLFastCriticalSection) {}

VBMeshLODs::Heap::~Heap() {
    for (VBMeshLODs* block : blocks) ThreadSafeFree(block);
    blocks.Clear();
    freeList.Clear();
    delete lock;
    lock = nullptr;
}

// The loader's result thread takes while the main thread may give back: the pool's lists change
// only under its lock. Growing a list or adding a block allocates under it, which the allocator
// lock (always taken after this one) allows.
void* VBMeshLODs::Heap::Take() {
    lock->Enter();
    if (freeList.Count() == 0) {
        auto* block = static_cast<VBMeshLODs*>(ThreadSafeMalloc(sizeof(VBMeshLODs) * kRecordsPerBlock));
        blocks.Add(block);
        for (int i = 0; i < kRecordsPerBlock; ++i) freeList.Add(&block[i]);
    }
    VBMeshLODs* record = freeList.Last();
    freeList.RemoveLast();
    lock->Leave();
    return record;
}

void VBMeshLODs::Heap::Give(void* record) {
    lock->Enter();
    freeList.Add(static_cast<VBMeshLODs*>(record));
    lock->Leave();
}

VBMeshLODs::Heap& VBMeshLODs::sm_VBMeshLODsHeap() {
    static Heap heap;
    return heap;
}

void* VBMeshLODs::operator new(size_t) { return sm_VBMeshLODsHeap().Take(); }

void VBMeshLODs::operator delete(void* record) {
    if (record) sm_VBMeshLODsHeap().Give(record);
}

void VBMeshLODs::FreeMeshes() {
    delete[] pMeshes;
    pMeshes = nullptr;
    iCapacity = 0;
    iCount = 0;
}

int VBMeshLODs::Load(DataResource& r) {
    int levels = 0;
    if (r.Read(&levels) != 0) return -1;
    FreeMeshes();
    // A mesh is at least three i32 long.
    if (!CountFits(r, levels, 12)) return -1;
    if (levels == 0) return 0;
    pMeshes = new VBMesh[static_cast<size_t>(levels)];
    iCapacity = levels;
    iCount = levels;
    for (int i = 0; i < levels; ++i)
        if (pMeshes[i].Load(r) != 0) return -1;
    return 0;
}
