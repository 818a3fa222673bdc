// The VU renderer's packets: the chain of a reference mesh against a golden dump, the routine lists
// and when they are sent, light packing, uniform colours, the closing filler, vertex-buffer and
// strip uploads, materials and their locked textures, and the frame-level chain handling.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/Engine/Render/VUTestSupport.h"

namespace {
namespace vurenderertest_cpp {

using namespace vutest;

struct DrawOptions {
    bool clip = false;
    EModelLighting mode = eModelLightingNone;
    const ActiveLightList* lights = nullptr;
    bool colours = false;
    bool normals = false;
    const MaterialLookup* materials = nullptr;
    unsigned int skipMask = 0;
};

class VUMeshTest : public VUFixture {
protected:
    // The object drawer's sequence, without an object.
    void Draw(TestMesh& m, const DrawOptions& o) {
        RenderState state(RS_NOBLEND);
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
        vu().SetMaterials(&m.mesh, o.materials, false, state);
        vu().LockTextures();
        renderer->SetRenderIndex(vu().GetMeshRenderIndex());
        renderer->SendPacket(true, true);
        if (o.clip) vu().FeatureFlags() |= kVUClip;
        vu().SetFogScreen(&fog);
        vu().SetLighting(o.mode, o.colours ? m.colours.data() : nullptr, o.lights,
                         o.normals ? m.normals.data() : nullptr, 1.0f);
        vu().UploadVBMesh(&m.mesh, m.positions.data(), o.skipMask);
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    }

    // The 12 vertex-list entries and 4 strip-list entries of the last routine-list upload.
    static std::vector<uint32_t> RoutineList(const std::vector<Code>& codes, uint32_t address) {
        auto u = UnpacksTo(codes, address);
        if (u.empty()) return {};
        std::vector<uint32_t> routines;
        for (size_t i = 0; i < u.back()->data.size(); i += 4) routines.push_back(u.back()->data[i]);
        return routines;
    }

    FogParams fog = Fog();
};

// ---- golden chain -------------------------------------------------------------------------------

TEST_F(VUMeshTest, ReferenceMeshChainMatchesTheGoldenDump) {
    TestMesh m({{0, {{8, 0}}, 12}, {1, {{4, 8}}, 70}});
    Texture* t0 = MakeTexture(16, 16);
    Texture* t1 = MakeTexture(32, 32);
    Texture* table[2] = {t0, t1};
    MaterialLookup lookup;
    lookup.ppTextures = table;
    g_DebugSettings.SetState(kFlagTexturing, 1);
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1.0f, 0.5f, 0.25f),
                                           Light(2, VECTOR3D(100, 200, 300), 0.5f, 0.5f, 0.5f),
                                           Light(4, VECTOR3D(-100, 50, 0), 0.2f, 0.4f, 0.6f)});
    DrawOptions o;
    o.clip = true;
    o.mode = eModelLightingVertex;
    o.lights = &lights;
    o.colours = o.normals = true;
    o.materials = &lookup;
    Draw(m, o);

    const std::string dump = Dump(WalkCurrent());
    const std::string path = std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/vu/reference_mesh_chain.txt";
    if (std::getenv("TALVO_UPDATE_GOLDEN")) std::ofstream(path) << dump;
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(dump, golden.str());

    // What the golden dump must show, read independently of it.
    const std::vector<Code> codes = DecodeCurrent();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front().cmd, 0x60u);        // the state word to 21
    EXPECT_EQ(codes[1].word, 0x06008000u);      // path 3 masked from the mesh's start
    EXPECT_EQ(codes.back().word, 0x06000000u);  // and let through at its end
    EXPECT_EQ(RoutineList(codes, 49),
              (std::vector<uint32_t>{vu1::kIntToFloat, vu1::kConvertPrecomputedLighting,
                                     vu1::kCalcDirectionalLights, vu1::kCalcPointLights, vu1::kCalcSpotLights,
                                     vu1::kClampLighting, vu1::kTransformVertsClip, 0, 0, 0, 0, 0}));
    EXPECT_EQ(RoutineList(codes, 61), (std::vector<uint32_t>{vu1::kRenderStripsClip, 0, 0, 0}));
    EXPECT_EQ(Count(codes, 0x51, 6), 2);  // a texture selection per group
    EXPECT_EQ(Count(codes, 0x15, vu1::kStripDispatcher), 1 + 2);
    EXPECT_EQ(Count(codes, 0x14, vu1::kVertexDispatcher), 2);
}

