// A static model written by the model tool from the demo's mesh file, loaded through the resource
// server, drawn by the vertex-buffer mesh path (packets, DMA, VIF1, the microcode routines, the GS)
// into a headless frame whose hash is checked.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/World/Object.h"
#include "ModelTestSupport.h"
#include "tools/lib/ModelImport.h"

namespace {
namespace modelframetest_cpp {

using namespace modeltest;

constexpr int kFlagFog = 9, kFlagTexturing = 15, kFlagFullBright = 40, kFlagDisableVU = 54, kFlagLooped = 57,
              kFlagWireframe = 61;

const Normal* s_pNormals = nullptr;

class ModelFrameTest : public ModelLoaderFixture {
protected:
    void SetUp() override {
        ModelLoaderFixture::SetUp();
        for (int f : {kFlagFog, kFlagTexturing, kFlagFullBright, kFlagDisableVU, kFlagLooped, kFlagWireframe})
            g_DebugSettings.SetState(f, 0);
        ASSERT_NO_FATAL_FAILURE(OpenVuFrames(display, renderer));
        savedAccess = g_VBMeshObjectAccess;  // the world's hooks, back after the test
        g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingVertex; };
        g_VBMeshObjectAccess.vertexNormals = [](const Object*) { return s_pNormals; };
    }
    void TearDown() override {
        g_VBMeshObjectAccess = savedAccess;
        CloseVuFrames(renderer);
        ModelLoaderFixture::TearDown();
    }

    VBMeshObjectAccess savedAccess;
    Display display;
    RendererPS2* renderer = nullptr;
    Object object;
};

TEST_F(ModelFrameTest, TheDemoCrateDrawsToAKnownFrame) {
    // The importer's and the tool's work is no console memory (the importer asks for large blocks).
    std::optional<sdk::HostMemoryScope> host(std::in_place);
    tools::SourceMesh mesh;
    std::string error;
    tools::ModelImportOptions import;
    import.textures["crate"] = 0x00100002u;
    ASSERT_TRUE(
        tools::ImportMesh(std::string(TALVO_SOURCE_DIR) + "/data/models/crate.obj", import, &mesh, &error))
        << error;
    tools::ModelUnitResources res;
    ASSERT_TRUE(tools::BuildStaticModel(mesh, tools::StaticModelOptions{}, &res, &error)) << error;
    std::map<uint16_t, tools::ModelUnitResources> units = {{1, std::move(res)}};
    host.reset();
    WriteModels(units);
    Model* m = Load(1);
    ASSERT_TRUE(m->IsValid());
    ASSERT_EQ(m->Type(), eGeometryStatic);
    EXPECT_EQ(m->GetNumPolygons(), 6);
    ASSERT_TRUE(m->HasVBMesh());
    s_pNormals = m->GetNormals();

    renderer->EnableEraseBackground(true);
    renderer->RenderBegin();
    const uint64_t frame = renderer->Image(gs::FRAME_1);
    RenderState state(RS_NOBLEND);
    state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~(RS_FOG | RS_TEXTURE));
    // The crate seen from above and to one side, 3,000 units in front of the camera.
    SimpleFrame view;
    VECTOR3D axis(0.5f, 1.0f, 0.0f);
    axis.Normalize();
    view.SetRotation(0.7f, axis);
    view.SetPosition(VECTOR3D(0.0f, -400.0f, -3000.0f));
    ActiveLightList lights{};
    lights.afAmbient[0] = lights.afAmbient[1] = lights.afAmbient[2] = 0.25f;
    ActiveLightEntry& sun = lights.aLights[lights.iCount++];
    sun.iType = 1;
    sun.vVector = VECTOR3D(0.3f, 0.8f, 0.5f);  // towards the light
    sun.afColor[0] = 0.9f;
    sun.afColor[1] = 0.8f;
    sun.afColor[2] = 0.6f;
    FogParams fog{};
    fog.fFogStart = 100000.0f;
    fog.fFogEnd = 200000.0f;
    fog.fFogBand = 100000.0f;
    fog.fOneOverFogBand = 1.0f / 100000.0f;
    g_VBMeshRenderer.RenderVBMesh(m->GetVBMesh(0), view, &fog, true, false, lights, m->GetVertices(), false,
                                  nullptr, &object, m->GetNumVertices(), state, 0);
    renderer->RenderEnd();
    const std::vector<uint32_t> pixels = DrawnFrame(frame);
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;

    int covered = 0;
    for (uint32_t p : pixels) covered += (p & 0xFFFFFF) != 0;
    EXPECT_GT(covered, 5000) << "the crate covers a good part of the frame";
    EXPECT_LT(covered, 640 * 448 / 2);
    EXPECT_EQ(pixels[5 * 640 + 5] & 0xFFFFFF, 0u);

    const std::string path = std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/model/crate.hash";
    const uint64_t hash = sdk::gs::HashPicture(pixels);
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        RecordProperty("frame_hash", hex);  // reported with --gtest_output, to compare runs
    }
    if (std::getenv("TALVO_UPDATE_GOLDEN")) std::ofstream(path) << std::hex << hash << "\n";
    std::ifstream in(path);
    uint64_t expected = 0;
    in >> std::hex >> expected;
    EXPECT_EQ(hash, expected) << std::hex << hash;
    m->Release();
}

