// Reads the bytes as a sound data file (a resource container, as soundtool writes them) and hands
// every unit's header (0x302) and amplitude data (0x305) to the engine's sound buffer, over the
// console sound layer. A stand-in loader takes the buffer's wave-data requests and
// answers them from the unit's wave data (0x304), a few streaming rounds included: the reader must
// refuse whatever the data cannot carry, ask only for wave data inside the resource, and give all
// sound memory back when the buffer goes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "ConsoleTurn.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Sound/SoundBuffer.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"
#include "Shared/DataResource.h"

template class RsrcFileBase<FuzzFile>;

namespace {

using Chunks = std::map<int, std::vector<uint8_t>>;  // by resource type

DataResource Stream(Chunks& chunks, int type) {
    auto it = chunks.find(type);
    if (it == chunks.end()) return DataResource(static_cast<ERROR_CODE>(-5));
    return DataResource(eDataResourceRead, type, it->second.data(),
                        static_cast<unsigned int>(it->second.size()), false);
}

// Keeps the requests; the input's run answers them afterwards.
class HeldLoader : public RsrcLoader {
public:
    int OpenFile(const char*, int& handle, unsigned int) override {
        handle = -1;
        return -5;
    }
    bool CloseFile(int) override { return false; }
    int LoadResources(DataUnit*, const RsrcRequest* requests, int count) override {
        if (count < 0 || count > SoundBuffer::kMaxWaveRequests) __builtin_trap();
        for (int i = 0; i < count; ++i) held.push_back(requests[i]);
        return 0;
    }
    std::vector<RsrcRequest> held;
};

// Answers what the buffer asked for: a slice of the wave data, which every request must lie in.
void Deliver(HeldLoader& loader, SoundBuffer* b, Chunks& chunks) {
    std::vector<RsrcRequest> now;
    now.swap(loader.held);
    std::vector<uint8_t>& wave = chunks[static_cast<int>(SoundBuffer::kResWaveData)];
    for (const RsrcRequest& q : now) {
        if (q.m_pHandler == nullptr) __builtin_trap();
        if (!b->IsValid()) continue;  // an invalidated unit's requests end without a call
        if (q.m_dwResourceType == SoundBuffer::kResAmplitude) {
            // Lip-sync data that came before a header it needs is asked for again.
            DataResource a = Stream(chunks, static_cast<int>(SoundBuffer::kResAmplitude));
            (b->*q.m_pHandler)(a);
            continue;
        }
        if (q.m_dwResourceType != SoundBuffer::kResWaveData) __builtin_trap();
        const uint64_t end = static_cast<uint64_t>(q.m_dwSourceOffset) + q.m_dwByteCount;
        DataResource r = end <= wave.size()
                             ? DataResource(eDataResourceRead, static_cast<int>(q.m_dwResourceType),
                                            wave.data() + q.m_dwSourceOffset, q.m_dwByteCount, false)
                             : DataResource(static_cast<ERROR_CODE>(-5));
        (b->*q.m_pHandler)(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();
    // The console layer binds the sound server of the engine's I/O-processor module.
    sdk::iop::Boot();
    sceSifInitRpc(0);
    if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) __builtin_trap();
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
        for (int i = 0; i < c.NumResources() && i < 256; ++i) {
            const int type = c.ResourceType(i);
            if (type != 0x302 && type != 0x304 && type != 0x305) continue;
            if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
            const int bytes = c.ResourceSize(i);
            if (bytes < 0 || bytes > (1 << 20)) {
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
    // In console memory, as the engine's own: the layer hands its records' addresses to the
    // sound server, and this thread's stack lies outside console memory.
    auto owned = std::make_unique<SoundSystemPS2>();
    SoundSystemPS2& system = *owned;
    system.Initialize(true);
    SoundSystem* const outerSystem = g_pSoundSystem;
    RsrcLoader* const outerLoader = prsrcloader;
    HeldLoader loader;
    g_pSoundSystem = &system;
    prsrcloader = &loader;
    const unsigned int freeBefore = system.FreeSpuBytes();
    for (auto& [id, chunks] : units) {
        if (!chunks.count(0x302)) continue;
        auto* b = new SoundBufferPS2(0x00140000u | static_cast<uint32_t>(id & 0xFFFF));
        DataResource h = Stream(chunks, 0x302);
        b->Load_Header(h);
        DataResource a = Stream(chunks, 0x305);
        b->Load_AmplitudeData(a);
        Deliver(loader, b, chunks);
        // A few more rounds of a streaming sound, as playing it asks for them.
        for (int round = 0; round < 4 && b->IsValid() && b->IsStreaming(); ++round) {
            if (b->RequestWaveData(false) != 0) break;
            Deliver(loader, b, chunks);
        }
        if (b->IsValid()) {
            DAAmplitudeData amplitude;
            unsigned int rate = 0;
            int block = 0;
            b->GetAmplitudeData(amplitude, rate, block);
            if (b->GetWritePosition() > b->GetBufferSize() && b->GetBufferSize() != 0) __builtin_trap();
        }
        loader.held.clear();
        delete b;
    }
    if (system.FreeSpuBytes() != freeBefore) __builtin_trap();
    g_pSoundSystem = outerSystem;
    prsrcloader = outerLoader;
    return 0;
}