// ---- routine lists --------------------------------------------------------------------------------

TEST_F(VUMeshTest, EveryFeatureFillsTheTwelveVertexEntries) {
    TestMesh m({{0, {{4, 0}}, 8}});
    const ActiveLightList lights =
        Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1), Light(3, VECTOR3D(0, 0, 0), 1, 1, 1),
                Light(5, VECTOR3D(0, 0, 0), 1, 1, 1)});
    vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
    vu().FeatureFlags() |= kVUClip;
    vu().SetFogScreen(&fog);
    vu().SetLighting(eModelLightingVertex, m.colours.data(), &lights, m.normals.data(), 1.0f);
    vu().EnableWaterSpecular(VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), PackedColor(0x80808080u), 1, 2, 3, 4);
    vu().EnableChromeMapping(TextureMatrix{{1, 0, 0, 0, 0, 1, 0, 0}});
    vu().EnableEnviroMapping(VECTOR3D(0, 0, 1), 0.5f, 0.5f);
    vu().UploadHeightField(&m.mesh, nullptr, m.colours.data(), VECTOR3D(0, 0, 0), 2, 2, 2048.0f);
    vu().EndCurrentMesh(false);
    const std::vector<Code> codes = DecodeCurrent();
    vu().RenderMesh();
    EXPECT_EQ(RoutineList(codes, 49),
              (std::vector<uint32_t>{vu1::kGenerateHeightField, vu1::kCalcWaterSpecular, vu1::kIntToFloat,
                                     vu1::kConvertPrecomputedLighting, vu1::kCalcDirectionalLights,
                                     vu1::kCalcPointLights, vu1::kCalcSpotLights, vu1::kClampLighting,
                                     vu1::kCalcChromeMapping, vu1::kCalcEnviroMapping,
                                     vu1::kApplyTextureMatrix, vu1::kTransformVertsClip}));
    // The light routines get their block addresses and counts: lights from 0, then the
    // water-specular and environment blocks after them.
    const auto list = UnpacksTo(codes, 49).back()->data;
    EXPECT_EQ(list[1 * 4 + 1], 7u);  // water block after 2 + 2 + 3 light qws
    EXPECT_EQ((std::vector<uint32_t>(list.begin() + 16, list.begin() + 24)),
              (std::vector<uint32_t>{vu1::kCalcDirectionalLights, 0, 1, 0, vu1::kCalcPointLights, 2, 1, 0}));
    EXPECT_EQ(list[6 * 4 + 1], 4u);   // spot block
    EXPECT_EQ(list[9 * 4 + 1], 15u);  // environment block after the 8 water-specular qws
    EXPECT_EQ(vu().NextFreeConstant(), 17);
}

TEST_F(VUMeshTest, RoutineListsGoOnlyWhenFlagsOrLightCountsChange) {
    TestMesh m({{0, {{4, 0}}, 8}});
    const ActiveLightList one = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    const ActiveLightList two =
        Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1), Light(1, VECTOR3D(127, 0, 0), 1, 1, 1)});
    DrawOptions lit;
    lit.mode = eModelLightingVertex;
    lit.lights = &one;
    lit.normals = true;

    auto listsSentBy = [&](auto draw) {
        const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
        draw();
        const auto codes = Decode(WalkChain(from, vu().CurrentSet().m_pCommandChain->m_dwCursor).words);
        return std::make_pair(UnpacksTo(codes, 49).size(), UnpacksTo(codes, 61).size());
    };
    EXPECT_EQ(listsSentBy([&] { Draw(m, lit); }), std::make_pair(size_t{1}, size_t{1}));
    EXPECT_EQ(listsSentBy([&] { Draw(m, lit); }), std::make_pair(size_t{0}, size_t{0}));  // same flags
    DrawOptions moreLights = lit;
    moreLights.lights = &two;
    EXPECT_EQ(listsSentBy([&] { Draw(m, moreLights); }), std::make_pair(size_t{1}, size_t{1}));

    // An instanced mesh overwrites the lists in VU1 memory: the next ordinary mesh sends them again.
    listsSentBy([&] {
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererInstanced);
        vu().SetFogScreen(&fog);
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    });
    EXPECT_EQ(listsSentBy([&] { Draw(m, moreLights); }), std::make_pair(size_t{1}, size_t{1}));
}

