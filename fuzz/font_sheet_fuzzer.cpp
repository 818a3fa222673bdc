// Reads the bytes as one texture resource (type 64, as texturetool stores a glyph sheet that
// fonttool rendered), hands the texture to a font as its only sheet and sets the font up, then
// measures, wraps and lays out a text with every character code: the sheet reader must refuse
// whatever layout the pixels hold without reading outside the sheet or its tables.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConsoleTurn.h"
#include "PlacingTextureBackend.h"
#include "Engine/Texture/Texture.h"
#include "Game/GUI/DrawFont.h"
#include "Game/GUI/FontTables.h"
#include "Shared/DataResource.h"

namespace {

fuzz::PlacingTextureBackend g_Backend;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // textures and the font's tables live on the console heap
    TextureHardware::SetBackend(&g_Backend);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    fuzz::ConsoleTurn turn;
    auto* t = new Texture(0x00300002u);
    t->SetPending(1);
    DataResource r(eDataResourceRead, static_cast<int>(Texture::kResourceType), bytes.data(),
                   static_cast<unsigned int>(bytes.size()), false);
    t->Load_Resource(r);
    if (!t->IsValid()) {
        delete t;
        return 0;
    }
    FontData& font = FontTables::GetFontTable(DrawFont::LargeFont);
    // The font takes a reference of its own and lets it go; the texture, in no cache, is freed here.
    t->AddReference();
    font.AddTexture(t);
    font.Setup(DrawFont::LargeFont);
    char text[300];
    int n = 0;
    for (int code = 1; code < 256; ++code) {
        text[n++] = static_cast<char>(code);
        if (code % 40 == 0) text[n++] = ' ';
    }
    text[n] = 0;
    int index = 0;
    DrawFont::GetFontWidth(text, DrawFont::LargeFont, 1, 200, &index);
    DrawFont::DrawText(10, 10, text, 0, DrawFont::LargeFont, nullptr, nullptr, true);
    for (char* rest = text; rest;) rest = DrawFont::WordWrap(rest, 120, DrawFont::LargeFont);
    for (int g = 0; g < DrawFont::kNumGlyphs + 2; ++g) {
        FontData::Glyph glyph;
        font.GetGlyph(g, &glyph);
    }
    font.ReleaseTexture();
    delete t;
    return 0;
}
