// The sound side of the engine's I/O-processor module: server 0x1203 applies the main CPU's
// command batches to the sound processor and reads and moves sound memory; the module reports the
// voices' current addresses to the main CPU's server 0x1310 as the sound processor plays; it keeps
// the silent looping block at 0x5000 on which the main CPU parks stopped voices, writes the wave
// data that resource requests deliver into sound memory, and answers the remote sound library's
// calls from the registers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"

namespace sdk::iop {

constexpr uint32_t kSoundServerId = 0x1203;
constexpr uint32_t kSoundRegisterServerId = 0x1310;
constexpr uint32_t kSilentBlockAddress = 0x5000;
constexpr uint32_t kSilentBlockBytes = 64;
constexpr uint16_t kWaveDataResourceType = 0x304;

// The marks of a wave-data request (its flag word), saying how the blocks must loop.
constexpr uint32_t kWaveMarkRingStart = 0x20;  // the data goes to the start of the ring or buffer
constexpr uint32_t kWaveMarkRingEnd = 0x10;    // it ends at the end of the ring or of the data
constexpr uint32_t kWaveMarkLoopedEnd = 0x40;  // a looping stream's data ends here: it goes on

enum SoundFunction : unsigned int { kSoundCommands = 0, kSoundReadMemory = 1, kSoundMoveMemory = 2 };

class SoundServer final : public IopServer {
public:
    static constexpr size_t kCommandBytes = 8;
    static constexpr size_t kMaxCommands = 128;

    struct Stats {
        size_t batches = 0;
        size_t commands = 0;
        size_t largestBatch = 0;
        size_t refusedBatches = 0;  // empty, over 128 commands or not whole commands
        size_t reads = 0;
        size_t moves = 0;
        size_t reports = 0;  // 0x1310 calls
    };

    void Serve(unsigned int function, const uint8_t* request, size_t size,
               std::vector<uint8_t>& answer) override;

    // Sends the 48 voice addresses to 0x1310 unless the last report has not been taken in yet.
    void ReportVoices();
    // Counts no report as on its way (a module start: one lost with a reset never returns).
    void ForgetReportsInFlight() { m_inFlight.store(0, std::memory_order_release); }

    Stats GetStats() const;
    void ResetStats();

private:
    mutable std::mutex m_mutex;
    Stats m_stats;
    std::atomic<int> m_inFlight{0};
};

SoundServer& TheSoundServer();

// Applies a batch of commands (function 0) to the sound processor; false when it is refused.
bool ApplySoundCommands(const uint8_t* commands, size_t size);

// Writes a delivery of wave data into sound memory and sets the blocks' loop flags from the marks.
void WriteWaveData(uint32_t destination, const uint8_t* data, uint32_t size, uint32_t marks);

// The module's sound part starts: the silent block, server 0x1203, the remote sound library's
// handler and the voice reports.
void StartSoundModule();
// The module is gone (an I/O-processor reboot): no more reports.
void StopSoundModule();

}  // namespace sdk::iop
