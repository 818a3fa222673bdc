// The object drawer's road to the VU renderer: vertex lighting (loading, level mismatch), the
// lighting mode, chrome mapping, animated texture coordinates and skipped groups.
#include "Engine/Render/VBMeshRenderer.h"

#include "Engine/Math/Camera.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Data/Waveform.h"
#include "Engine/World/Object.h"
#include "tests/Engine/Render/VUTestSupport.h"

namespace {
namespace vbmeshrenderertest_cpp {

using namespace vutest;

// A vertex-lighting unit with one level of `count` colours.
class FakeLighting : public DataUnit {
public:
    FakeLighting(int count, bool valid)
        : DataUnit(0x00090001u, true), colours(static_cast<size_t>(count) + 4) {
        SetState(valid ? eDataUnitValid : eDataUnitPending);
    }
    EDataType GetType() const override { return static_cast<EDataType>(9); }
    int Load() override { return 0; }
    int AddReference() override { return ++references; }
    int Release(int) override { return --references; }
    std::vector<PackedColor> colours;
    int references = 0;
};

FakeLighting* s_pLighting = nullptr;
EModelLighting s_eMode = eModelLightingVertex;
const Normal* s_pNormals = nullptr;

class FakeWave : public Waveform {
public:
    FakeWave() : Waveform(0x00200001u) { SetState(eDataUnitValid); }
    float GetLengthInSeconds() const override { return 2.0f; }
    float GetFloatAtTime(float t, int channel, bool) const override {
        return channel == 0 ? t * 0.25f : 0.5f;
    }
};

class FakeWaveforms : public WaveformDataBase {
public:
    FakeWaveforms() : WaveformDataBase(1024) {}
    Waveform* GetWaveformFromId(DataUnitID) override { return &wave; }
    FakeWave wave;
};

class VBMeshRendererTest : public VUFixture {
protected:
    void SetUp() override {
        VUFixture::SetUp();
        s_pLighting = nullptr;
        s_eMode = eModelLightingVertex;
        s_pNormals = mesh.normals.data();
        g_VBMeshObjectAccess.lightingMode = [](const Object*) { return s_eMode; };
        g_VBMeshObjectAccess.vertexNormals = [](const Object*) { return s_pNormals; };
        g_VBMeshObjectAccess.getLighting = [](DataUnitID) -> DataUnit* {
            if (s_pLighting) s_pLighting->AddReference();
            return s_pLighting;
        };
        g_VBMeshObjectAccess.lightingData = [](DataUnit* u, int lod, int* count) -> const PackedColor* {
            auto* l = static_cast<FakeLighting*>(u);
            *count = lod == 0 ? static_cast<int>(l->colours.size()) - 4 : 0;
            return lod == 0 ? l->colours.data() : nullptr;
        };
        ErrorSink::Clear();
    }
    void TearDown() override {
        g_RenderedResources.ReleaseAllResources();
        VUFixture::TearDown();
    }

    // Draws the mesh and returns the VIF codes it sent (empty when nothing was drawn).
    std::vector<Code> Render(const MaterialLookup* materials = nullptr, unsigned int skipMask = 0,
                             RenderState* outState = nullptr) {
        VUCommandChain& c = *vu().CurrentSet().m_pCommandChain;
        const uint32_t from = c.m_dwCursor;
        RenderState state(RS_NOBLEND);
        const ActiveLightList lights = Lights({Light(1, VECTOR3D(0, 0, -1), 1, 1, 1)});
        g_VBMeshRenderer.RenderVBMesh(&mesh.mesh, View(), &fog, false, false, lights, mesh.positions.data(),
                                      false, materials, &object, mesh.vertexCount, state, skipMask);
        if (outState) *outState = state;
        return Decode(WalkChain(from, c.m_dwCursor).words);
    }