TEST_F(VUMeshTest, WireframeAndFogSwitchesShapeTheMeshPrimitives) {
    TestMesh m({{0, {{4, 0}}, 8}});
    *renderer->GetPrimitiveRegister() |= gs::kPrimFGE | gs::kPrimIIP;
    auto primitives = [&]() {
        const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
        Draw(m, DrawOptions{});
        const auto codes = Decode(WalkChain(from, vu().CurrentSet().m_pCommandChain->m_dwCursor).words);
        const auto tags = UnpacksTo(codes, 22);
        EXPECT_EQ(tags.size(), 1u);
        return std::make_pair((tags[0]->data[1] >> 15) & 0x7FF, (tags[0]->data[5] >> 15) & 0x7FF);
    };
    auto [p1, p2] = primitives();
    EXPECT_EQ(p1 & 7u, 4u);            // strip
    EXPECT_EQ(p2 & 7u, 5u);            // fan
    EXPECT_EQ(p1 & gs::kPrimFGE, 0u);  // "Enable Fog" off: never fogged
    g_DebugSettings.SetState(kFlagFog, 1);
    g_DebugSettings.SetState(kFlagWireframe, 1);
    std::tie(p1, p2) = primitives();
    EXPECT_EQ(p1 & 7u, 2u);
    EXPECT_EQ(p2 & 7u, 2u);
    EXPECT_NE(p1 & gs::kPrimFGE, 0u);
}

// ---- lighting ---------------------------------------------------------------------------------------

TEST_F(VUMeshTest, LightPackingStopsBeforeTwentyQuadwords) {
    struct Case {
        const char* name;
        std::vector<int> types;
        int total;              // light quadwords sent
        std::vector<int> kept;  // directional, point, spot counts
    };
    const Case cases[] = {
        {"eight point lights", {2, 3, 2, 3, 2, 3, 2, 3}, 16, {0, 8, 0}},
        {"one directional and seven spots", {1, 4, 5, 4, 5, 4, 5, 4}, 17, {1, 0, 5}},
        {"an unknown type ends the walk", {1, 9, 2}, 2, {1, 0, 0}},
        {"mixed kinds are grouped by kind", {4, 2, 1}, 7, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ActiveLightEntry> entries;
        for (int t : c.types) entries.push_back(Light(t, VECTOR3D(1, 2, 3), 1, 1, 1));
        const ActiveLightList lights = Lights(entries);
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
        const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
        vu().SetLighting(eModelLightingVertex, nullptr, &lights, nullptr, 1.0f);
        const auto codes = Decode(Raw(from, vu().CurrentSet().m_pCommandChain->m_dwCursor));
        const auto blocks = UnpacksTo(codes, 0);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0]->num, static_cast<uint32_t>(c.total));
        const uint8_t* p = vu().LightParams();
        EXPECT_EQ((std::vector<int>{p[1], p[3], p[5]}), c.kept);
        // Each kind's blocks follow the one before: directional, then point, then spot.
        if (p[3]) {
            EXPECT_EQ(p[2], 2 * p[1]);
        }
        if (p[5]) {
            EXPECT_EQ(p[4], 2 * (p[1] + p[3]));
        }
        EXPECT_EQ(vu().NextFreeConstant(), c.total);
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    }
}

