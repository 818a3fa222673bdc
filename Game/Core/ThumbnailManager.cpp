#include "Game/Core/ThumbnailManager.h"

#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"

ThumbnailManager g_ThumbnailManager;

namespace {

void Release(Texture* texture) { static_cast<DataUnit*>(texture)->Release(3); }

}  // namespace

Texture* ThumbnailManager::CaptureThumbnail() {
    FreeTextures();
    Texture* capture = g_pDisplay ? g_pDisplay->GetSurfaceAsTexture(kCaptureSide, kCaptureSide) : nullptr;
    if (!capture) return nullptr;
    if (capture->BitsPerPixel() != kBitsPerPixel) {
        Texture* converted = g_Texturedb.CreateUniqueTexture(kCaptureSide, kCaptureSide, kBitsPerPixel,
                                                             Texture::kKeepSize, nullptr);
        // The capture goes whether or not its copy could be made.
        if (converted) converted->CopyFrom(capture);
        Release(capture);
        if (!converted) return nullptr;
        capture = converted;
    }
    m_pThumbnail = g_Texturedb.CreateUniqueTexture(kSide, kSide, kBitsPerPixel,
                                                   capture->GetFlags() & Texture::kFormat555, nullptr);
    if (m_pThumbnail) {
        m_pThumbnail->ComputeMipMap(capture);
        m_pThumbnail->CheckHardwareValid();
        m_pThumbnail->RemoveAlpha();
    }
    Release(capture);
    return m_pThumbnail;
}

void ThumbnailManager::FreeTextures() {
    if (!m_pThumbnail) return;
    Release(m_pThumbnail);
    m_pThumbnail = nullptr;
}
