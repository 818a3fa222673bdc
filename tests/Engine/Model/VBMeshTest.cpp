// Vertex-buffer meshes: the chunk allocator, absolute indices, strip batching and splitting, group
// CRCs, the record pool and the memory reported for strip meshes.
#include <zlib.h>

#include <map>
#include <memory>
#include <tuple>

#include "ModelTestSupport.h"

namespace {
namespace vbmeshtest_cpp {

using namespace modeltest;

std::unique_ptr<VBMeshLODs> LoadMesh(const tools::VBMeshRecord& record) {
    std::vector<uint8_t> bytes = tools::EncodeModelVertexBuffers({record});
    DataResource r(eDataResourceRead, tools::kModelVertexBuffersType, bytes.data(),
                   static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<VBMeshLODs> lods(new VBMeshLODs);
    EXPECT_EQ(lods->Load(r), 0);
    return lods;
}

std::vector<VECTOR3D> Line(int n) {
    std::vector<VECTOR3D> v;
    for (int i = 0; i < n; ++i) v.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    return v;
}

// One group over one buffer of `vertices` vertices, with the given strips (local numbers from 1).
tools::VBMeshRecord Strips(int vertices, const std::vector<std::vector<uint8_t>>& strips,
                           bool breakLast = true) {
    tools::VBMeshRecord m;
    m.buffers = {{0, vertices}};
    tools::VBGroupRecord g;
    g.refs = {{0, 0}};
    for (size_t s = 0; s < strips.size(); ++s) {
        g.strip.insert(g.strip.end(), strips[s].begin(), strips[s].end());
        if (breakLast || s + 1 < strips.size()) g.strip.push_back(0);
    }
    for (size_t k = 0; k < g.strip.size(); ++k) {
        g.uvs.push_back(static_cast<float>(k));
        g.uvs.push_back(0.5f);
    }
    m.groups = {g};
    return m;
}

std::vector<uint8_t> Seq(int first, int n) {
    std::vector<uint8_t> s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<uint8_t>(first + i));
    return s;
}

TEST(ChunkArrayAllocator, PiecesAreAlignedAndLargeOnesGetTheirOwnChunk) {
    VBMeshAllocator a;
    auto* p20 = static_cast<uint8_t*>(a.Allocate(20));
    ASSERT_EQ(a.NumChunks(), 1);
    EXPECT_EQ(a.GetChunk(0).iSize, 1024);
    EXPECT_EQ(a.GetChunk(0).iRemaining, 1024 - 32);
    auto* p1025 = static_cast<uint8_t*>(a.Allocate(1025));
    ASSERT_EQ(a.NumChunks(), 2);
    EXPECT_EQ(a.GetChunk(1).iSize, 1025);
    EXPECT_LT(a.GetChunk(1).iRemaining, 0) << "an odd oversized piece leaves its chunk below 0";
    EXPECT_EQ(p1025, a.GetChunk(1).pMemory);
    auto* p3 = static_cast<uint8_t*>(a.Allocate(3));
    EXPECT_EQ(p3, p20 + 32) << "served from the first chunk with room";
    EXPECT_EQ(a.NumChunks(), 2);
    a.Allocate(1000);  // the first chunk has 976 left
    EXPECT_EQ(a.NumChunks(), 3);
    EXPECT_EQ(a.MemoryUse(), 12u * static_cast<unsigned int>(a.ChunkCapacity()) + 1024 + 1025 + 1024);
}

TEST(VBMesh, AbsoluteIndicesSearchThisGroupAndEarlierOnes) {
    tools::VBMeshRecord m;
    m.buffers = {{10, 4}, {50, 3}};
    tools::VBGroupRecord g0, g1;
    g0.refs = {{0, 0}};
    g0.strip = {1, 2, 3, 0};
    g0.uvs.resize(8);
    g1.refs = {{1, 4}};
    g1.strip = {2, 6, 9, 0, 5};
    g1.uvs.resize(10);
    m.groups = {g0, g1};
    auto lods = LoadMesh(m);
    VBMesh& mesh = *lods->Get(0);
    mesh.BuildAbsoluteIndices(1);
    const uint16_t* a = mesh.pRenderGroups[1].pAbsoluteIndices;
    EXPECT_EQ(a[0], 11) << "local 1: the earlier group's buffer";
    EXPECT_EQ(a[1], 51) << "local 5: this group's buffer from local 4";
    EXPECT_EQ(a[2], 65535) << "local 8: no reference covers it";
    EXPECT_EQ(a[3], 65535) << "a break";
    EXPECT_EQ(a[4], 50);
}

TEST(VBMesh, StripsBatchBelow240SlotsWithHeadersAndPadding) {
    auto lods = LoadMesh(Strips(250, {Seq(1, 100), Seq(101, 100), Seq(201, 50)}));
    VBMesh& mesh = *lods->Get(0);
    const std::vector<VECTOR3D> v = Line(250);
    mesh.BuildStripMeshes(v.data(), nullptr);
    const PolygonRenderGroup& g = mesh.pRenderGroups[0];
    ASSERT_EQ(g.iNumStripMeshes, 2);
    EXPECT_EQ(g.pStripMeshes[0].iNumSlots, 204);
    EXPECT_EQ(g.pStripMeshes[1].iNumSlots, 52);
    EXPECT_EQ(g.pAbsoluteIndices, nullptr) << "freed once the strips are built";
    const StripMesh& s0 = g.pStripMeshes[0];
    EXPECT_EQ(s0.pWords[0], 100u);
    EXPECT_EQ(s0.pWords[101], 100u);
    EXPECT_EQ(s0.pPositions[1], v[0]);
    EXPECT_EQ(s0.pPositions[102], v[100]);
    EXPECT_FLOAT_EQ(s0.pUVs[2 * 102], 101.0f) << "the UV of strip entry 101";
    const uint32_t zeroNormal = 127u << 24;
    EXPECT_EQ(s0.pWords[1], zeroNormal);
    EXPECT_EQ(s0.pWords[201], zeroNormal);
    for (int t = 202; t < 204; ++t) EXPECT_EQ(s0.pWords[t], 0u) << "the batch ends in zero slots";
    EXPECT_EQ(g.pStripMeshes[1].pWords[0], 50u);
    EXPECT_EQ(g.pStripMeshes[1].pPositions[50], v[249]);
}

TEST(VBMesh, LeadingBreaksAreIgnoredAndNormalsAreCopied) {
    tools::VBMeshRecord m = Strips(8, {Seq(1, 4)});
    m.groups[0].strip.insert(m.groups[0].strip.begin(), {0, 0});
    m.groups[0].uvs.insert(m.groups[0].uvs.begin(), 4, 0.0f);
    auto lods = LoadMesh(m);
    VBMesh& mesh = *lods->Get(0);
    const std::vector<VECTOR3D> v = Line(8);
    std::vector<Normal> n(8, Normal{1, 2, 3, 127});
    mesh.BuildStripMeshes(v.data(), n.data());
    const PolygonRenderGroup& g = mesh.pRenderGroups[0];
    ASSERT_EQ(g.iNumStripMeshes, 1);
    EXPECT_EQ(g.pStripMeshes[0].iNumSlots, 8);  // 5 slots + the end slot, padded to 8
    EXPECT_EQ(g.pStripMeshes[0].pWords[0], 4u);
    uint32_t expected;
    std::memcpy(&expected, &n[0], 4);
    EXPECT_EQ(g.pStripMeshes[0].pWords[1], expected);
}

// Strips longer than 238 vertices are cut with two vertices of overlap at even offsets: the
// triangles, with their winding, are those of the whole strip.
TEST(VBMesh, LongStripsAreSplitNotDropped) {
    std::vector<uint8_t> longStrip;
    for (int i = 0; i < 700; ++i) longStrip.push_back(static_cast<uint8_t>(1 + (i * 7) % 250));
    auto lods = LoadMesh(Strips(250, {Seq(1, 30), longStrip, Seq(1, 239)}));
    VBMesh& mesh = *lods->Get(0);
    const std::vector<VECTOR3D> v = Line(250);
    mesh.BuildStripMeshes(v.data(), nullptr);
    const PolygonRenderGroup& g = mesh.pRenderGroups[0];

    using Tri = std::tuple<int, int, int>;
    auto oriented = [](int a, int b, int c, bool flip) { return flip ? Tri{a, c, b} : Tri{a, b, c}; };
    std::map<Tri, int> want, got;
    auto addStrip = [&](std::map<Tri, int>& into, const std::vector<int>& s) {
        for (size_t k = 0; k + 2 < s.size(); ++k) ++into[oriented(s[k], s[k + 1], s[k + 2], k % 2 == 1)];
    };
    for (const auto& s : {Seq(1, 30), longStrip, Seq(1, 239)}) {
        std::vector<int> abs;
        for (uint8_t b : s) abs.push_back(b - 1);
        addStrip(want, abs);
    }
    for (int b = 0; b < g.iNumStripMeshes; ++b) {
        const StripMesh& m = g.pStripMeshes[b];
        ASSERT_GT(m.iNumSlots, 0);
        ASSERT_LE(m.iNumSlots, 240);
        for (int t = 0; t < m.iNumSlots && m.pWords[t] != 0;) {
            const int n = static_cast<int>(m.pWords[t]);
            ASSERT_LE(n, 238);
            std::vector<int> s;
            for (int j = 1; j <= n; ++j) s.push_back(static_cast<int>(m.pPositions[t + j].x));
            addStrip(got, s);
            t += n + 1;
        }
    }
    EXPECT_EQ(got, want);
}

TEST(VBMesh, StripMeshesAreBuiltOnceAndTheirMemoryReportedOnce) {
    auto lods = LoadMesh(Strips(20, {Seq(1, 10), Seq(5, 12)}));
    VBMesh& mesh = *lods->Get(0);
    const std::vector<VECTOR3D> v = Line(20);
    DataCache& cache = g_Modeldb;
    const int before = cache.GetMemoryUsage();
    const unsigned int meshBefore = mesh.CalculateMemoryUse();
    mesh.BuildStripMeshes(v.data(), nullptr);
    const int grown = cache.GetMemoryUsage() - before;
    EXPECT_EQ(grown, static_cast<int>(mesh.CalculateMemoryUse() - meshBefore));
    EXPECT_EQ(grown, 24 * 28) << "one batch of 25 slots rounds to 28; 24 bytes a slot";
    const StripMesh* first = mesh.pRenderGroups[0].pStripMeshes;
    mesh.BuildStripMeshes(v.data(), nullptr);
    EXPECT_EQ(cache.GetMemoryUsage() - before, grown);
    EXPECT_EQ(mesh.pRenderGroups[0].pStripMeshes, first);
    cache.UpdateMemoryUsage(-grown);
}

TEST(VBMesh, GroupCRCCoversMaterialValueAndStrip) {
    tools::VBMeshRecord m = Strips(8, {Seq(1, 5)});
    m.groups[0].material = 3;
    m.groups[0].value = 0xA1B2C3D4u;
    auto lods = LoadMesh(m);
    const PolygonRenderGroup& g = lods->Get(0)->pRenderGroups[0];
    std::vector<uint8_t> bytes = {3, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 1, 2, 3, 4, 5, 0};
    EXPECT_EQ(g.ComputeCRC(), static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
    tools::VBMeshRecord other = m;
    other.groups[0].strip[2] = 7;
    auto lods2 = LoadMesh(other);
    EXPECT_NE(lods2->Get(0)->pRenderGroups[0].ComputeCRC(), g.ComputeCRC());
}

TEST(VBMesh, AlphaGroupsAndTheirAbsence) {
    tools::VBMeshRecord m = Strips(8, {Seq(1, 3)});
    m.alphas.push_back({2, {{0, 3}, {5, 2}}, {0, 4, 1}});
    auto lods = LoadMesh(m);
    const VBMesh& mesh = *lods->Get(0);
    ASSERT_EQ(mesh.iNumAlphaGroups, 1);
    EXPECT_EQ(mesh.pAlphaGroups[0].iMaterial, 2);
    EXPECT_EQ(mesh.pAlphaGroups[0].pRanges[1].first, 5);
    EXPECT_EQ(mesh.pAlphaGroups[0].pPolygons[1], 4);
    tools::VBMeshRecord none = Strips(8, {Seq(1, 3)});
    auto lods2 = LoadMesh(none);
    EXPECT_EQ(lods2->Get(0)->iNumAlphaGroups, 0);
    EXPECT_EQ(lods2->Get(0)->pAlphaGroups, nullptr);
}

TEST(VBMeshLODs, RecordsComeFromBlocksOf64) {
    VBMeshLODs::Heap& heap = VBMeshLODs::sm_VBMeshLODsHeap();
    const int blocks = heap.NumBlocks();
    const int free = heap.NumFree();
    std::vector<VBMeshLODs*> taken;
    for (int i = 0; i < free + 65; ++i) taken.push_back(new VBMeshLODs);
    EXPECT_EQ(heap.NumBlocks(), blocks + 2);
    for (VBMeshLODs* r : taken) delete r;
    EXPECT_EQ(heap.NumFree(), free + 128);
}

}  // namespace vbmeshtest_cpp
}  // namespace
