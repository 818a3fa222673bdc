// The vector unit's light routines and the main processor's object lighting give a mesh the same
// colours: one quad lit both ways through the whole path (packets, VIF1, microcode, GS) is the
// same picture within a step of rounding.
#include <algorithm>
#include <cstdlib>

#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Light/ObjectLighting.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/World/Object.h"
#include "tests/Engine/Render/VUTestSupport.h"

namespace {
namespace lightingagreementtest_cpp {

using namespace vutest;

struct Quad {
    Quad() {
        const float c[4][2] = {{-200, -200}, {200, -200}, {-200, 200}, {200, 200}};
        // Normals leaning away from the centre, so that every corner meets the lights differently.
        const int8_t n[4][3] = {{-40, -40, 114}, {60, -20, 110}, {-20, 70, 104}, {30, 30, 119}};
        for (int i = 0; i < 4; ++i) {
            positions[i] = VECTOR3D(c[i][0], c[i][1], -1000.0f);
            normals[i] = Normal{n[i][0], n[i][1], n[i][2], 127};
            strip[i] = static_cast<uint8_t>(1 + i);
        }
        vb = VertexBufferEntry{0, 4};
        ref = VBReference{0, 0};
        group.iMaterial = 0;
        group.iNumVBRefs = 1;
        group.pVBRefs = &ref;
        group.iNumStripVerts = 4;
        group.pStripIndices = strip;
        group.pUVs = uvs;
        mesh.pVertexBuffers = &vb;
        mesh.iNumRenderGroups = 1;
        mesh.pRenderGroups = &group;
    }
    VBMesh mesh;
    PolygonRenderGroup group;
    VertexBufferEntry vb;
    VBReference ref;
    uint8_t strip[64] = {};
    float uvs[128] = {};
    VECTOR3D positions[8];
    Normal normals[8] = {};
};

const Quad* s_pQuad = nullptr;

class LightingAgreement : public VUFixture {
protected:
    void SetUp() override {
        VUFixture::SetUp();
        g_VBMeshObjectAccess.lightingMode = [](const Object*) { return eModelLightingVertex; };
        g_VBMeshObjectAccess.vertexNormals = [](const Object*) -> const Normal* { return s_pQuad->normals; };
        g_VBMeshObjectAccess.getLighting = [](DataUnitID id) -> DataUnit* {
            return g_Lighting.GetLighting(id);
        };
        g_VBMeshObjectAccess.lightingData = [](DataUnit* u, int lod, int* count) -> const PackedColor* {
            auto* v = static_cast<VertexLighting*>(u);
            *count = v->GetNumColors(lod);
            return v->GetLightingData(lod);
        };
    }
    void TearDown() override {
        g_RenderedResources.ReleaseAllResources();  // the frames' references on the lighting units
        VUFixture::TearDown();
    }

    std::vector<uint32_t> Draw(const ActiveLightList& lights) {
        s_pQuad = &quad;
        renderer->EnableEraseBackground(true);
        renderer->RenderBegin();
        const uint64_t frame = renderer->Image(gs::FRAME_1);
        RenderState state(RS_NOBLEND);
        state.m_dwStates = static_cast<ERenderStates>(state.m_dwStates & ~(RS_FOG | RS_ZCHECK | RS_TEXTURE));
        SimpleFrame view;
        g_VBMeshRenderer.RenderVBMesh(&quad.mesh, view, &fog, false, false, lights, quad.positions, false,
                                      nullptr, &object, 4, state, 0);
        renderer->RenderEnd();
        const std::vector<uint32_t> pixels = DrawnFrame(frame);
        return pixels;
    }

    Quad quad;
    FogParams fog = Fog(100000.0f, 200000.0f);
    Object object;
};

TEST_F(LightingAgreement, EveryLightKindMatchesTheMainProcessor) {
    // Directional from the upper right, a point light near one corner, a spot light over another.
    ActiveLightEntry sun = Light(1, VECTOR3D(0.3f, 0.4f, 0.8660254f), 0.35f, 0.3f, 0.25f);
    ActiveLightEntry point = Light(2, VECTOR3D(150, 120, -850), 0.5f, 0.3f, 0.1f);
    point.fA = 600.0f;
    ActiveLightEntry spot = Light(4, VECTOR3D(-150, -150, -300), 0.2f, 0.4f, 0.5f);
    spot.vSpotDirection = VECTOR3D(0, 0, -1);
    spot.fC = 100.0f;                      // Ls
    spot.fB = 1.0f / (1200.0f * 1200.0f);  // 1 / Lp^2
    spot.fD = 4.0f;                        // (1/R)^2
    const struct {
        const char* name;
        std::vector<ActiveLightEntry> lights;
    } cases[] = {
        {"directional", {sun}},
        {"directional and point", {sun, point}},
        {"directional and spot", {sun, spot}},
        {"all three, dim ambient", {sun, point, spot}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActiveLightList lights = Lights(c.lights, 0.2f);
        object.SetLightingID(0);
        const std::vector<uint32_t> onVU = Draw(lights);

        VertexLighting* unit = g_Lighting.CreateUniqueLighting(4);
        ASSERT_NE(unit, nullptr);
        for (int i = 0; i < 4; ++i)
            unit->GetLightingData(0)[i] =
                ObjectLighting::LightVertex(lights, quad.positions[i], quad.normals[i], 1.0f);
        object.SetLightingID(unit->GetID());
        // The colours already hold every light: the vector unit adds one black light to them.
        const ActiveLightList black = Lights({Light(1, VECTOR3D(0, 0, 1), 0, 0, 0)}, 0.0f);
        const std::vector<uint32_t> onCPU = Draw(black);
        // The object only borrowed the unit: freeing its lighting must not release it again.
        object.SetLightingID(0);
        unit->Release(0);

        int covered = 0, worst = 0;
        for (size_t p = 0; p < onVU.size(); ++p) {
            if ((onVU[p] & 0xFFFFFF) == 0 && (onCPU[p] & 0xFFFFFF) == 0) continue;
            ++covered;
            for (int ch = 0; ch < 3; ++ch) {
                const int a = static_cast<int>((onVU[p] >> (8 * ch)) & 0xFF);
                const int b = static_cast<int>((onCPU[p] >> (8 * ch)) & 0xFF);
                worst = std::max(worst, std::abs(a - b));
            }
        }
        EXPECT_GT(covered, 10000);
        EXPECT_LE(worst, 2);
    }
    EXPECT_EQ(sdk::vu1::GetStats().vuErrors, 0u) << sdk::vu1::GetStats().lastError;
}

}  // namespace lightingagreementtest_cpp
}  // namespace
