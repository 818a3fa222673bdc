#include "Engine/Render/VBMeshRenderer.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Math/Camera.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Render/VURenderer.h"
#include "Engine/Data/Waveform.h"
#include "Engine/World/Object.h"

VBMeshRenderer g_VBMeshRenderer;
VBMeshObjectAccess g_VBMeshObjectAccess;

namespace {
constexpr int kDebugColorVisGraphZones = 123;
}

void VBMeshRenderer::RenderVBMesh(VBMesh* mesh, const SimpleFrame& view, const FogParam* fog, bool clip, bool,
                                  const ActiveLightList& lights, const VECTOR3D* positions, bool translucent,
                                  const MaterialLookup* materials, Object* object, int vertexCount,
                                  RenderState& state, unsigned int skipMask) {
    const VBMeshObjectAccess& access = g_VBMeshObjectAccess;
    const uint32_t lightingID = object ? static_cast<uint32_t>(object->GetLightingID()) : 0u;
    DataUnit* unit = nullptr;
    const PackedColor* colours = nullptr;
    if (lightingID != 0 && access.getLighting) {
        unit = access.getLighting(lightingID);
        if (unit == nullptr || !unit->IsValid()) {
            // Drawn once its lighting has loaded.
            if (unit) unit->Release(0);
            return;
        }
        g_RenderedResources.AddResource(unit);  // takes the frame's reference
        int count = 0;
        colours = access.lightingData ? access.lightingData(unit, object->GetCurLOD(), &count) : nullptr;
        if (count != vertexCount) {
            object->SetLightingID(0);
            object->Error("LOD lighting mismatch!!!\n");
            unit->Release(0);
            return;
        }
    }
    if (g_pDebugFlags->GetState(kDebugColorVisGraphZones) && (lightingID >> 16) != 0) colours = nullptr;

    const Normal* normals = object && access.vertexNormals ? access.vertexNormals(object) : nullptr;
    const EModelLighting mode =
        object && access.lightingMode ? access.lightingMode(object) : eModelLightingNone;
    const float alpha = object ? object->GetAlphaModulate() : 1.0f;
    VURenderer& vu = g_vurVURenderer;

    // The waveform as the materials will give it: looked up before SetMaterials has run, the
    // first draw of an animated texture would have neither wrapping nor the moving matrix.
    Waveform* wave = vu.FindUVAnimWaveform(mesh, materials);
    const bool animated = wave != nullptr && wave->IsValid();
    if (animated) state.Set(RS_TEXTUREWRAP, true);
    g_pRender->SetRenderState(state);

    vu.InitRenderer(view, object, nullptr, eVURendererMesh);
    vu.SetMaterials(mesh, materials, translucent, state);
    vu.LockTextures();
    auto* gs = static_cast<RendererPS2*>(g_pRender);
    gs->SetRenderIndex(vu.GetMeshRenderIndex());
    gs->SendPacket(true, true);
    if (clip)
        vu.FeatureFlags() |= kVUClip;
    else
        vu.FeatureFlags() &= ~static_cast<uint32_t>(kVUClip);
    vu.SetFogScreen(fog);
    if (object && object->IsDistanceCullFading())
        vu.DoNULLLodAlpha(object->GetCullDistance(), object->GetCachedSphere().center, alpha);
    vu.SetLighting(mode, colours, &lights, normals, alpha);

    if ((mode & eModelLightingChrome) && object) {
        const Frame& f = object->GetFrame();
        const float inv[3] = {f.invLength.x, f.invLength.y, f.invLength.z};
        const SimpleFrame& cam = camera.viewTransform;
        TextureMatrix m;
        for (int row = 0; row < 2; ++row) {
            const float* c = cam.m[row + 1];
            for (int col = 0; col < 3; ++col)
                m.m[4 * row + col] =
                    (c[0] * f.m[0][col] + c[1] * f.m[1][col] + c[2] * f.m[2][col]) * inv[col] / 254.0f;
            m.m[4 * row + 3] = 1.0f / 254.0f;
        }
        vu.EnableChromeMapping(m);
    }
    if (animated) {
        const float t = std::fmod(g_GameState.GetGameTimer(), wave->GetLengthInSeconds());
        const float a = wave->GetFloatAtTime(t, 0, true);
        const float b = wave->GetFloatAtTime(t, 1, true);
        const TextureMatrix m2{{1.0f, 0.0f, 0.0f, a, 0.0f, 0.0f, 1.0f, b}};
        vu.SetTextureMatrix(m2, eTextureStageStrip, 0, 0);
    }
    vu.UploadVBMesh(mesh, positions, skipMask);
    vu.EndCurrentMesh(false);
    vu.RenderMesh();
    if (unit) unit->Release(0);
}
