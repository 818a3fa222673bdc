#include "Engine/Render/StripBuffers.h"

#include <initializer_list>

#include "Include/ThreadSafe.h"

void StripMesh::ClearData() {
    m_iVertexCount = 0;
    for (void** p : {&m_pData8, &m_pData12, &m_pData4}) {
        ThreadSafeFree(*p);
        *p = nullptr;
    }
}

int StripMesh::CalculateMemoryUse() const {
    return (m_pData8 ? 8 * m_iVertexCount : 0) + (m_pData12 ? 12 * m_iVertexCount : 0) +
           (m_pData4 ? 4 * m_iVertexCount : 0);
}

void PolygonRenderGroup::AllocateAbsoluteIndices() {
    if (m_pwAbsoluteIndices) return;
    m_pwAbsoluteIndices =
        static_cast<uint16_t*>(ThreadSafeMalloc(static_cast<size_t>(m_iIndexCount) * 2 + 4));
}

void PolygonRenderGroup::FreeAbsoluteIndices() {
    ThreadSafeFree(m_pwAbsoluteIndices);
    m_pwAbsoluteIndices = nullptr;
}

int PolygonRenderGroup::CalculateMemoryUse() const {
    int bytes = m_pwAbsoluteIndices ? 2 * m_iIndexCount : 0;
    for (int i = 0; i < m_iStripMeshCount; ++i) bytes += m_pStripMeshes[i].CalculateMemoryUse();
    return bytes;
}

PolygonRenderGroup::~PolygonRenderGroup() {
    FreeAbsoluteIndices();
    if (m_pStripMeshes) {
        for (int i = 0; i < m_iStripMeshCapacity; ++i) m_pStripMeshes[i].~StripMesh();
        ThreadSafeFree(m_pStripMeshes);
    }
    m_pStripMeshes = nullptr;
    m_iStripMeshCapacity = m_iStripMeshCount = 0;
    m_iIndexCount = m_iTriangleCount = m_iStripCount = 0;
}
