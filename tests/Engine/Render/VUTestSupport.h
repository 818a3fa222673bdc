// A renderer on the chips' stand-in, meshes made in the test and light lists, for the VU renderer's
// tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Vu/Vu1.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VBMeshRenderer.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Texture/Texture.h"
#include "tests/Engine/Render/VUChainDecode.h"

namespace vutest {

// Developer flags the renderer reads.
constexpr int kFlagFog = 9, kFlagTexturing = 15, kFlagFullBright = 40, kFlagDisableVU = 54, kFlagLooped = 57,
              kFlagWireframe = 61, kFlagZones = 123;

struct GroupSpec {
    int material;
    std::vector<std::pair<int, int>> buffers;  // (vertex count, VU offset), taken in order
    int stripVertices;
};

// A VBMesh with its arrays in the console heap, padded as the renderer's rounded-up reads need.
class TestMesh {
public:
    explicit TestMesh(const std::vector<GroupSpec>& layout) {
        int first = 0;
        for (const GroupSpec& g : layout)
            for (auto [count, offset] : g.buffers) {
                (void)offset;
                vbs.push_back(VertexBufferEntry{static_cast<uint16_t>(first), static_cast<uint16_t>(count)});
                first += count;
            }
        vertexCount = first;
        positions.resize(static_cast<size_t>(first) + 8);
        colours.resize(static_cast<size_t>(first) + 8);
        normals.resize(static_cast<size_t>(first) + 8);
        for (int i = 0; i < first; ++i) {
            positions[i] =
                VECTOR3D(static_cast<float>(i % 7) * 100.0f - 300.0f,
                         static_cast<float>(i % 5) * 80.0f - 160.0f, static_cast<float>(i / 7) * 50.0f);
            colours[i] = PackedColor(0x80204060u + static_cast<unsigned>(i));
            normals[i] = Normal{0, 127, 0, 0};
        }
        groups.resize(layout.size());
        refs.resize(layout.size());
        strips.resize(layout.size());
        uvs.resize(layout.size());
        int vb = 0;
        for (size_t gi = 0; gi < layout.size(); ++gi) {
            const GroupSpec& g = layout[gi];
            for (auto [count, offset] : g.buffers)
                refs[gi].push_back(VBReference{static_cast<uint8_t>(vb++), static_cast<uint8_t>(offset)});
            const int blocks = (g.stripVertices + 63) / 64;
            strips[gi].assign(static_cast<size_t>(64 * (blocks ? blocks : 1)), 0);
            uvs[gi].assign(static_cast<size_t>(128 * (blocks ? blocks : 1)), 0.0f);
            const int places = g.buffers.empty() ? 1 : g.buffers[0].first;
            for (int k = 0; k < g.stripVertices; ++k) {
                strips[gi][k] = static_cast<uint8_t>(k % 9 == 8 ? 0 : 1 + g.buffers[0].second + k % places);
                uvs[gi][2 * k] = static_cast<float>(k) / 64.0f;
                uvs[gi][2 * k + 1] = 1.0f - static_cast<float>(k) / 64.0f;
            }
            PolygonRenderGroup& p = groups[gi];
            p.iMaterial = g.material;
            p.iNumVBRefs = static_cast<int>(refs[gi].size());
            p.pVBRefs = refs[gi].data();
            p.iNumStripVerts = g.stripVertices;
            p.pStripIndices = strips[gi].data();
            p.pUVs = uvs[gi].data();
        }
        mesh.pVertexBuffers = vbs.data();
        mesh.iNumVertexBuffers = static_cast<int>(vbs.size());
        mesh.iNumRenderGroups = static_cast<int>(groups.size());
        mesh.pRenderGroups = groups.data();
    }

    ~TestMesh() {
        // The groups are the vectors' below, not the mesh's to destroy.
        mesh.iNumRenderGroups = 0;
        mesh.pRenderGroups = nullptr;
    }
    TestMesh(const TestMesh&) = delete;
    TestMesh& operator=(const TestMesh&) = delete;

