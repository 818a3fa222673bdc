// Instanced meshes: batches and their render caches, the per-instance chain, instance lighting,
// the box cull and the strip-mesh uploads, and many instances drawn over many frames.
#include "Engine/Render/InstanceRenderer.h"

#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/World/RenderedResource.h"
#include "tests/Engine/Render/VUTestSupport.h"

namespace {
namespace instancerenderertest_cpp {

using namespace vutest;

SimpleFrame FrameAt(float x, float y, float z) {
    SimpleFrame f;
    f.SetPosition(VECTOR3D(x, y, z));
    return f;
}

// A mesh whose groups carry ready strip meshes as the model code lays them out: a header slot whose
// word is the strip's vertex count, the strip's vertices, then a zero slot, padded to 4 slots.
struct StripTestMesh {
    StripTestMesh(int groupCount, int verticesPerStrip, bool withNormals) {
        const int n = verticesPerStrip;
        const int slots = (n + 2 + 3) / 4 * 4;
        groups.resize(static_cast<size_t>(groupCount));
        strips.resize(static_cast<size_t>(groupCount));
        positions.resize(static_cast<size_t>(slots));
        uvs.resize(2 * static_cast<size_t>(slots));
        words.resize(static_cast<size_t>(slots));
        words[0] = Normal{static_cast<signed char>(n), 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            positions[1 + i] =
                VECTOR3D(static_cast<float>(i % 2) * 100.0f, static_cast<float>(i / 2) * 100.0f, 0.0f);
            uvs[2 * (1 + i)] = static_cast<float>(i % 2);
            uvs[2 * (1 + i) + 1] = static_cast<float>(i / 2) / 8.0f;
            words[1 + i] = Normal{0, 0, 127, 0};
        }
        for (int g = 0; g < groupCount; ++g) {
            strips[g] = StripMesh{slots, uvs.data(), positions.data(),
                                  withNormals ? reinterpret_cast<uint32_t*>(words.data()) : nullptr};
            groups[g].iMaterial = g;
            groups[g].pStripMeshes = &strips[g];
            groups[g].iNumStripMeshes = 1;
            groups[g].iStripMeshCapacity = 1;
        }
        mesh.iNumRenderGroups = groupCount;
        mesh.pRenderGroups = groups.data();
        mesh.bStripMeshesBuilt = true;
        normals = words;
    }
    ~StripTestMesh() {
        // The groups and strips are the vectors' below, not the mesh's to free.
        for (PolygonRenderGroup& g : groups) {
            g.pStripMeshes = nullptr;
            g.iNumStripMeshes = 0;
            g.iStripMeshCapacity = 0;
        }
        mesh.iNumRenderGroups = 0;
        mesh.pRenderGroups = nullptr;
    }
    StripTestMesh(const StripTestMesh&) = delete;
    StripTestMesh& operator=(const StripTestMesh&) = delete;
    VBMesh mesh;
    std::vector<PolygonRenderGroup> groups;
    std::vector<StripMesh> strips;
    std::vector<VECTOR3D> positions;
    std::vector<float> uvs;
    std::vector<Normal> words;
    std::vector<Normal> normals;
};

class InstanceTest : public VUFixture {
protected:
    VUCommandChain& InstanceRing() { return *vu().CurrentSet().m_pInstanceChain; }

    void Render(StripTestMesh& m, InstanceRenderData& data, const ActiveLightList& lights, bool cull,
                EModelLighting mode = eModelLightingVertex) {
        RenderState state(RS_NOBLEND);
        const BoundingBox box(VECTOR3D(-10, -10, -10), VECTOR3D(20, 0, 0), VECTOR3D(0, 20, 0),
                              VECTOR3D(0, 0, 20));
        g_InstanceRenderer.RenderInstanceMesh(&m.mesh, &data, View(), &fog, mode, lights, nullptr, nullptr,
                                              m.normals.data(), 0.0f, false, 1.0f, nullptr, box, cull,
                                              nullptr, state);
    }

