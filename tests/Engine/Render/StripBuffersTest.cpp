// The strip buffers' memory figures and their release.
#include <gtest/gtest.h>

#include <new>

#include "Engine/Render/StripBuffers.h"
#include "Include/ThreadSafe.h"

namespace {

TEST(StripBuffersTest, MemoryUseCountsTheArraysThatExist) {
    auto* group = new PolygonRenderGroup();
    group->m_iIndexCount = 30;
    EXPECT_EQ(group->CalculateMemoryUse(), 0);
    group->AllocateAbsoluteIndices();
    uint16_t* indices = group->m_pwAbsoluteIndices;
    ASSERT_NE(indices, nullptr);
    indices[31] = 7;  // room for the count plus two
    group->AllocateAbsoluteIndices();
    EXPECT_EQ(group->m_pwAbsoluteIndices, indices);
    EXPECT_EQ(group->CalculateMemoryUse(), 60);

    group->m_iStripMeshCapacity = 2;
    group->m_iStripMeshCount = 2;
    group->m_pStripMeshes = static_cast<StripMesh*>(ThreadSafeMalloc(2 * sizeof(StripMesh)));
    for (int i = 0; i < 2; ++i) new (&group->m_pStripMeshes[i]) StripMesh();
    StripMesh& full = group->m_pStripMeshes[0];
    full.m_iVertexCount = 10;
    full.m_pData8 = ThreadSafeMalloc(80);
    full.m_pData12 = ThreadSafeMalloc(120);
    full.m_pData4 = ThreadSafeMalloc(40);
    EXPECT_EQ(full.CalculateMemoryUse(), 240);
    StripMesh& part = group->m_pStripMeshes[1];
    part.m_iVertexCount = 10;
    part.m_pData12 = ThreadSafeMalloc(120);
    EXPECT_EQ(part.CalculateMemoryUse(), 120);
    EXPECT_EQ(group->CalculateMemoryUse(), 60 + 240 + 120);

    part.ClearData();
    EXPECT_EQ(part.m_iVertexCount, 0);
    EXPECT_EQ(part.m_pData12, nullptr);
    group->FreeAbsoluteIndices();
    EXPECT_EQ(group->CalculateMemoryUse(), 240);
    delete group;  // frees the rest; the sanitizer build sees any leak
}

}  // namespace
