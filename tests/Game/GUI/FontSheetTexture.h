// Glyph sheets put into textures the fonts read, for the font tests and the text benchmark (no
// GoogleTest here): the Debian TrueType fonts the disc's fonts are made from.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "Engine/Texture/TextureDataBase.h"
#include "Game/GUI/FontTables.h"
#include "tools/lib/FontSheet.h"

namespace guitest {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLargeFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";

// A 32-bit texture of the image's pixels, made at run time; the texture may be made larger (the
// console's textures are square), the image then fills its top left.
inline Texture* SheetTexture(const tools::Image& image) {
    Texture* t = g_Texturedb.CreateUniqueTexture(static_cast<unsigned int>(image.width),
                                                 static_cast<unsigned int>(image.height), 32,
                                                 Texture::kHardwareValid, nullptr);
    if (!t) return nullptr;
    unsigned char* surface = nullptr;
    if (!t->SoftwareLock(&surface, 17)) return t;
    // The texture's block may hold an earlier texture's pixels: what the image does not cover is
    // cleared.
    std::memset(surface, 0, static_cast<size_t>(t->Height()) * static_cast<size_t>(t->Pitch()));
    const int rows = std::min(image.height, t->Height());
    const size_t bytes = static_cast<size_t>(std::min(image.width, t->Width())) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(surface + (t->Height() - 1 - y) * t->Pitch(), image.At(0, y), bytes);
    t->SoftwareUnlock();
    return t;
}

// Gives the font its sheets and sets it up afresh.
inline bool LoadFont(DrawFont::EFonts font, const std::vector<Texture*>& sheets) {
    FontData& data = FontTables::GetFontTable(font);
    data.ReleaseTexture();
    for (Texture* t : sheets) data.AddTexture(t);
    return data.Setup(font) && data.IsReady();
}

}  // namespace guitest