// The main processor's whole-mesh drawing builds a group's absolute indices once and tells the
// model cache what they cost; the model's reference is given back.
TEST_F(ModelFrameTest, CoreDrawingReportsTheIndicesItBuildsToTheModelCache) {
    WriteModels({{1, FullModel("grid", 4, 3)}});
    Model* m = Load(1);
    ASSERT_TRUE(m->IsValid());
    ASSERT_TRUE(m->HasVBMesh());
    object.SetModelID(Id(1));
    const int references = m->GetReferenceCount();
    SimpleFrame view;
    view.SetPosition(VECTOR3D(0.0f, 0.0f, -3000.0f));
    RenderState state(RS_NOBLEND);
    CoreRenderer core;
    const int before = g_Modeldb.GetMemoryUsage();
    const unsigned int modelBefore = m->GetMemoryUsage();
    core.RenderVBMesh(m->GetVBMesh(0), view, view, nullptr, true, m->GetVertices(), nullptr, nullptr, &object,
                      m->GetNumVertices(), state);
    const int after = g_Modeldb.GetMemoryUsage();
    EXPECT_GT(after, before);
    EXPECT_EQ(static_cast<unsigned int>(after - before), m->GetMemoryUsage() - modelBefore);
    core.RenderVBMeshStrips(m->GetVBMesh(0), view, nullptr, false, m->GetVertices(), nullptr, &object,
                            m->GetNumVertices());
    EXPECT_EQ(g_Modeldb.GetMemoryUsage(), after) << "built once";
    EXPECT_EQ(m->GetReferenceCount(), references);
    m->Release();
}

// Blended materials of a mesh file become alpha groups: their polygons and vertices are the
// model's, in no vertex buffer or polygon group, so the vector unit never draws them. Without
// vertex buffers the model has none of either; an untextured blended material is refused.
TEST_F(ModelFrameTest, BlendedMaterialsBecomeAlphaGroupsOutsideTheVertexBuffers) {
    std::optional<sdk::HostMemoryScope> host(std::in_place);
    tools::SourceMesh mesh;
    std::string error;
    tools::ModelImportOptions import;
    import.textures = {{"stone", 0x00100003u}, { "glass", 0x00100005u }};
    ASSERT_TRUE(
        tools::ImportMesh(std::string(TALVO_SOURCE_DIR) + "/data/models/crystal.gltf", import, &mesh, &error))
        << error;
    // The two materials the faces use, and only those (not the importer's default).
    ASSERT_EQ(mesh.materials, (std::vector<uint32_t>{0x00100003u, 0x00100005u}));
    EXPECT_EQ(mesh.translucent, (std::vector<bool>{false, true})) << "the glass's alpha mode is BLEND";
    tools::ModelUnitResources withVB, withoutVB;
    ASSERT_TRUE(tools::BuildStaticModel(mesh, tools::StaticModelOptions{}, &withVB, &error)) << error;
    tools::StaticModelOptions core;
    core.vertexBuffers = false;
    ASSERT_TRUE(tools::BuildStaticModel(mesh, core, &withoutVB, &error)) << error;
    tools::SourceMesh untextured = mesh;
    untextured.materials[1] = 0;
    tools::ModelUnitResources refused;
    EXPECT_FALSE(tools::BuildStaticModel(untextured, tools::StaticModelOptions{}, &refused, &error));
    EXPECT_NE(error.find("no texture"), std::string::npos) << error;
    host.reset();
    WriteModels({{1, std::move(withVB)}, {2, std::move(withoutVB)}});

    Model* m = Load(1);
    ASSERT_TRUE(m->IsValid());
    ASSERT_TRUE(m->HasVBMesh());
    const VBMesh* vb = m->GetVBMesh(0);
    ASSERT_EQ(vb->iNumAlphaGroups, 1);
    const AlphaRenderGroup& alpha = vb->pAlphaGroups[0];
    EXPECT_EQ(alpha.iMaterial, 1);
    ASSERT_EQ(alpha.iNumRanges, 1);
    const int first = alpha.pRanges[0].first, end = first + alpha.pRanges[0].count;
    EXPECT_EQ(alpha.iNumPolygons, 18) << "six sides of two triangles and six of the point";
    int opaque = 0;
    for (int g = 0; g < vb->iNumRenderGroups; ++g) {
        EXPECT_EQ(vb->pRenderGroups[g].iMaterial, 0);
        for (int k = 0; k < vb->pRenderGroups[g].iNumStripVerts; ++k)
            opaque += vb->pRenderGroups[g].pStripIndices[k] != 0;
    }
    EXPECT_EQ(opaque + 3 * alpha.iNumPolygons, 3 * m->GetNumPolygons()) << "every polygon drawn one way only";
    for (int b = 0; b < vb->iNumVertexBuffers; ++b) {
        const VUVertexBuffer& buffer = vb->pVertexBuffers[b];
        EXPECT_TRUE(buffer.first + buffer.count <= first || buffer.first >= end) << "buffer " << b;
    }
    for (int i = 0; i < alpha.iNumPolygons; ++i) {
        const POLYGON& p = m->GetPolygons()[alpha.pPolygons[i]];
        EXPECT_EQ(p.m_wMaterial, 1);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(p.m_awVertex[c], first);
            EXPECT_LT(p.m_awVertex[c], end);
        }
    }
    EXPECT_NE(m->GetPolygonUVs(), nullptr);
    m->Release();

    Model* plain = Load(2);
    ASSERT_TRUE(plain->IsValid());
    EXPECT_FALSE(plain->HasVBMesh());
    EXPECT_EQ(plain->GetNumPolygons(), 38);
    plain->Release();
}

}  // namespace modelframetest_cpp
}  // namespace