TEST_F(VUMeshTest, LightBlocksCarryTheDocumentedValues) {
    ActiveLightEntry spot = Light(4, VECTOR3D(10, 20, 30), 0.5f, 0.25f, 1.0f);
    spot.vSpotDirection = VECTOR3D(0, -1, 0);
    const ActiveLightList lights = Lights(
        {Light(2, VECTOR3D(1, 2, 3), 1.0f, 0.5f, 0.0f), spot, Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)}, 0.5f);
    vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
    const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
    vu().SetLighting(eModelLightingVertex, nullptr, &lights, nullptr, 1.0f);
    const auto codes = Decode(Raw(from, vu().CurrentSet().m_pCommandChain->m_dwCursor));
    vu().EndCurrentMesh(false);
    vu().RenderMesh();
    const auto ambient = UnpacksTo(codes, 20);
    ASSERT_EQ(ambient.size(), 1u);
    EXPECT_EQ(ambient[0]->data[0], 0x803F3F3Fu);  // 255 x 0.5 halved, opaque alpha
    const std::vector<uint32_t>& d = UnpacksTo(codes, 0)[0]->data;
    const std::vector<float> expected = {0,   1,   0,   0,
                                         128, 128, 128, 0,  // directional: direction / 127, colour x 128
                                         1,   2,   3,   0.05f * 1000 * 1000,
                                         128, 64,  0,   0,  // point: position, 0.05 r^2
                                         10,  20,  30,  0.75f,
                                         0,   -1,  0,   0.5f,
                                         64,  32,  128, 0.25f};  // spot: c3, c1, c2
    ASSERT_EQ(d.size(), expected.size());
    for (size_t i = 0; i < d.size(); ++i) EXPECT_FLOAT_EQ(AsFloat(d[i]), expected[i]) << i;
}

TEST_F(VUMeshTest, UnlitMeshesGetOneUniformColour) {
    TestMesh m({{0, {{4, 0}}, 8}});
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    struct Case {
        const char* name;
        EModelLighting mode;
        const ActiveLightList* list;
        bool colours;
        bool fullBright;
        float alpha;
        uint32_t word;
    };
    const uint32_t first = m.colours[0].GetPacked() & 0xFFFFFF;
    const Case cases[] = {
        {"mode 0 and no list: white", eModelLightingNone, nullptr, false, false, 1.0f, 0x807F7F7Fu},
        {"alpha 0.5 gives 63", eModelLightingNone, nullptr, false, false, 0.5f, 0x3F7F7F7Fu},
        {"uniform mode takes the first colour", static_cast<EModelLighting>(0x102), &lights, true, false,
         1.0f, 0x80000000u | first},
        {"full bright is white", eModelLightingVertex, &lights, true, true, 1.0f, 0x807F7F7Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_DebugSettings.SetState(kFlagFullBright, c.fullBright ? 1 : 0);
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
        const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
        vu().SetLighting(c.mode, c.colours ? m.colours.data() : nullptr, c.list, nullptr, c.alpha);
        const auto codes = Decode(Raw(from, vu().CurrentSet().m_pCommandChain->m_dwCursor));
        const auto colour = UnpacksTo(codes, 20);
        ASSERT_EQ(colour.size(), 1u);
        EXPECT_EQ(colour[0]->data[0], c.word);
        EXPECT_EQ(Count(codes, 0x14, vu1::kDoUniformLighting), 1);
        EXPECT_TRUE(vu().StateWord() & kVUStateUniformLighting);
        EXPECT_TRUE(vu().FeatureFlags() & kVUUniformColour);
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    }
}

TEST_F(VUMeshTest, WaterSpecularSkipsTheInverseOfANarrowBand) {
    for (float g3 : {2.05f, 4.0f}) {
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
        const uint32_t from = vu().CurrentSet().m_pCommandChain->m_dwCursor;
        vu().EnableWaterSpecular(VECTOR3D(1, 2, 3), VECTOR3D(4, 5, 6), PackedColor(0x80402010u), 1.0f, 2.0f,
                                 g3, 6);
        const auto codes = Decode(Raw(from, vu().CurrentSet().m_pCommandChain->m_dwCursor));
        const auto w = UnpacksTo(codes, 6);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_FLOAT_EQ(AsFloat(w[0]->data[3]), g3 - 2.0f > 0.1f ? 128.0f / (g3 - 2.0f) : 0.0f);
        EXPECT_EQ(UnpacksTo(codes, 7)[0]->data[0], 6u);
        EXPECT_EQ(vu().NextFreeConstant(), 8);
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    }
}

// ---- closing filler -------------------------------------------------------------------------------

TEST_F(VUMeshTest, RenderMeshEndsOnTheLastQuadwordOfALine) {
    for (auto [line, written] : {std::pair{7u, 9u}, {0u, 8u}, {6u, 2u}, {3u, 5u}}) {
        SCOPED_TRACE(line);
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
        vu().EndCurrentMesh(false);
        VUCommandChain& c = *vu().CurrentSet().m_pCommandChain;
        const uint32_t at = (c.m_dwCursor + 127u) / 128u * 128u + 16u * line;
        while (c.m_dwCursor < at) *c.ReserveTags(1) = QWData{0x10000000, 0};
        vu().RenderMesh();
        EXPECT_EQ((c.m_dwCursor - at) / 16, written);
        EXPECT_EQ(c.m_dwCursor % 128, 0u);
        const QWData& closing = VUCommandChain::QW(c.m_dwCursor - 16);
        EXPECT_EQ(closing.lo, 0x10000000u);
        EXPECT_EQ(closing.hi, 0x0600000011000000ull);  // FLUSH, then path 3 unmasked
    }
}

// ---- vertex buffers and strips ---------------------------------------------------------------------

TEST_F(VUMeshTest, VertexBuffersAreReferencedWithRoundedUpCounts) {
    TestMesh m({{0, {{5, 0}, {3, 5}}, 8}});
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    DrawOptions o;
    o.mode = eModelLightingVertex;
    o.lights = &lights;
    o.colours = o.normals = true;
    Draw(m, o);
    std::vector<std::pair<uint32_t, uint32_t>> refs;  // (qwc, unpack)
    for (const Tag& t : WalkCurrent().tags)
        if (t.id == 3) refs.emplace_back(t.qwc, t.vif[1]);
    ASSERT_EQ(refs.size(), 6u + 2u);  // two buffers x (positions, colours, normals), one strip block
    EXPECT_EQ(refs[0], std::make_pair(4u, 0x68050000u | 66u));             // 60 bytes of positions -> 4
    EXPECT_EQ(refs[1], std::make_pair(2u, 0x6E050000u | 0x4000u | 291u));  // 20 bytes of colours -> 2
    EXPECT_EQ(refs[2], std::make_pair(2u, 0x6E050000u | 516u));            // signed normals
    EXPECT_EQ(refs[3], std::make_pair(3u, 0x68030000u | 71u));             // second buffer at its offset
    EXPECT_EQ(refs[4], std::make_pair(1u, 0x6E030000u | 0x4000u | 296u));
    // The run parameters: (66 + offset, count, 0, state) and the vertex dispatcher.
    const auto codes = DecodeCurrent();
    const auto runs = UnpacksTo(codes, 21, 0x6D);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0]->data[0], 66u | (5u << 16));
    EXPECT_EQ(runs[1]->data[0], 71u | (3u << 16));
    EXPECT_TRUE(vu().FeatureFlags() & kVUPrecomputedColours);
}

