// Reads the bytes as a vertex-lighting data file (a resource container, as the lighting writer
// makes it) and hands every resource 82 to the lighting unit's reader, then reads every colour of
// every level it took: the reader must refuse counts the data cannot carry.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Light/LightingCache.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"
#include "Shared/DataResource.h"

template class RsrcFileBase<FuzzFile>;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    fuzz::ConsoleTurn turn;
    FuzzInput::Size() = size;
    std::vector<std::vector<uint8_t>> chunks;
    {
        RsrcFileBase<FuzzFile> c("fuzz");
        if (c.Open() != 0) return 0;
        for (int i = 0; i < c.NumResources() && i < 256; ++i) {
            if (c.ResourceType(i) != static_cast<int>(VertexLighting::kResourceType)) continue;
            if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
            const int bytes = c.ResourceSize(i);
            if (bytes < 0 || bytes > (1 << 20)) {
                c.CloseResource();
                continue;
            }
            std::vector<uint8_t> b(static_cast<size_t>(bytes));
            unsigned int n = static_cast<unsigned int>(bytes);
            if (bytes == 0 || c.ReadData(b.data(), &n) == 0) chunks.push_back(b);
            c.CloseResource();
        }
        c.Close();
    }
    for (std::vector<uint8_t>& b : chunks) {
        DataResource r(eDataResourceRead, 82, b.data(), static_cast<unsigned int>(b.size()), false);
        alignas(16) static unsigned char record[sizeof(VertexLighting)];
        auto* v = new (record) VertexLighting(0x00140001u);
        if (v->Load_Lighting(r)) {
            unsigned int sum = 0;
            for (int lod = 0; lod < v->NumLODs(); ++lod) {
                const PackedColor* c = v->GetLightingData(lod);
                for (int k = 0; c && k < v->GetNumColors(lod); ++k) sum += c[k].GetPacked();
            }
            (void)sum;
        }
        v->~VertexLighting();
    }
    return 0;
}
