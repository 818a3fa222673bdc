#include "Engine/Texture/TextureHardware.h"

#include "Engine/Core/EngineControl.h"
#include "Engine/Debug/EngineDebugSettings.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Include/ThreadSafe.h"

namespace TextureHardware {

namespace {

constexpr int kEnableMipping = 17;

// The renderer's side. Until the console renderer takes textures, nothing is resident and every
// GS request fails softly.
class RendererBackend : public Backend {
public:
    unsigned int GetRenderCaps() override { return kConsoleCaps; }
    bool RemoveTextureFromAllStages(Texture*, bool) override { return false; }
    void ReleaseTextureOnHardware(Texture* texture) override { texture->SetCacheID(-1); }
    bool AllocateTextureAndDownload(Texture*, bool) override { return false; }
    int UploadTexture(Texture* texture) override { return texture->InHardwareCache() ? 0 : -2; }
    int DownloadTexture(Texture* texture) override {
        if (!texture->InHardwareCache()) return -2;
        return -6;
    }
    void MakeEntryNewest(int) override {}
    void SyncDMA() override { FlushDataCache(); }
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

bool MippingEnabled() { return g_DebugSettings.GetState(kEnableMipping) != 0; }

int FrameCounter() { return s_pFrameSource ? s_pFrameSource() : g_iFrameCounter; }

void SetFrameCounterSource(int (*source)()) { s_pFrameSource = source; }

bool IsTextConsole() { return g_pDisplay && g_pDisplay->IsTextConsole(); }

}  // namespace TextureHardware