TEST_F(VUMeshTest, StripBlocksAlternateBetweenTheTwoBuffers) {
    TestMesh m({{0, {{8, 0}}, 65}, {0, {{4, 8}}, 0}});
    Draw(m, DrawOptions{});
    std::vector<std::pair<uint32_t, uint32_t>> refs;
    for (const Tag& t : WalkCurrent().tags)
        if (t.id == 3 && (t.vif[1] >> 24) != 0x68) refs.emplace_back(t.qwc, t.vif[1]);
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[0], std::make_pair(32u, 0x74400000u | 516u));  // UVs of block 0, masked V2-32
    EXPECT_EQ(refs[1], std::make_pair(4u, 0x6E100000u | 0x4000u | 741u));
    EXPECT_EQ(refs[2], std::make_pair(32u, 0x74400000u | 580u));
    EXPECT_EQ(refs[3], std::make_pair(4u, 0x6E100000u | 0x4000u | 757u));
    const auto codes = DecodeCurrent();
    EXPECT_EQ(Count(codes, 0x15, vu1::kStripDispatcher), 2);
    // The empty second group sends only its parameter quadword.
    const auto params = UnpacksTo(codes, 21, 0x6D);
    EXPECT_EQ(params.back()->data[0], 741u);
    EXPECT_EQ(params.back()->data[1] & 0xFFFF, 516u);
    EXPECT_TRUE(vu().PassFlags() & kVUPassStripsStarted);
}

