// Mip levels: each half the size of the one above, made from its pixels; levels hang from the
// level above and are not in the cache themselves.
#include <cstdlib>

#include "ConsoleSdk/ByteOrder.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Core/RandomStream.h"

int Texture::CreateMipMaps() {
    int width = m_iWidth / 2;
    int height = m_iHeight / 2;
    Texture* level = this;
    while (width >= 8) {
        if (height < 8 || level->m_iMipLevelsWanted <= 0) return 1;
        level = level->AddMipMap();
        if (!level) return 0;
        width /= 2;
        height /= 2;
    }
    return 1;
}

Texture* Texture::AddMipMap() {
    if (m_pMipMap) return m_pMipMap;
    Texture* top = nullptr;
    if (IsMipMap()) {
        top = g_pTexturedb ? g_pTexturedb->GetTextureFromId(GetID()) : nullptr;
    } else {
        top = this;
        AddReference();
    }
    const unsigned int before = top ? top->GetMemoryUsage() : 0;
    auto* level = new Texture(GetID());
    const int made = level->Create(
        static_cast<unsigned int>(m_iWidth / 2), static_cast<unsigned int>(m_iHeight / 2),
        static_cast<unsigned int>(m_iBitsPerPixel), m_dwFlags | kMipMapped | kKeepSize, nullptr);
    if (made == 0) {
        level->m_iMipLevelsWanted = m_iMipLevelsWanted > 1 ? m_iMipLevelsWanted - 1 : 0;
        level->m_iMipDistanceLog2 = m_iMipDistanceLog2 + 1;
        level->ComputeMipMap(this);
        if (AttachMipMap_PS(level)) {
            m_dwFlags |= kOwnsMipMap;
            if (top) {
                if (DataCache* cache = DatabaseManager::GetDataCache(eDataTypeTexture))
                    cache->UpdateEntryMemoryUsage(top, before);
                top->Release();
            }
            return level;
        }
    }
    delete level;
    if (top) top->Release();
    return nullptr;
}

int Texture::AttachMipMap_PS(Texture* level) {
    if (level->m_iWidth < 8 || level->m_iHeight < 8) return 0;
    m_pMipMap = level;
    return 1;
}

Texture* Texture::GetMipMap() {
    if (!m_pMipMap && m_iMipLevelsWanted > 0) {
        if (!AddMipMap()) m_iMipLevelsWanted = 0;
    }
    return m_pMipMap;
}

void Texture::RemoveMipMaps() {
    if (m_pMipMap && (m_dwFlags & kOwnsMipMap)) delete m_pMipMap;
    m_pMipMap = nullptr;
    m_dwFlags &= ~kOwnsMipMap;
    m_iMipLevelsWanted = 0;
}

Texture* Texture::GetMipByDistance(int distanceLog2) {
    Texture* level = this;
    while (level->m_pMipMap && distanceLog2 >= level->m_iMipDistanceLog2) level = level->m_pMipMap;
    return level;
}

void Texture::SetMipDistanceLog2FromWorldSize(float worldSize) {
    m_iMipDistanceLog2 = FloatExponent(worldSize * 256.0f / static_cast<float>(m_iWidth));
}

namespace {

uint32_t MeanChannel(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t mask, int shift) {
    if (!mask) return 0;
    const uint64_t m = mask;
    uint64_t sum = ((a & m) >> shift) + ((b & m) >> shift) + ((c & m) >> shift) + ((d & m) >> shift) + 2;
    return static_cast<uint32_t>(((sum / 4) << shift) & m);
}

}  // namespace

int Texture::ComputeMipMap(Texture* source) {
    RGBFormatBreakdown format;
    if (m_iBitsPerPixel == 8) {
        if (m_pPalette && !(m_dwFlags & kSharedPalette)) TexturePalette::Destroy(m_pPalette);
        m_pPalette = source->m_pPalette;
        m_dwFlags |= kSharedPalette;
    } else {
        GetPixelFormat(&format);
    }
    if (m_iWidth <= 0 || source->m_iWidth < m_iWidth) return 0;
    const int step = source->m_iWidth / m_iWidth;
    unsigned char* dst = nullptr;
    unsigned char* src = nullptr;
    if (!SoftwareLock(&dst, 2)) return 0;
    if (!source->SoftwareLock(&src, 1)) {
        SoftwareUnlock();
        return 0;
    }
    const int bpp = m_iBitsPerPixel / 8;
    const int sbpp = source->m_iBitsPerPixel / 8;
    // Only the rows and columns both textures hold are filtered.
    const bool fits = bpp == sbpp && step >= 1 && (m_iHeight - 1) * step + 1 < source->m_iHeight &&
                      (m_iWidth - 1) * step + 1 < source->m_iWidth;
    for (int y = 0; fits && y < m_iHeight; ++y) {
        const uint8_t* r0 = src + (y * step) * source->m_iPitch;
        const uint8_t* r1 = r0 + source->m_iPitch;
        uint8_t* out = dst + y * m_iPitch;
        for (int x = 0; x < m_iWidth; ++x) {
            const int c0 = x * step * sbpp;
            const int c1 = c0 + sbpp;
            switch (m_iBitsPerPixel) {
                case 16:
                case 32: {
                    uint32_t a = le::ReadPixel(r0 + c0, bpp), b = le::ReadPixel(r0 + c1, bpp);
                    uint32_t c = le::ReadPixel(r1 + c0, bpp), d = le::ReadPixel(r1 + c1, bpp);
                    uint32_t v = MeanChannel(a, b, c, d, format.m_dwRedMask, format.m_iRedShift) |
                                 MeanChannel(a, b, c, d, format.m_dwGreenMask, format.m_iGreenShift) |
                                 MeanChannel(a, b, c, d, format.m_dwBlueMask, format.m_iBlueShift) |
                                 MeanChannel(a, b, c, d, format.m_dwAlphaMask, format.m_iAlphaShift);
                    le::WritePixel(out + x * bpp, bpp, v);
                    break;
                }
                case 24:
                    for (int k = 0; k < 3; ++k)
                        out[x * 3 + k] =
                            static_cast<uint8_t>((r0[c0 + k] + r0[c1 + k] + r1[c0 + k] + r1[c1 + k] + 2) / 4);
                    break;
                case 8:
                    if (!m_pPalette) {
                        out[x] = static_cast<uint8_t>((r0[c0] + r0[c1] + r1[c0] + r1[c1]) / 4);
                    } else {
                        const int dx = PresentationRand() > 0x3FFFFFFF ? 1 : 0;
                        const int dy = PresentationRand() > 0x3FFFFFFF ? 1 : 0;
                        out[x] = (dy ? r1 : r0)[c0 + dx];
                    }
                    break;
                default:
                    break;
            }
        }
    }
    m_iOrigWidth = source->m_iOrigWidth / step;
    m_iOrigHeight = source->m_iOrigHeight / step;
    source->SoftwareUnlock();
    SoftwareUnlock();
    return 1;
}
