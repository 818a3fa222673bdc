// Reads the bytes as a scene data file (a resource container, as the scene writer makes it) and
// hands every resource 0x311 to the scene's reader, then walks every event of every actor it
// took: the reader must refuse counts the data cannot carry and event types without a size.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Sequence/TAMBLESequence.h"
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
        fuzz::ResourcesOfType(static_cast<int>(TAMBLESequence::kResourceType));
    for (std::vector<uint8_t>& b : chunks) {
        DataResource r(eDataResourceRead, TAMBLESequence::kResourceType, b.data(),
                       static_cast<unsigned int>(b.size()), false);
        alignas(16) static unsigned char record[sizeof(TAMBLESequence)];
        auto* s = new (record) TAMBLESequence(0x00150001u);
        if (s->Load_Sequence(r)) {
            float sum = s->GetTotalTime();
            for (int a = 0; a < s->GetNumActors(); ++a) {
                TAMBLEActor* actor = s->GetActorByIndex(a);
                for (int e = 0; e < actor->NumEvents(); ++e) {
                    const EventToken& t = actor->GetEvent(e);
                    if (t.eType == eEventKeyFrame) sum += actor->GetKeyFrame(e)->afScale[2];
                    const auto* bytes = static_cast<const uint8_t*>(t.pData);
                    for (int k = 0; bytes && k < g_aiEventDataSize[t.eType]; ++k) sum += bytes[k];
                }
            }
            (void)sum;
        }
        s->~TAMBLESequence();
    }
    return 0;
}
