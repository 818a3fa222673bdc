#include "Engine/Texture/TextureHardware.h"

#include "Engine/Core/EngineFlags.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Include/ThreadSafe.h"

namespace TextureHardware {

namespace {

constexpr int kEnableMipping = 17;

// The renderer's side: the console renderer when one exists; without one nothing is resident and
// every GS request fails softly.
class RendererBackend : public Backend {
public:
    static void Convert(const ScreenVertex* in, Vertex_DST1* out, int count) {
        for (int i = 0; i < count; ++i) {
            out[i].x = in[i].x;
            out[i].y = in[i].y;
            out[i].z = in[i].z;
            out[i].fog = in[i].fog;
            out[i].s = in[i].u;
            out[i].t = in[i].v;
            out[i].q = in[i].q;
            out[i].color = in[i].color;
        }
    }

    unsigned int GetRenderCaps() override {
        return g_pRender && g_pRender->GetRenderCaps() ? g_pRender->GetRenderCaps() : kConsoleCaps;
    }
    bool RemoveTextureFromAllStages(Texture* texture, bool sync) override {
        return g_pRender && g_pRender->RemoveTextureFromAllStages(texture, sync);
    }
    void ReleaseTextureOnHardware(Texture* texture) override {
        if (g_pRender)
            g_pRender->ReleaseTextureOnHardware(texture);
        else
            texture->SetCacheID(-1);
    }
    bool AllocateTextureAndDownload(Texture* texture, bool reserveOnly) override {
        return g_pRender && g_pRender->AllocateTextureAndDownload(texture, reserveOnly);
    }
    int UploadTexture(Texture* texture) override {
        if (g_pRender) return g_pRender->UploadTexture(texture);
        return texture->InHardwareCache() ? 0 : -2;
    }
    int DownloadTexture(Texture* texture) override {
        if (g_pRender) return g_pRender->ReadBackTexture(texture);
        return texture->InHardwareCache() ? -6 : -2;
    }
    void MakeEntryNewest(int cacheId) override {
        if (g_pRender) g_pRender->MakeTextureNewest(cacheId);
    }
    ScreenInfo GetScreen() override {
        if (!g_pDisplay) return Backend::GetScreen();
        return ScreenInfo{g_pDisplay->GetWidth(), g_pDisplay->GetHeight(), g_pDisplay->GetWindowLeft(),
                          g_pDisplay->GetWindowTop(), g_pDisplay->GetClippingRectangle()};
    }
    void SetRenderState(const DrawState& d) override {
        if (!g_pRender) return;
        RenderState state(static_cast<ERenderStates>(d.states));
        state.m_uiAlphaRef = d.alphaRef;
        state.m_eAlphaTest = static_cast<eAlphaTest>(d.alphaTest);
        state.m_eDstAlphaTest = static_cast<eDstAlphaTest>(d.dstAlphaTest);
        state.m_eBlendMode = static_cast<EBlendMode>(d.blendMode);
        state.m_eTextureFilter = static_cast<ETextureFilter>(d.textureFilter);
        g_pRender->SetRenderState(state);
    }
    bool SetTexture(Texture* texture, int stage) override {
        return g_pRender && g_pRender->SetTexture(texture, stage, false);
    }
    void DrawSprite(const ScreenVertex* vertices) override {
        if (!g_pRender) return;
        Vertex_DST1 v[2];
        Convert(vertices, v, 2);
        g_pRender->RenderSprite(v);
    }
    void DrawPolygon(const ScreenVertex* vertices, int count) override {
        if (!g_pRender || count < 3 || count > RendererBase::kMaxPolygonVertices) return;
        Vertex_DST1 v[RendererBase::kMaxPolygonVertices];
        Convert(vertices, v, count);
        g_pRender->RenderPolygonFast(v, count);
    }
    void SyncDMA() override {
        if (g_pRender) {
            g_pRender->SendPacket(false);
            g_DMAGIF.SyncDMA();
            g_DMAVU1.SyncDMA();
        } else {
            FlushDataCache();
        }
    }
};

RendererBackend s_RendererBackend;
Backend* s_pBackend = nullptr;
int (*s_pFrameSource)() = nullptr;

}  // namespace

bool Backend::IsValidTexture(unsigned int width, unsigned int height, unsigned int, unsigned int) {
    const unsigned int caps = GetRenderCaps();
    auto pow2 = [](unsigned int v) { return v != 0 && (v & (v - 1)) == 0; };
    if ((caps & 0x1) && (!pow2(width) || !pow2(height))) return false;
    if ((caps & 0x2) && width != height) return false;
    return true;
}

ScreenInfo Backend::GetScreen() {
    ScreenInfo info{640, 448, 0.0f, 0.0f, {0, 0, 0, 0}};
    if (g_pDisplay) info.height = g_pDisplay->GetHeight();
    return info;
}

Backend* GetBackend() { return s_pBackend ? s_pBackend : &s_RendererBackend; }

Backend* SetBackend(Backend* backend) {
    Backend* previous = s_pBackend;
    s_pBackend = backend;
    return previous;
}

void ReleaseTextureOnHardware(Texture* texture) {
    if (texture->InHardwareCache()) GetBackend()->ReleaseTextureOnHardware(texture);
}

bool MippingEnabled() { return g_pDebugFlags->GetState(kEnableMipping) != 0; }

int FrameCounter() { return s_pFrameSource ? s_pFrameSource() : g_iFrameCounter; }

void SetFrameCounterSource(int (*source)()) { s_pFrameSource = source; }

bool IsTextConsole() { return g_pDisplay && g_pDisplay->IsTextConsole(); }

}  // namespace TextureHardware
