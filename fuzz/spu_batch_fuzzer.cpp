// Feeds the bytes to the I/O processor's sound server as the main CPU's calls: command batches
// (function 0, cut at up to 128 commands), sound-memory moves (function 2), with the sound
// processor mixing in between. Whatever the commands say, the voices stay inside sound memory on
// block boundaries and the mixer keeps running.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConsoleSdk/Iop/IopSoundServer.h"
#include "ConsoleSdk/Spu2/Spu2.h"

namespace spu2 = sdk::spu2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    spu2::Reset();
    sdk::iop::StartSoundModule();
    sdk::iop::SoundServer& server = sdk::iop::TheSoundServer();
    std::vector<uint8_t> answer;
    std::vector<int16_t> out;
    size_t at = 0;
    while (at + 2 <= size) {
        // A call: what it is (a move, or a batch of 1 to 128 commands, torn by 4 bytes when the
        // second byte's top bit is set) and how many frames are mixed after it.
        const uint8_t op = data[at], frames = data[at + 1];
        at += 2;
        if (op & 0x80) {
            if (at + 12 > size) break;
            server.Serve(sdk::iop::kSoundMoveMemory, data + at, 12, answer);
            at += 12;
        } else {
            const size_t want = (static_cast<size_t>(op & 0x7F) + 1) * 8 + ((frames & 0x80) ? 4 : 0);
            const size_t n = std::min(size - at, want);
            server.Serve(sdk::iop::kSoundCommands, data + at, n, answer);
            at += n;
        }
        out.resize(static_cast<size_t>(frames & 0x7F) * 4 * 2);
        spu2::Render(out.data(), out.size() / 2);
        uint32_t addresses[spu2::kVoices];
        spu2::VoiceAddresses(addresses);
        for (uint32_t a : addresses)
            if (a >= spu2::kMemoryBytes || a % spu2::kBlockBytes != 0) __builtin_trap();
    }
    sdk::iop::StopSoundModule();
    return 0;
}
