#include "ConsoleSdk/Iop/IopSoundServer.h"

#include <algorithm>
#include <cstring>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Sd/SdRemote.h"
#include "ConsoleSdk/Spu2/Spu2.h"

namespace sdk::iop {
namespace {

std::atomic<bool> g_reporting{false};

uint8_t* MainMemory(uint32_t address, uint32_t count) {
    return static_cast<uint8_t*>(ConsoleRangeToPointer(address, count));
}

// The remote sound library reads the registers directly.
int RemoteSound(const sd::RemoteCall& call) {
    const auto r = static_cast<uint16_t>(call.arguments[0]);
    switch (call.command) {
        case 0x8000:
            return 0;
        case 0x8020:
            return static_cast<int>(spu2::GetParam(r));
        case 0x8040:
            return static_cast<int>(spu2::GetSwitch(r));
        case 0x8060:
            return static_cast<int>(spu2::GetAddress(r));
        default:
            return 0;
    }
}

void AfterMix() {
    if (g_reporting.load(std::memory_order_acquire)) TheSoundServer().ReportVoices();
}

}  // namespace

SoundServer& TheSoundServer() {
    // Never destroyed: the mixer may report through it during static destruction.
    static SoundServer* server = [] {
        HostMemoryScope host;
        return new SoundServer;
    }();
    return *server;
}

bool ApplySoundCommands(const uint8_t* commands, size_t size) {
    const size_t n = size / SoundServer::kCommandBytes;
    if (n == 0 || n > SoundServer::kMaxCommands || size % SoundServer::kCommandBytes != 0) return false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* c = commands + i * SoundServer::kCommandBytes;
        const uint16_t kind = le::Get16(c), r = le::Get16(c + 2);
        const uint32_t value = le::Get32(c + 4);
        switch (kind) {
            case 1:
                spu2::SetParam(r, value);
                break;
            case 2:
                spu2::SetSwitch(r, value);
                break;
            case 3:
                spu2::SetAddress(r, value);
                break;
            default:
                break;  // an unknown kind changes nothing
        }
    }
    return true;
}

void SoundServer::Serve(unsigned int function, const uint8_t* request, size_t size, std::vector<uint8_t>&) {
    switch (function) {
        case kSoundCommands: {
            const bool ok = ApplySoundCommands(request, size);
            {
                HostLock lock(m_mutex);
                if (ok) {
                    ++m_stats.batches;
                    m_stats.commands += size / kCommandBytes;
                    m_stats.largestBatch = std::max(m_stats.largestBatch, size / kCommandBytes);
                } else {
                    ++m_stats.refusedBatches;
                }
            }
            // Keys and addresses changed: the main CPU sees them without waiting for the mixer.
            if (ok) ReportVoices();
            return;
        }
        case kSoundReadMemory: {
            if (size < 12) return;
            const uint32_t source = le::Get32(request), destination = le::Get32(request + 4);
            const uint32_t count = le::Get32(request + 8);
            uint8_t* out = count <= spu2::kMemoryBytes ? MainMemory(destination, count) : nullptr;
            if (out) spu2::ReadMemory(source, out, count);
            HostLock lock(m_mutex);
            ++m_stats.reads;
            return;
        }
        case kSoundMoveMemory: {
            if (size < 12) return;
            const uint32_t count = le::Get32(request + 8);
            if (count <= spu2::kMemoryBytes)
                spu2::MoveMemory(le::Get32(request), le::Get32(request + 4), count);
            HostLock lock(m_mutex);
            ++m_stats.moves;
            return;
        }
        default:
            return;
    }
}

void SoundServer::ReportVoices() {
    if (m_inFlight.load(std::memory_order_acquire) > 0) return;
    uint32_t addresses[spu2::kVoices];
    spu2::VoiceAddresses(addresses);
    uint8_t message[spu2::kVoices * 4];
    for (int i = 0; i < spu2::kVoices; ++i) le::Put32(message + i * 4, addresses[i]);
    if (CallEe(kSoundRegisterServerId, 0, message, sizeof message, 0, nullptr, false, &m_inFlight) != 0)
        return;
    HostLock lock(m_mutex);
    ++m_stats.reports;
}

SoundServer::Stats SoundServer::GetStats() const {
    HostLock lock(m_mutex);
    return m_stats;
}

void SoundServer::ResetStats() {
    HostLock lock(m_mutex);
    m_stats = Stats{};
}

void WriteWaveData(uint32_t destination, const uint8_t* data, uint32_t size, uint32_t marks) {
    spu2::WriteMemory(destination, data, size);
    if (size < spu2::kBlockBytes) return;
    const uint32_t ringMarks = kWaveMarkRingStart | kWaveMarkRingEnd | kWaveMarkLoopedEnd;
    const bool ring = (marks & ringMarks) != 0;
    // A loop starts only where the marks say: the data's own first block also arrives in the
    // middle of a ring, behind the end of a looping stream, unmarked. In a ring or a looping
    // buffer only the marks say where the voice turns: the blocks' own loop-start and end flags
    // would send it elsewhere in the ring.
    const uint32_t blocks = size / spu2::kBlockBytes;
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t at = destination + b * spu2::kBlockBytes + 1;
        uint8_t flags;
        spu2::ReadMemory(at, &flags, 1);
        const uint8_t own = flags;
        flags = static_cast<uint8_t>(flags & ~spu2::kLoopStart);
        if (ring) {
            flags = static_cast<uint8_t>(flags & ~spu2::kLoopEnd);
            if (b == 0 && (marks & kWaveMarkRingStart)) flags |= spu2::kLoopStart;
            if (b == blocks - 1) {
                const bool soundEnds = (own & spu2::kLoopEnd) && !(own & spu2::kLoopRepeat);
                if (soundEnds)
                    flags = static_cast<uint8_t>(flags | spu2::kLoopEnd);  // a one-shot's end stays its end
                else if (marks & kWaveMarkRingEnd)
                    flags |= spu2::kLoopEnd | spu2::kLoopRepeat;
            }
        }
        if (flags != own) spu2::WriteMemory(at, &flags, 1);
    }
}

void StartSoundModule() {
    // Four silent blocks that loop on themselves.
    uint8_t silent[kSilentBlockBytes] = {};
    for (uint32_t b = 0; b < kSilentBlockBytes / spu2::kBlockBytes; ++b)
        silent[b * spu2::kBlockBytes + 1] = spu2::kLoopRepeat;
    silent[1] |= spu2::kLoopStart;
    silent[kSilentBlockBytes - spu2::kBlockBytes + 1] |= spu2::kLoopEnd;
    spu2::WriteMemory(kSilentBlockAddress, silent, sizeof silent);
    RegisterServer(kSoundServerId, &TheSoundServer());
    // A fresh module has no report on its way (one lost with a reset main CPU never comes back).
    TheSoundServer().ForgetReportsInFlight();
    sd::SetRemoteHandler(&RemoteSound);
    spu2::SetMixListener(&AfterMix);
    g_reporting.store(true, std::memory_order_release);
}

void StopSoundModule() {
    g_reporting.store(false, std::memory_order_release);
    spu2::SetMixListener(nullptr);
}

}  // namespace sdk::iop