TEST_F(VUMeshTest, SkippedGroupsSendBuffersButNoStrips) {
    TestMesh m({{0, {{4, 0}}, 10}, {1, {{4, 4}}, 10}, {2, {{4, 8}}, 10}});
    DrawOptions o;
    o.skipMask = 0x2;
    Draw(m, o);
    const auto codes = DecodeCurrent();
    EXPECT_EQ(Count(codes, 0x15, vu1::kStripDispatcher), 2);
    EXPECT_EQ(Count(codes, 0x14, vu1::kVertexDispatcher), 3);
    // Group 2's first buffer waits for the strips "drawn" for group 1.
    const Walk w = WalkCurrent();
    int positions = 0;
    for (size_t i = 0; i < w.tags.size(); ++i) {
        if (w.tags[i].id == 3 && (w.tags[i].vif[1] & 0x3FF) == 74u) {
            ++positions;
            EXPECT_EQ(w.tags[i - 2].vif[0], 0x10000000u);  // FLUSHE, then STMASK
        }
    }
    EXPECT_EQ(positions, 1);
}

TEST_F(VUMeshTest, VertexLitMeshWithoutColoursOrNormalsIsReported) {
    TestMesh m({{0, {{4, 0}}, 8}});
    const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1)});
    DrawOptions o;
    o.mode = eModelLightingVertex;
    o.lights = &lights;
    Draw(m, o);
    const auto errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "We are so fucked, no lighting info for the vu renderer\n");
}

// ---- materials ---------------------------------------------------------------------------------------

class CountingSource : public MaterialTextureSource {
public:
    explicit CountingSource(std::vector<Texture*> t) : textures(std::move(t)) {}
    Texture* GetMaterialTexture(int m) override {
        ++asked;
        return textures[static_cast<size_t>(m)];
    }
    std::vector<Texture*> textures;
    int asked = 0;
};

TEST_F(VUMeshTest, MaterialsGiveOneLockedTexturePerGroup) {
    TestMesh m({{2, {{4, 0}}, 8}, {2, {{4, 4}}, 8}, {3, {{4, 8}}, 8}, {0, {{4, 12}}, 8}, {1, {{4, 16}}, 8}});
    Texture* t2 = MakeTexture(16, 16);
    Texture* t3 = MakeTexture(16, 16);
    Texture* invalid = MakeTexture(16, 16);
    invalid->SetState(eDataUnitPending);
    Texture* overridden = MakeTexture(8, 8);
    CountingSource source({invalid, nullptr, t2, t3});
    Texture* table[4] = {};
    Texture* overrides[4] = {nullptr, overridden, nullptr, nullptr};
    MaterialLookup lookup;
    lookup.ppTextures = table;
    lookup.pSource = &source;
    lookup.ppOverrides = overrides;

    RenderState state(RS_NOBLEND);
    vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
    vu().SetMaterials(&m.mesh, &lookup, false, state);
    auto& list = vu().LockedTextures();
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list[0], t2);
    EXPECT_EQ(list[1], nullptr);  // same material: still selected
    EXPECT_EQ(list[2], t3);
    EXPECT_EQ(list[3], nullptr);  // not valid
    EXPECT_EQ(list[4], overridden);
    EXPECT_EQ(table[2], t2);  // answers are kept in the table
    EXPECT_EQ(source.asked, 3);
    EXPECT_FALSE(state.Has(RS_ALPHABLEND));

    // Texturing off: nothing selected, but the list is still locked and released by RenderMesh.
    vu().LockTextures();
    EXPECT_TRUE(t2->IsHardwareLocked());
    vu().SetFogScreen(&fog);
    vu().SetLighting(eModelLightingNone, nullptr, nullptr, nullptr, 1.0f);
    vu().UploadVBMesh(&m.mesh, m.positions.data(), 0);
    vu().EndCurrentMesh(false);
    EXPECT_EQ(Count(DecodeCurrent(), 0x51, 6), 0);
    vu().RenderMesh();
    EXPECT_FALSE(t2->IsHardwareLocked());
    EXPECT_EQ(vu().LockedTextures().Count(), 0);
}

