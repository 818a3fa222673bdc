// The strip buffers' memory figures and their release.
#include <gtest/gtest.h>

#include <new>

#include "Engine/Render/StripBuffers.h"
#include "Include/ThreadSafe.h"

namespace {
namespace stripbufferstest_cpp {

TEST(StripBuffersTest, MemoryUseCountsTheArraysThatExist) {
    auto* group = new PolygonRenderGroup();
    group->iNumStripVerts = 30;
    EXPECT_EQ(group->CalculateMemoryUse(), 0);
    group->AllocateAbsoluteIndices();
    uint16_t* indices = group->pAbsoluteIndices;
    ASSERT_NE(indices, nullptr);
    indices[31] = 7;  // room for the count plus two
    group->AllocateAbsoluteIndices();
    EXPECT_EQ(group->pAbsoluteIndices, indices);
    EXPECT_EQ(group->CalculateMemoryUse(), 60);

    group->iStripMeshCapacity = 2;
    group->iNumStripMeshes = 2;
    group->pStripMeshes = static_cast<StripMesh*>(ThreadSafeMalloc(2 * sizeof(StripMesh)));
    for (int i = 0; i < 2; ++i) new (&group->pStripMeshes[i]) StripMesh();
    StripMesh& full = group->pStripMeshes[0];
    full.iNumSlots = 10;
    full.pUVs = static_cast<float*>(ThreadSafeMalloc(80));
    full.pPositions = static_cast<VECTOR3D*>(ThreadSafeMalloc(120));
    full.pWords = static_cast<uint32_t*>(ThreadSafeMalloc(40));
    EXPECT_EQ(full.CalculateMemoryUse(), 240);
    StripMesh& part = group->pStripMeshes[1];
    part.iNumSlots = 10;
    part.pPositions = static_cast<VECTOR3D*>(ThreadSafeMalloc(120));
    EXPECT_EQ(part.CalculateMemoryUse(), 120);
    EXPECT_EQ(group->CalculateMemoryUse(), 60 + 240 + 120);

    part.ClearData();
    EXPECT_EQ(part.iNumSlots, 0);
    EXPECT_EQ(part.pPositions, nullptr);
    group->FreeAbsoluteIndices();
    EXPECT_EQ(group->CalculateMemoryUse(), 240);
    delete group;  // frees the rest; the sanitizer build sees any leak
}

}  // namespace stripbufferstest_cpp
}  // namespace