    FogParams fog = Fog();
};

TEST_F(InstanceTest, ACachedBatchKeepsItsMatricesAndFreesItsFrames) {
    InstanceRenderData data(10, false);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(data.AddFrame(i, FrameAt(static_cast<float>(i), 2.0f, 3.0f)));
    EXPECT_EQ(data.GetMemoryUsage(), 10u * 48u);
    data.BuildRenderCache();
    EXPECT_EQ(data.GetNumFrames(), 10);
    EXPECT_EQ(data.GetMemoryUsage(), (6u * 10u + 2u) * 16u);  // 992: the frame array is gone
    EXPECT_EQ(data.FrameCapacity(), 0);

    const DMASourceChainPacket* c = data.GetRenderCache();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0].tag, 0x10000000u);
    EXPECT_EQ(c[1].tag, 0x10000005u);  // cnt 5 with FLUSH, UNPACK 4 @24
    EXPECT_EQ(c[1].upper, 0x6C040018ull << 32 | 0x11000000u);
    EXPECT_EQ(vutest::AsFloat(static_cast<uint32_t>(c[1 + 6 * 7 + 4].tag)), 7.0f);  // instance 7's x
    EXPECT_EQ(c[6 * 10 + 1].tag, 0x60000000u);
    data.BuildRenderCache();  // nothing left to build from
    EXPECT_EQ(data.GetRenderCache(), c);

    // Drawing a cached batch calls the cache itself: nothing goes into the instance ring.
    StripTestMesh m(1, 8, true);
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    const uint32_t before = InstanceRing().m_dwCursor;
    Render(m, data, lights, false);
    EXPECT_EQ(InstanceRing().m_dwCursor, before);
    bool calls = false;
    for (const Tag& t : WalkCurrent().tags) calls |= t.id == 5 && t.address == DmaPhysical(c);
    EXPECT_TRUE(calls);
}

TEST_F(InstanceTest, BatchesWithLightsAreNeverCachedAndCostSixteenQuadwordsAnInstance) {
    InstanceRenderData data(3, true);
    for (int i = 0; i < 3; ++i) data.AddFrame(i, FrameAt(1, 2, 3));
    data.ShrinkFrameList();
    for (int i = 0; i < 3; ++i) {
        data.AppendFrame(FrameAt(static_cast<float>(i), 0, 0));
        data.AppendLight(Lights({Light(1, VECTOR3D(0, 127, 0), 1, 0, 0)}, 0.5f));
    }
    data.BuildRenderCache();
    EXPECT_EQ(data.GetRenderCache(), nullptr);
    EXPECT_TRUE(data.HasLightInfo());
    vu().InitRenderer(View(), nullptr, nullptr, eVURendererInstanced);
    const uint32_t before = InstanceRing().m_dwCursor;
    vu().AddRenderFrames(&data);
    EXPECT_EQ((InstanceRing().m_dwCursor - before) / 16, 1u + 3u * 16u + 1u);
    const auto codes = Decode(WalkChain(before, InstanceRing().m_dwCursor).words);
    const auto ambient = UnpacksTo(codes, 20);
    ASSERT_EQ(ambient.size(), 3u);
    EXPECT_EQ(ambient[0]->data[0], 0x803F3F3Fu);  // alpha byte 0x80
    EXPECT_EQ(Count(codes, 0x14, vu1::kStripRenderer), 3);

    // Fewer light lists than frames: the later instances keep the last lights sent instead of
    // reading past the lists.
    data.ShrinkFrameList();
    for (int i = 0; i < 3; ++i) data.AppendFrame(FrameAt(static_cast<float>(i), 0, 0));
    data.AppendLight(Lights({Light(1, VECTOR3D(0, 127, 0), 1, 0, 0)}));
    const uint32_t second = InstanceRing().m_dwCursor;
    vu().AddRenderFrames(&data);
    EXPECT_EQ((InstanceRing().m_dwCursor - second) / 16, 1u + 16u + 2u * 6u + 1u);
    vu().EndCurrentMesh(false);
    vu().RenderMesh();
}

