// Reads the bytes as one texture resource (type 64, as texturetool writes it into a texture data
// file), validates what loaded into the GS formats and its mip levels, reads its pixels and GS
// registers, and frees it: the reader must refuse whatever the data or the heap cannot hold
// without reading outside the data or allocating what the header merely claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConsoleTurn.h"
#include "PlacingTextureBackend.h"
#include "Engine/Texture/Texture.h"
#include "Shared/DataResource.h"

namespace {

fuzz::PlacingTextureBackend g_Backend;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // textures, palettes and pixels live on the console heap
    TextureHardware::SetBackend(&g_Backend);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);  // the stream may be read in place
    fuzz::ConsoleTurn turn;
    auto* t = new Texture(0x00210001u);
    t->SetPending(1);  // the one resource; its end validates the texture
    DataResource r(eDataResourceRead, static_cast<int>(Texture::kResourceType), bytes.data(),
                   static_cast<unsigned int>(bytes.size()), false);
    t->Load_Resource(r);
    if (t->IsValid()) {
        for (Texture* level = t; level; level = level->GetMipMap()) {
            const int w = level->Width(), h = level->Height();
            level->GetPixel(0, 0);
            level->GetPixel(w - 1, h - 1);
            level->GetPixel(w / 2, h / 2);
        }
        t->SetupGSRegisters();
        t->GetMemoryUsage();
    }
    delete t;
    return 0;
}
