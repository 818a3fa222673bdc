// Vertex-buffer meshes: one VBMesh per level of detail of a model that vector unit 1 draws. A mesh
// cuts the model's vertices into vertex buffers (ranges uploaded together) and its polygons into
// polygon render groups (strips of one material) and alpha render groups (translucent polygons the
// main processor sorts). Everything a mesh loads lives in its own chunk allocator; strip meshes are
// built from the strips on the first instanced draw and kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/Model/ModelTypes.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/Dynarray.h"

class DataResource;

// Hands out pieces of N-byte chunks (a larger request gets a chunk of its own); nothing is freed
// before the whole allocator. Every piece starts 16-byte aligned within its chunk.
template <int N>
class ChunkArrayAllocator {
public:
    struct Chunk {
        uint8_t* pMemory;
        int32_t iRemaining;  // may fall below 0 on an oversized piece; such a chunk serves nothing more
        int32_t iSize;
    };

    ChunkArrayAllocator() = default;
    ChunkArrayAllocator(const ChunkArrayAllocator&) = delete;
    ChunkArrayAllocator& operator=(const ChunkArrayAllocator&) = delete;
    ~ChunkArrayAllocator() { FreeAll(); }

    void* Allocate(unsigned int bytes);
    void FreeAll();

    int NumChunks() const { return m_Chunks.Count(); }
    int ChunkCapacity() const { return m_Chunks.Capacity(); }
    const Chunk& GetChunk(int i) const { return m_Chunks[i]; }
    // Bytes of the chunk list's slots and of every chunk.
    unsigned int MemoryUse() const;

private:
    DynamicArrayND<Chunk, 4> m_Chunks;
};

using VBMeshAllocator = ChunkArrayAllocator<1024>;

struct VUVertexBuffer {
    // The vector unit's position, colour and normal areas hold 225 vertices each; a buffer's
    // upload names its count in the 8-bit NUM of its unpacks, where 0 would mean 256.
    static constexpr int kMaxVertices = 225;

    uint16_t first;  // index into the model's vertices
    uint16_t count;

    int Load(DataResource& r);
};
static_assert(sizeof(VUVertexBuffer) == 4, "a vertex buffer is two u16");

struct VBReference {
    uint8_t index;     // a vertex buffer of this mesh
    uint8_t vuOffset;  // the first local index it covers (its place in the vector unit's vertex area)
};
static_assert(sizeof(VBReference) == 2, "a vertex-buffer reference is two bytes");

// One batch of strips prepared for the strip upload: per slot a UV pair, a position and a word
// (a Normal in a vertex slot, the strip's vertex count in its header slot).
struct StripMesh {
    // Slot count 0 and the three arrays freed (they come from the heap, one block each).
    void ClearData();
    // Bytes of the arrays that exist: 8, 12 and 4 a slot.
    int CalculateMemoryUse() const;

    int32_t iNumSlots = 0;
    float* pUVs = nullptr;
    VECTOR3D* pPositions = nullptr;
    uint32_t* pWords = nullptr;
};

class PolygonRenderGroup {
public:
    static constexpr uint16_t kNoIndex = 65535;
    static constexpr int kMaxBatchSlots = 240;
    static constexpr int kMaxStripVertices = 238;

    PolygonRenderGroup() = default;
    PolygonRenderGroup(const PolygonRenderGroup&) = delete;
    PolygonRenderGroup& operator=(const PolygonRenderGroup&) = delete;
    // Takes the other's arrays (groups kept in growable arrays move).
    PolygonRenderGroup(PolygonRenderGroup&& o) noexcept;
    ~PolygonRenderGroup();

    int Load(DataResource& r, VBMeshAllocator& allocator);
    uint32_t ComputeCRC() const;
    // Room for the strip length plus two more entries, made once.
    void AllocateAbsoluteIndices();
    void FreeAbsoluteIndices();
    // Clears every strip mesh of the capacity and frees the array (one heap block).
    void FreeStripMeshes();
    // The absolute indices while they exist, plus every strip mesh's arrays.
    int CalculateMemoryUse() const;