// A batch made again with light lists that are never set sends a black ambient, not what the
// lists of the batch before held (or whatever else the heap held there).
TEST_F(InstanceTest, LightListsNeverSetSendABlackAmbient) {
    InstanceRenderData data(2, true);
    data.ShrinkFrameList();
    for (int i = 0; i < 2; ++i) {
        data.AppendFrame(FrameAt(static_cast<float>(i), 0, 0));
        data.AppendLight(Lights({Light(1, VECTOR3D(0, 127, 0), 1, 0, 0)}, 0.5f));
    }
    data.AllocateFrameData(2, true);
    for (int i = 0; i < 2; ++i) data.AddFrame(i, FrameAt(static_cast<float>(i), 0, 0));
    vu().InitRenderer(View(), nullptr, nullptr, eVURendererInstanced);
    const uint32_t before = InstanceRing().m_dwCursor;
    vu().AddRenderFrames(&data);
    const auto codes = Decode(WalkChain(before, InstanceRing().m_dwCursor).words);
    const auto ambient = UnpacksTo(codes, 20);
    ASSERT_EQ(ambient.size(), 2u);
    for (const auto* a : ambient) EXPECT_EQ(a->data[0], 0x80000000u);
    vu().EndCurrentMesh(false);
    vu().RenderMesh();
}

TEST_F(InstanceTest, TheSharedLightBlockHoldsFourLights) {
    std::vector<ActiveLightEntry> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(Light(1 + i % 5, VECTOR3D(254.0f * i, 0, -254.0f), 1.0f, 0.5f, 0.0f));
    const ActiveLightList lights = Lights(six, 1.0f);
    StripTestMesh m(1, 4, true);
    vu().InitRenderer(View(), nullptr, nullptr, eVURendererInstanced);
    const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
    vu().SetInstanceLighting(eModelLightingVertex, nullptr, &lights, m.normals.data(), 0.5f);
    const auto codes = Decode(Raw(from, vu().CurrentSet().m_pCommandChain->m_dwCursor));
    vu().EndCurrentMesh(false);
    vu().RenderMesh();
    ASSERT_EQ(UnpacksTo(codes, 20).size(), 1u);
    EXPECT_EQ(UnpacksTo(codes, 20)[0]->data[0], 0x3F7F7F7Fu);
    const auto block = UnpacksTo(codes, 10);
    ASSERT_EQ(block.size(), 1u);
    const std::vector<uint32_t>& d = block[0]->data;
    ASSERT_EQ(d.size(), 32u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(AsFloat(d[i]), static_cast<float>(i));  // x / 254, the vector as a direction
        EXPECT_FLOAT_EQ(AsFloat(d[8 + i]), -1.0f);              // z
        EXPECT_EQ(d[12 + i], 0u);
        EXPECT_EQ((std::vector<uint32_t>(d.begin() + 16 + 4 * i, d.begin() + 20 + 4 * i)),
                  (std::vector<uint32_t>{254, 126, 0, 256}));
    }
}

TEST_F(InstanceTest, UnlitOrNormalLessBatchesFallBack) {
    StripTestMesh m(1, 4, true);
    const ActiveLightList lit = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    const ActiveLightList none = Lights({});
    struct Case {
        EModelLighting mode;
        const ActiveLightList* lights;
        const Normal* normals;
        int uniform;  // uniform packets
        int blocks;   // instance light blocks
    };
    for (const Case& c : {Case{eModelLightingNone, &lit, m.normals.data(), 1, 0},
                          Case{eModelLightingUniform, &lit, m.normals.data(), 1, 0},
                          Case{eModelLightingVertex, &none, m.normals.data(), 1, 0},
                          Case{eModelLightingVertex, &lit, nullptr, 0, 0},
                          Case{eModelLightingVertex, &lit, m.normals.data(), 0, 1}}) {
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererInstanced);
        const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
        vu().SetInstanceLighting(c.mode, nullptr, c.lights, c.normals, 1.0f);
        const auto codes = Decode(Raw(from, vu().CurrentSet().m_pCommandChain->m_dwCursor));
        EXPECT_EQ(Count(codes, 0x14, vu1::kDoUniformLighting), c.uniform) << c.mode;
        EXPECT_EQ(static_cast<int>(UnpacksTo(codes, 10).size()), c.blocks) << c.mode;
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    }
}