    TestMesh mesh{{{0, {{6, 0}}, 10}, {1, {{6, 6}}, 10}}};
    FogParams fog = Fog();
    Object object;
};

TEST_F(VBMeshRendererTest, VertexLightingDecidesWhetherAndHowTheMeshIsDrawn) {
    // No identifier: drawn, lit from the lights without precomputed colours.
    auto codes = Render();
    ASSERT_FALSE(codes.empty());
    EXPECT_FALSE(vu().FeatureFlags() & kVUPrecomputedColours);
    EXPECT_TRUE(vu().FeatureFlags() & kVUDirectionalLights);

    // Loading: not drawn, and the reference taken is given back.
    FakeLighting loading(mesh.vertexCount, false);
    s_pLighting = &loading;
    object.SetLightingID(0x00090001u);
    EXPECT_TRUE(Render().empty());
    EXPECT_EQ(loading.references, 0);

    // Loaded with the mesh's vertex count: the colours go up with the vertices.
    FakeLighting loaded(mesh.vertexCount, true);
    s_pLighting = &loaded;
    codes = Render();
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(vu().FeatureFlags() & kVUPrecomputedColours);
    EXPECT_EQ(UnpacksTo(codes, 291, 0x6E).size(), 1u);
    EXPECT_EQ(loaded.references, 1);  // held by the frame's rendered resources
    g_RenderedResources.ReleaseAllResources();

    // A level whose count differs: reported once, and the object loses its lighting identifier.
    FakeLighting wrong(mesh.vertexCount + 1, true);
    s_pLighting = &wrong;
    EXPECT_TRUE(Render().empty());
    EXPECT_EQ(static_cast<uint32_t>(object.GetLightingID()), 0u);
    const auto errors = ErrorSink::Take();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("LOD lighting mismatch!!!"), std::string::npos);
    EXPECT_FALSE(Render().empty());             // drawn without vertex lighting from now on
    g_RenderedResources.ReleaseAllResources();  // before the units above go
}

TEST_F(VBMeshRendererTest, ChromeMappingSendsTheCameraProjectedNormalMatrix) {
    s_eMode = static_cast<EModelLighting>(eModelLightingVertex | eModelLightingChrome);
    camera.viewTransform = Frame();
    const auto codes = Render();
    EXPECT_TRUE(vu().FeatureFlags() & kVUChromeMap);
    const auto m = UnpacksTo(codes, 25);
    ASSERT_EQ(m.size(), 1u);
    // An identity camera and object: row 0 takes the normal's y, row 1 its z, over 254.
    const std::vector<float> expected = {0, 0,         0, 0, 1 / 254.f, 0,         0, 0,
                                         0, 1 / 254.f, 0, 0, 1 / 254.f, 1 / 254.f, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(AsFloat(m[0]->data[i]), expected[i]) << i;
}

TEST_F(VBMeshRendererTest, AnimatedTexturesWrapAndMoveFromTheirFirstDraw) {
    FakeWaveforms waveforms;
    WaveformDataBase* saved = g_pWaveformdb;
    g_pWaveformdb = &waveforms;
    Texture* t = MakeTexture(16, 16);
    t->SetUVAnimWaveform(0x00200001u);
    Texture* table[2] = {t, t};
    MaterialLookup lookup;
    lookup.ppTextures = table;
    g_GameState.SetGameTimer(5.0f);

    RenderState state;
    const auto codes = Render(&lookup, 0, &state);
    g_pWaveformdb = saved;
    EXPECT_TRUE(renderer->GetRenderState().Has(RS_TEXTUREWRAP));
    EXPECT_TRUE(vu().FeatureFlags() & kVUStage2TextureMatrix);
    const auto m = UnpacksTo(codes, 25);
    ASSERT_EQ(m.size(), 1u);
    // fmod(5, 2) = 1: a = 0.25, b = 0.5 in the fourth column.
    EXPECT_FLOAT_EQ(AsFloat(m[0]->data[12]), 0.25f);
    EXPECT_FLOAT_EQ(AsFloat(m[0]->data[13]), 0.5f);
    EXPECT_EQ(lookup.pUVAnimWaveform, &waveforms.wave);
}

TEST_F(VBMeshRendererTest, SkippedGroupsKeepTheirBuffersAndTexture) {
    Texture* t0 = MakeTexture(16, 16);
    Texture* t1 = MakeTexture(16, 16);
    Texture* table[2] = {t0, t1};
    MaterialLookup lookup;
    lookup.ppTextures = table;
    g_DebugSettings.SetState(kFlagTexturing, 1);
    const auto codes = Render(&lookup, 0x1);
    EXPECT_EQ(Count(codes, 0x14, vu1::kVertexDispatcher), 2);
    EXPECT_EQ(Count(codes, 0x15, vu1::kStripDispatcher), 1);  // group 1's only
    EXPECT_EQ(Count(codes, 0x51, 6), 2);                      // both textures selected
}

}  // namespace vbmeshrenderertest_cpp
}  // namespace
