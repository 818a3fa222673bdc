// Vector unit 1 and its interface VIF1.
//
// VIF1 sits behind DMA channel 1 and decodes the VIF code stream (the tag words that the channel
// hands over with TTE, then the tags' data): UNPACK into VU1 data memory (1,024 quadwords) with
// masks, write cycles, row/column registers and the unsigned flag; MPG into micro memory; DIRECT
// and DIRECTHL to GIF path 2; MSKPATH3; MSCAL, MSCALF and MSCNT start microprograms.
//
// Microprograms are C++ routines. A routine is found by its start address in micro memory, and
// only when the uploaded micro memory holds that routine's entry mark there (so a program must be
// uploaded by MPG before it can be called). Routines read and write VU1 data memory through
// bounds-checked accessors and send GIF packets by XGKICK into path 1. Everything runs on the
// thread that moves the DMA data, before the transfer returns: VU1 is idle whenever VIF1 looks.
//
// Faults never touch host memory outside the two memories: an access outside VU1 data memory or
// micro memory sets ER1 in VIF1_STAT (for a VIF code) or counts a VU error (for a routine); the
// access is dropped and the stream goes on. An invalid VIF code stalls VIF1 with ER1 unless
// VIF1_ERR's ME1 masks it (then it is a NOP), as on the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sdk::vu1 {

constexpr uint32_t kDataQuadwords = 1024;
constexpr uint32_t kMicroBytes = 16 * 1024;

// VIF1_STAT bits.
constexpr uint32_t kStatVpsMask = 3;  // 0 idle, 1 waiting for data, 3 transferring (stalled on GIF)
constexpr uint32_t kStatMrk = 1u << 6;
constexpr uint32_t kStatDbf = 1u << 7;
constexpr uint32_t kStatVis = 1u << 10;  // stalled by an invalid code
constexpr uint32_t kStatEr0 = 1u << 12;  // DMA tag mismatch
constexpr uint32_t kStatEr1 = 1u << 13;  // invalid code or memory range
constexpr uint32_t kStatFdr = 1u << 23;
// VIF1_ERR bits.
constexpr uint32_t kErrMii = 1u << 0;
constexpr uint32_t kErrMe0 = 1u << 1;
constexpr uint32_t kErrMe1 = 1u << 2;
// VIF1_FBRST bits.
constexpr uint32_t kFbrstRst = 1u << 0;
constexpr uint32_t kFbrstStc = 1u << 3;

// ---- The renderer's microcode ---------------------------------------------------------------------
// The mesh renderer's program image: VIF1 DMA data (one cnt tag of MPG blocks, then an end tag)
// that loads micro memory bytes 0x0000-0x3B07. Exactly kMeshMicrocodeBytes are written to `out`,
// which must lie in console memory before the DMA controller can read it.
constexpr size_t kMeshMicrocodeBytes = 15200;
void WriteMeshMicrocodeImage(void* out);

// ---- Test hooks ----------------------------------------------------------------------------------
// VU1 data memory, 1,024 quadwords of four 32-bit words.
uint32_t* Data();
const uint8_t* MicroMemory();

struct Stats {
    uint64_t codes = 0;    // VIF codes decoded
    uint64_t unpacks = 0;  // UNPACK codes executed
    uint64_t unpackedQuadwords = 0;
    uint64_t mpgs = 0;
    uint64_t directQuadwords = 0;  // sent by DIRECT/DIRECTHL
    uint64_t paddingWords = 0;     // words after a ref's data in its last quadword, skipped
    uint64_t programStarts = 0;    // MSCAL, MSCALF, MSCNT
    uint64_t routineCalls = 0;     // routines run, dispatcher entries included
    uint64_t kicks = 0;            // XGKICKs
    uint64_t kickedVertices = 0;   // GIF loops sent by XGKICK
    // Host time: inside routines (without their kicks), in path 1 (XGKICK into the GIF and GS)
    // and in path 2 (DIRECT). The rest of a transfer is VIF1 decoding.
    uint64_t vuNanos = 0, path1Nanos = 0, path2Nanos = 0;
    uint32_t vifErrors = 0;  // ER0/ER1 events (masked ones included)
    uint32_t vuErrors = 0;   // routine faults
    std::string lastError;
};
Stats GetStats();
// How often the routine starting at micro byte address `byteAddress` ran.
uint64_t RoutineCalls(uint32_t byteAddress);

// Power-on state: memories, registers and stats cleared; VIF1 stays behind channel 1.
void Reset();

}  // namespace sdk::vu1