TEST_F(VUMeshTest, TranslucentTexelsOrTheArgumentTurnOnBlending) {
    TestMesh m({{0, {{4, 0}}, 8}});
    struct Case {
        uint32_t flags;
        bool translucent;
        bool blend;
    };
    for (const Case& c :
         {Case{0, false, false}, Case{Texture::kColorKeyed, false, true}, Case{Texture::kAlpha1, false, true},
          Case{Texture::kAlpha8, false, false}, Case{0, true, true}}) {
        Texture* t = MakeTexture(8, 8, c.flags);
        Texture* table[1] = {t};
        MaterialLookup lookup;
        lookup.ppTextures = table;
        RenderState state(RS_NOBLEND);
        state.Set(RS_ALPHABLEND, !c.blend);
        vu().InitRenderer(View(), nullptr, nullptr, eVURendererMesh);
        vu().SetMaterials(&m.mesh, &lookup, c.translucent, state);
        EXPECT_EQ(state.Has(RS_ALPHABLEND), c.blend) << std::hex << c.flags;
        vu().EndCurrentMesh(false);
        vu().RenderMesh();
    }
}

// ---- frames ---------------------------------------------------------------------------------------

TEST_F(VUMeshTest, AFrameWhoseCommandsOverflowIsDroppedAndLoopedModeFollows) {
    TestMesh m({{0, {{4, 0}}, 8}});
    const uint64_t chainsBefore = sdk::dma::Stats(1).chains;
    renderer->RenderBegin();
    // Fill the command ring past its end in frame mode.
    for (int i = 0; i < 1200 && !vu().AnyChainOverflowed(); ++i) Draw(m, DrawOptions{});
    ASSERT_TRUE(vu().AnyChainOverflowed());
    renderer->RenderEnd();
    EXPECT_EQ(sdk::dma::Stats(1).chains, chainsBefore);  // nothing of the VU chains was sent
    EXPECT_EQ(renderer->LoopedCountdown(), RendererPS2::kLoopedCountdownFrames);
    EXPECT_EQ(g_DebugSettings.GetState(kFlagLooped), 1);
    EXPECT_FALSE(vu().AnyChainOverflowed());
    EXPECT_EQ(vu().CurrentSet().m_pCommandChain->m_dwCursor, vu().CurrentSet().m_pCommandChain->m_dwBase);

    // Looped mode: every mesh is kicked by itself, unless "Disable VU Renderer" is on.
    renderer->RenderBegin();
    const uint64_t kicked = sdk::dma::Stats(1).chains;
    Draw(m, DrawOptions{});
    EXPECT_GT(sdk::dma::Stats(1).chains, kicked);
    g_DebugSettings.SetState(kFlagDisableVU, 1);
    const uint64_t disabled = sdk::dma::Stats(1).chains;
    Draw(m, DrawOptions{});
    Draw(m, DrawOptions{});
    EXPECT_EQ(sdk::dma::Stats(1).chains, disabled);
    renderer->RenderEnd();
    EXPECT_EQ(sdk::dma::Stats(1).errors, 0u);
}

TEST_F(VUMeshTest, FramesOfManyMeshesStreamWithoutChainErrors) {
    TestMesh m({{0, {{64, 0}, {64, 64}}, 200}, {1, {{96, 128}}, 150}});
    for (VECTOR3D& p : m.positions) p = p * 0.02f;  // small on screen: the test is about the chains
    const ActiveLightList lights =
        Lights({Light(1, VECTOR3D(0, 127, 0), 1, 1, 1), Light(2, VECTOR3D(0, 0, 0), 1, 1, 1)});
    DrawOptions o;
    o.mode = eModelLightingVertex;
    o.lights = &lights;
    o.colours = o.normals = true;
    const uint64_t before = sdk::dma::Stats(1).quadwords;
    for (int frame = 0; frame < 16; ++frame) {
        g_DebugSettings.SetState(kFlagLooped, frame >= 8 ? 1 : 0);
        renderer->RenderBegin();
        for (int i = 0; i < 30; ++i) {
            o.clip = (i & 1) != 0;
            Draw(m, o);
        }
        renderer->RenderEnd();
        ASSERT_EQ(renderer->LoopedCountdown(), 0) << frame;  // no frame lost
    }
    EXPECT_EQ(sdk::dma::Stats(1).errors, 0u) << sdk::dma::Stats(1).lastError;
    EXPECT_GT(sdk::dma::Stats(1).quadwords - before, 16u * 30u * 100u);
}

}  // namespace vurenderertest_cpp
}  // namespace