    uint16_t* pAbsoluteIndices = nullptr;
    int32_t iMaterial = -1;
    uint32_t dwGroupValue = 0;
    int32_t iNumVBRefs = 0;
    VBReference* pVBRefs = nullptr;
    int32_t iNumStripVerts = 0;  // strip length, breaks included
    // Local vertex numbers from 1; 0 separates strips. Loaded strips are padded with zeros to a
    // multiple of 64 bytes and their UVs to a multiple of 64 pairs: the vector unit reads whole
    // blocks of 64.
    uint8_t* pStripIndices = nullptr;
    int32_t iNumUVs = 0;
    float* pUVs = nullptr;  // a pair per strip entry
    StripMesh* pStripMeshes = nullptr;
    int32_t iStripMeshCapacity = 0;
    int32_t iNumStripMeshes = 0;
    int32_t iNumTriangles = 0;
    int32_t iNumStrips = 0;
};

struct AlphaRenderGroup {
    struct Range {
        uint16_t first;
        uint16_t count;
    };

    int Load(DataResource& r, VBMeshAllocator& allocator);

    int32_t iMaterial = -1;
    int32_t iNumRanges = 0;
    Range* pRanges = nullptr;
    int32_t iNumPolygons = 0;
    int32_t* pPolygons = nullptr;
};

class VBMesh {
public:
    VBMesh() { Initialize(); }
    VBMesh(const VBMesh&) = delete;
    VBMesh& operator=(const VBMesh&) = delete;
    ~VBMesh();

    void Initialize() {}
    // Reads one mesh of sub-resource 529; 0, or -1 when it is cut short or its counts cannot be.
    int Load(DataResource& r);

    void BuildAbsoluteIndices(int group);
    // Builds every group's strip meshes once and reports their memory to the model cache.
    void BuildStripMeshes(const VECTOR3D* vertices, const Normal* normals);
    void BuildStripMesh(int group, const VECTOR3D* vertices, const Normal* normals);
    unsigned int CalculateMemoryUse() const;

    // Whether every reference, range and index stays inside the mesh and a model of that many
    // vertices and polygons; the reason when not.
    bool Check(int numVertices, int numPolygons, const char** reason) const;

    int32_t bStripMeshesBuilt = 0;
    int32_t iNumVertexBuffers = 0;
    VUVertexBuffer* pVertexBuffers = nullptr;
    int32_t iNumRenderGroups = 0;
    PolygonRenderGroup* pRenderGroups = nullptr;
    int32_t iNumAlphaGroups = 0;
    AlphaRenderGroup* pAlphaGroups = nullptr;
    VBMeshAllocator m_Allocator;
};

// The meshes of a model by level of detail (level 0 first). Records come from a pool of 64-record
// blocks that the loader's thread takes from and any thread gives back to.
class VBMeshLODs {
public:
    static constexpr int kRecordsPerBlock = 64;

    struct Heap {
        Heap();
        ~Heap();
        void* Take();
        void Give(void* record);
        int NumBlocks() const { return blocks.Count(); }
        int NumFree() const { return freeList.Count(); }

        DynamicArrayND<VBMeshLODs*, 16> blocks;
        DynamicArrayND<VBMeshLODs*, 64> freeList;
        TLFastCriticalSection* lock;
    };
    static Heap& sm_VBMeshLODsHeap();

    static void* operator new(size_t size);
    static void operator delete(void* record);

    VBMeshLODs() = default;
    VBMeshLODs(const VBMeshLODs&) = delete;
    VBMeshLODs& operator=(const VBMeshLODs&) = delete;
    ~VBMeshLODs() { FreeMeshes(); }

    int Load(DataResource& r);
    void FreeMeshes();
    VBMesh* Get(int lod) { return &pMeshes[lod]; }

    VBMesh* pMeshes = nullptr;
    int32_t iCapacity = 0;
    int32_t iCount = 0;
};
