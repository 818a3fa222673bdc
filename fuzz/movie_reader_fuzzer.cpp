// Reads the bytes as a movie data file (a resource container, as movietool writes them) and hands
// every unit's header (0x342) to the engine's movie. A stand-in loader takes the movie's stream
// requests and answers them from the unit's stream (0x343), or with an error for a request outside
// it; the movie then plays under a clock of its own, its pictures going through the image decoder
// stand-in. The reader must refuse what the header cannot carry, ask only for whole records, never
// wait for a record that cannot come, and end every movie within a bound of updates.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "ConsoleSdk/Ipu/Ipu.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleTurn.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Sound/Movie.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"
#include "Shared/DataResource.h"

template class RsrcFileBase<FuzzFile>;

namespace {

using Chunks = std::map<int, std::vector<uint8_t>>;  // by resource type

unsigned int g_now = 1000;
unsigned int Clock() { return g_now; }

class HeldLoader : public RsrcLoader {
public:
    int OpenFile(const char*, int& handle, unsigned int) override {
        handle = -1;
        return -5;
    }
    bool CloseFile(int) override { return false; }
    int LoadResources(DataUnit*, const RsrcRequest* requests, int count) override {
        if (count != 1) __builtin_trap();
        held.push_back(requests[0]);
        return 0;
    }
    std::vector<RsrcRequest> held;
};

// Answers every held request, as the loader would: a slice of the stream, or an error past its end.
void Deliver(HeldLoader& loader, MoviePS2* m, Chunks& chunks) {
    std::vector<RsrcRequest> now;
    now.swap(loader.held);
    std::vector<uint8_t>& stream = chunks[0x343];
    for (const RsrcRequest& q : now) {
        if (q.m_pHandler == nullptr || q.m_dwResourceType != 0x343) __builtin_trap();
        if (q.m_dwByteCount == 0 || q.m_dwByteCount % 16) __builtin_trap();  // whole quadwords
        if (m->IsInvalid()) continue;  // an invalidated unit's requests end without a call
        const uint64_t end = uint64_t(q.m_dwSourceOffset) + q.m_dwByteCount;
        DataResource r = end <= stream.size()
                             ? DataResource(eDataResourceRead, 0x343, stream.data() + q.m_dwSourceOffset,
                                            q.m_dwByteCount, false)
                             : DataResource(static_cast<ERROR_CODE>(-5));
        r.SetDestinationAddress(sdk::ConsoleAddressToPointer(q.m_dwDestination));
        (m->*q.m_pHandler)(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();
    SetMillisecondClock(&Clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    fuzz::ConsoleTurn turn;
    FuzzInput::Size() = size;
    std::map<int, Chunks> units;
    {
        RsrcFileBase<FuzzFile> c("fuzz");
        if (c.Open() != 0) return 0;
        for (int i = 0; i < c.NumResources() && i < 64; ++i) {
            const int type = c.ResourceType(i);
            if (type != 0x342 && type != 0x343) continue;
            if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
            const int bytes = c.ResourceSize(i);
            if (bytes < 0 || bytes > (1 << 21)) {
                c.CloseResource();
                continue;
            }
            std::vector<uint8_t> b(static_cast<size_t>(bytes));
            unsigned int n = static_cast<unsigned int>(bytes);
            if (bytes == 0 || c.ReadData(b.data(), &n) == 0) units[c.ResourceId(i)][type] = b;
            c.CloseResource();
        }
        c.Close();
    }
    RsrcLoader* const outerLoader = prsrcloader;
    HeldLoader loader;
    prsrcloader = &loader;
    sceIpuInit();
    for (auto& [id, chunks] : units) {
        if (!chunks.count(0x342)) continue;
        auto* m = new MoviePS2(0x00260000u | static_cast<uint32_t>(id & 0xFFFF), true);
        m->SetPending(1);
        auto& header = chunks[0x342];
        DataResource h(eDataResourceRead, 0x342, header.data(), static_cast<unsigned int>(header.size()),
                       false);
        m->Load_Header(h);
        Deliver(loader, m, chunks);
        if (m->IsPending()) __builtin_trap();  // every request made has come back
        m->Start(eMovieRateFull, 0);
        // A few dozen pictures, then a stop: the movie must be over soon after.
        int updates = 0;
        uint32_t bound = 48;
        while (m->Update()) {
            Deliver(loader, m, chunks);
            g_now += 34;
            if (++updates == 48) {
                m->Stop();
                bound += m->GetPicturesRemaining() + 8;  // what is left of the current record
            }
            if (uint32_t(updates) > bound) __builtin_trap();
        }
        Deliver(loader, m, chunks);
        if (!loader.held.empty()) __builtin_trap();
        delete m;
        // No movie database runs here to let the picture rows go a frame later.
        MoviePS2::FreeRetiredPictureRows();
    }
    prsrcloader = outerLoader;
    return 0;
}
