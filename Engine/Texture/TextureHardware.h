// What textures ask of the renderer and the GS texture cache, in one place: capability bits,
// stage unbinding, GS cache places, uploads and read-backs. The renderer is the backend, and these
// calls are defined with it (Engine/Render/TextureHardware.cpp); tests install their own backend to
// watch and steer them.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"

class Texture;

namespace TextureHardware {

// A screen-space vertex as the renderer's pre-transformed vertex holds it.
struct ScreenVertex {
    float x, y, z, fog, u, v, q;
    PackedColor color;
};

// The parts of a render state a screen-space draw sets.
struct DrawState {
    unsigned int states;  // ERenderStates bits
    unsigned int alphaRef;
    int alphaTest;
    int dstAlphaTest;
    int blendMode;
    int textureFilter;
};

// What a screen-space draw needs of the display.
struct ScreenInfo {
    int width, height;
    float originX, originY;
    RECT clip;  // empty when left equals right and top equals bottom
};

// The console renderer's capability bits (RendererBase::GetRenderCaps).
constexpr unsigned int kConsoleCaps = 0x1E64B;

class Backend {
public:
    virtual ~Backend() = default;
    virtual unsigned int GetRenderCaps() = 0;
    virtual bool IsValidTexture(unsigned int width, unsigned int height, unsigned int bits,
                                unsigned int flags);
    // True when the texture was current on a stage and the stage was cleared.
    virtual bool RemoveTextureFromAllStages(Texture* texture, bool sync) = 0;
    // Clears the stage when current and removes the texture from the GS cache.
    virtual void ReleaseTextureOnHardware(Texture* texture) = 0;
    // Reserves GS cache room and, unless reserveOnly, sends the image; false on failure.
    virtual bool AllocateTextureAndDownload(Texture* texture, bool reserveOnly) = 0;
    // Sends every level and the palette to the texture's GS place: 0 on success.
    virtual int UploadTexture(Texture* texture) = 0;
    // Reads level 0 back: 0, -2 when not resident, -6 with mip levels or when it cannot be locked.
    virtual int DownloadTexture(Texture* texture) = 0;
    virtual void MakeEntryNewest(int cacheId) = 0;
    // Sends the pending GIF packet and waits for the GIF and VU1 DMA channels.
    virtual void SyncDMA() = 0;

    // Screen-space drawing.
    virtual ScreenInfo GetScreen();
    virtual void SetRenderState(const DrawState& state) {}
    virtual bool SetTexture(Texture* texture, int stage) { return false; }
    // Two vertices (top-left, bottom-right) per sprite.
    virtual void DrawSprite(const ScreenVertex* vertices) {}
    virtual void DrawPolygon(const ScreenVertex* vertices, int count) {}
};

// The backend in use: the one installed, else the renderer's.
Backend* GetBackend();
// Installs a backend (null restores the renderer's); returns the previous one.
Backend* SetBackend(Backend* backend);

inline unsigned int GetRenderCaps() { return GetBackend()->GetRenderCaps(); }
inline bool IsValidTexture(unsigned int w, unsigned int h, unsigned int bits, unsigned int flags) {
    return GetBackend()->IsValidTexture(w, h, bits, flags);
}
inline bool RemoveTextureFromAllStages(Texture* t, bool sync) {
    return GetBackend()->RemoveTextureFromAllStages(t, sync);
}
void ReleaseTextureOnHardware(Texture* texture);
inline bool AllocateTextureAndDownload(Texture* t, bool reserveOnly) {
    return GetBackend()->AllocateTextureAndDownload(t, reserveOnly);
}
inline int UploadTexture(Texture* t) { return GetBackend()->UploadTexture(t); }
inline int DownloadTexture(Texture* t) { return GetBackend()->DownloadTexture(t); }
inline void MakeEntryNewest(int cacheId) { GetBackend()->MakeEntryNewest(cacheId); }
inline void SyncDMA() { GetBackend()->SyncDMA(); }

// The developer switch "Enable Mipping" (17).
bool MippingEnabled();
// The frame counter the per-frame update function is keyed on.
int FrameCounter();
void SetFrameCounterSource(int (*source)());
// The display was set up as a text console only.
bool IsTextConsole();

}  // namespace TextureHardware