TEST_F(InstanceTest, StripMeshesCallTheInstanceChainAndTheBoxCullIsOptional) {
    for (bool normals : {true, false}) {
        for (bool cull : {true, false}) {
            StripTestMesh m(2, 10, normals);
            InstanceRenderData data(2, false);
            data.AddFrame(0, FrameAt(0, 0, 0));
            data.AddFrame(1, FrameAt(100, 0, 0));
            const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
            const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
            Render(m, data, lights, cull);
            const Walk w = WalkChain(from, vu().CurrentSet().m_pCommandChain->m_dwCursor);
            const auto codes = Decode(w.words);
            EXPECT_EQ(UnpacksTo(codes, 28).size(), cull ? 1u : 0u);
            EXPECT_EQ(UnpacksTo(codes, 294).size(), normals ? 2u : 0u);
            EXPECT_EQ(Count(codes, 0x14, vu1::kStripRenderer), 2 * 2);  // 2 strip meshes x 2 instances
            // The call tag follows the texture-coordinate reference directly.
            for (size_t i = 0; i < w.tags.size(); ++i)
                if (w.tags[i].id == 5 && i > 0 && w.tags[i - 1].id == 3) {
                    EXPECT_EQ(w.tags[i - 1].vif[1] & 0x3FF, 534u);
                }
        }
    }
}

TEST_F(InstanceTest, AddingBeyondTheRoomMadeIsCaught) {
    InstanceRenderData data(2, false);
    EXPECT_FALSE(data.AddFrame(2, FrameAt(0, 0, 0)));
    EXPECT_FALSE(data.AddFrame(-1, FrameAt(0, 0, 0)));
    for (int i = 0; i < 40; ++i) data.AppendFrame(FrameAt(static_cast<float>(i), 0, 0));
    EXPECT_EQ(data.FrameCount(), 42);
    EXPECT_GE(data.FrameCapacity(), 42);
    EXPECT_EQ(data.GetFrame(41)->position.x, 39.0f);
    for (int i = 0; i < 20; ++i) data.AppendLight(Lights({}));
    EXPECT_EQ(data.LightCount(), 20);
}

TEST_F(InstanceTest, ADeletedRenderCacheOutlivesTheFramesThatMayReadIt) {
    for (int i = 0; i < 3; ++i) RenderedResource::FreeUnusedResources();  // earlier tests' caches
    const int pending = NumPendingRenderCaches();
    auto* data = new InstanceRenderData(4, false);
    for (int i = 0; i < 4; ++i) data->AddFrame(i, FrameAt(1, 1, 1));
    data->BuildRenderCache();
    data->DeleteFrameData();
    EXPECT_EQ(data->GetRenderCache(), nullptr);
    EXPECT_EQ(NumPendingRenderCaches(), pending + 1);
    delete data;
    RenderedResource::FreeUnusedResources();
    EXPECT_EQ(NumPendingRenderCaches(), pending + 1);
    RenderedResource::FreeUnusedResources();
    EXPECT_EQ(NumPendingRenderCaches(), pending);
}

TEST_F(InstanceTest, ThousandsOfInstancesOverManyFrames) {
    StripTestMesh m(1, 10, true);
    for (VECTOR3D& p : m.positions) p = p * 0.1f;
    InstanceRenderData cached(1500, false);
    for (int i = 0; i < 1500; ++i)
        cached.AddFrame(i, FrameAt(static_cast<float>(i % 50) * 30.0f - 750.0f,
                                   static_cast<float>(i / 50) * 20.0f - 300.0f, -3000.0f));
    cached.BuildRenderCache();
    InstanceRenderData lit(100, true);
    for (int i = 0; i < 100; ++i) lit.AddFrame(i, FrameAt(static_cast<float>(i), 0.0f, -2000.0f));
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    const int frames = 6;
    for (int frame = 0; frame < frames; ++frame) {
        renderer->RenderBegin();
        Render(m, cached, lights, true);
        Render(m, lit, lights, frame % 2 == 0);
        renderer->RenderEnd();
        ASSERT_EQ(renderer->LoopedCountdown(), 0) << frame;
    }
    EXPECT_EQ(sdk::dma::Stats(1).errors, 0u) << sdk::dma::Stats(1).lastError;
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
    EXPECT_GE(sdk::vu1::RoutineCalls(8 * vu1::kStripRenderer), static_cast<uint64_t>(frames) * 1600u);
}

}  // namespace instancerenderertest_cpp
}  // namespace
