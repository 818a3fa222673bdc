// Reads the bytes as a vertex-lighting data file (a resource container, as the lighting writer
// makes it) and hands every resource 82 to the lighting unit's reader, then reads every colour of
// every level it took: the reader must refuse counts the data cannot carry.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Data/LightingCache.h"
#include "FuzzFile.h"
#include "FuzzResources.h"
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
    std::vector<std::vector<uint8_t>> chunks =
        fuzz::ResourcesOfType(static_cast<int>(VertexLighting::kResourceType));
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
