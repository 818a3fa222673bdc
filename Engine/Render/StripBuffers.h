// The memory bookkeeping of the strip buffers a vertex-buffer mesh keeps per render group: three
// optional per-vertex arrays per strip mesh and the group's absolute vertex indices.
#pragma once

#include <cstdint>

struct StripMesh {
    StripMesh() = default;
    ~StripMesh() { ClearData(); }
    StripMesh(const StripMesh&) = delete;
    StripMesh& operator=(const StripMesh&) = delete;

    // Count 0 and the three arrays freed.
    void ClearData();
    // Bytes of the arrays that exist: 8, 12 and 4 a vertex.
    int CalculateMemoryUse() const;

    int m_iVertexCount = 0;
    void* m_pData8 = nullptr;
    void* m_pData12 = nullptr;
    void* m_pData4 = nullptr;
};

struct PolygonRenderGroup {
    PolygonRenderGroup() = default;
    ~PolygonRenderGroup();
    PolygonRenderGroup(const PolygonRenderGroup&) = delete;
    PolygonRenderGroup& operator=(const PolygonRenderGroup&) = delete;

    // Room for the index count plus two more entries, made once.
    void AllocateAbsoluteIndices();
    void FreeAbsoluteIndices();
    // The indices when they exist, plus every strip mesh's arrays.
    int CalculateMemoryUse() const;

    uint16_t* m_pwAbsoluteIndices = nullptr;
    int m_iIndexCount = 0;
    // m_iStripMeshCapacity meshes made in one ThreadSafeMalloc block, m_iStripMeshCount in use.
    StripMesh* m_pStripMeshes = nullptr;
    int m_iStripMeshCapacity = 0;
    int m_iStripMeshCount = 0;
    int m_iTriangleCount = 0;
    int m_iStripCount = 0;
};