    VBMesh mesh;
    int vertexCount = 0;
    std::vector<VertexBufferEntry> vbs;
    std::vector<PolygonRenderGroup> groups;
    std::vector<std::vector<VBReference>> refs;
    std::vector<std::vector<uint8_t>> strips;
    std::vector<std::vector<float>> uvs;
    std::vector<VECTOR3D> positions;
    std::vector<PackedColor> colours;
    std::vector<Normal> normals;
};

inline ActiveLightEntry Light(int type, VECTOR3D v, float r, float g, float b) {
    ActiveLightEntry e{};
    e.iType = type;
    e.vVector = v;
    e.vSpotDirection = VECTOR3D(0.0f, 0.0f, -1.0f);
    e.afColor[0] = r;
    e.afColor[1] = g;
    e.afColor[2] = b;
    e.fA = 1000.0f;
    e.fB = 0.5f;
    e.fC = 0.25f;
    e.fD = 0.75f;
    return e;
}

inline ActiveLightList Lights(const std::vector<ActiveLightEntry>& entries, float ambient = 0.25f) {
    ActiveLightList l{};
    l.afAmbient[0] = l.afAmbient[1] = l.afAmbient[2] = ambient;
    for (const ActiveLightEntry& e : entries) l.aLights[l.iCount++] = e;
    return l;
}

inline FogParams Fog(float start = 5000.0f, float end = 20000.0f) {
    FogParams f{};
    f.fFogStart = start;
    f.fFogEnd = end;
    f.fFogBand = end - start;
    f.fOneOverFogBand = 1.0f / (end - start);
    return f;
}

// The renderer on the stand-in with every developer flag the VU renderer reads off.
class VUFixture : public testing::Test {
protected:
    void SetUp() override {
        // Tests put their own object hooks in; the world's go back afterwards.
        savedAccess = g_VBMeshObjectAccess;
        for (int f : {kFlagFog, kFlagTexturing, kFlagFullBright, kFlagDisableVU, kFlagLooped, kFlagWireframe,
                      kFlagZones})
            g_DebugSettings.SetState(f, 0);
        sdk::gs::Reset();
        sdk::dma::Reset();
        sdk::vu1::Reset();
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        vu().SetLooped(false);
        vu().ClearRenderChains();
        vu().OtherSet().ResetChains();
        ErrorSink::Clear();
    }
    void TearDown() override {
        vu().UnlockLockedTextures();
        vu().ClearRenderChains();
        for (Texture* t : textures) delete t;
        CloseConsoleRenderer(renderer);
        for (int f : {kFlagFog, kFlagTexturing, kFlagFullBright, kFlagDisableVU, kFlagLooped, kFlagWireframe})
            g_DebugSettings.SetState(f, 0);
        g_VBMeshObjectAccess = savedAccess;
    }

    static VURenderer& vu() { return g_vurVURenderer; }

    Texture* MakeTexture(int w, int h, uint32_t extraFlags = 0) {
        auto* t = new Texture(0);
        t->Create(static_cast<unsigned int>(w), static_cast<unsigned int>(h), 32, 0x40, nullptr);
        unsigned char* pixels = nullptr;
        t->SoftwareLock(&pixels, 2);
        for (int i = 0; i < t->Size(); ++i) pixels[i] = static_cast<unsigned char>(0x40 + (i & 0x3F));
        t->SoftwareUnlock();
        t->SetupGSRegisters();
        t->SetFlags(t->GetFlags() | extraFlags);
        t->SetState(eDataUnitValid);
        textures.push_back(t);
        return t;
    }

    // A view frame looking down -z from a little back.
    static SimpleFrame View() {
        SimpleFrame f;
        f.SetRotation(0.3f, VECTOR3D(0.0f, 1.0f, 0.0f));
        f.SetPosition(VECTOR3D(10.0f, -20.0f, -1500.0f));
        return f;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    std::vector<Texture*> textures;
    VBMeshObjectAccess savedAccess;
};

}  // namespace vutest
