// Vector unit 1 and its interface VIF1.
//
// VIF1 sits behind DMA channel 1 and decodes the VIF code stream (the tag words that the channel
// hands over with TTE, then the tags' data): UNPACK into VU1 data memory (1,024 quadwords) with
// masks, write cycles, row/column registers and the unsigned flag; MPG into micro memory; DIRECT
// and DIRECTHL to GIF path 2; MSKPATH3; MSCAL, MSCALF and MSCNT start microprograms.
//
// Microprograms are C++ routines that the program registers (RegisterProgram). A routine is found
// by its start address in micro memory, and only when the uploaded micro memory holds that
// routine's entry mark there (so a program must be uploaded by MPG before it can be called).
// Routines read and write VU1 data memory through bounds-checked accessors and send GIF packets by
// XGKICK into path 1. Everything runs on the thread that moves the DMA data, before the transfer
// returns: VU1 is idle whenever VIF1 looks. The mesh renderer's program is the engine's own
// (Engine/Render/VU1Microcode.cpp).
//
// Faults never touch host memory outside the two memories: an access outside VU1 data memory or
// micro memory sets ER1 in VIF1_STAT (for a VIF code) or counts a VU error (for a routine); the
// access is dropped and the stream goes on. An invalid VIF code stalls VIF1 with ER1 unless
// VIF1_ERR's ME1 masks it (then it is a NOP), as on the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// ---- Microprograms -------------------------------------------------------------------------------
// A program's routines are C++ functions the program registers here, each with its start address
// in micro memory and the entry mark (a doubleword) that its uploaded image holds there. MSCAL,
// MSCALF and a dispatcher's Call run the routine at an address only while micro memory holds that
// routine's mark: the image must be uploaded by MPG first, as on the console.

class Vu;
using Routine = void (*)(Vu&);

struct RoutineEntry {
    uint32_t byteAddress;
    uint64_t entryMark;
    const char* name;
    Routine run;
};

// Makes `routines` (kept, not copied; in start-address order) the program VU1 runs. `reset` puts
// the program's own registers back to power-on; Reset() calls it. Registering again replaces the
// table; the routines themselves live with the program that owns them.
void RegisterProgram(const RoutineEntry* routines, size_t count, void (*reset)());

// VU1 as a routine sees it. Every memory access is checked; a bad one records a fault, reads give
// 0 and writes are dropped, so a routine may finish its loop and the caller looks at Faulted().
class Vu {
public:
    Vu(uint32_t* data, uint32_t itop, uint32_t top) : data_(data), itop_(itop), top_(top) {}

    bool InRange(int qw, int count = 1) const {
        return qw >= 0 && count >= 0 && uint32_t(qw) + uint32_t(count) <= kDataQuadwords;
    }
    uint32_t I(int qw, int c) {
        if (!InRange(qw)) return Bad("read outside VU1 data memory"), 0;
        return data_[qw * 4 + c];
    }
    int32_t S(int qw, int c) { return int32_t(I(qw, c)); }
    float F(int qw, int c) {
        uint32_t u = I(qw, c);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    void SetI(int qw, int c, uint32_t v) {
        if (!InRange(qw)) return Bad("write outside VU1 data memory");
        data_[qw * 4 + c] = v;
    }
    void SetF(int qw, int c, float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        SetI(qw, c, u);
    }
    // Raw quadwords [qw, qw + count) or null (fault recorded).
    uint32_t* Span(int qw, int count) {
        if (!InRange(qw, count)) return Bad("range outside VU1 data memory"), nullptr;
        return data_ + qw * 4;
    }
    uint32_t Itop() const { return itop_; }
    uint32_t Top() const { return top_; }

    // XGKICK: the GIF packet at quadword `qw` goes to path 1. Refused (fault) when its tags do not
    // reach an EOP inside VU1 data memory.
    bool Kick(int qw);
    // Runs the routine at micro byte address dw * 8 (dispatchers), as MSCAL would find it.
    bool Call(uint32_t dw);
    // MSCNT continues here when the routine stops.
    void ContinueAt(Routine r) { cont_ = r; }
    Routine Continuation() const { return cont_; }

    void Fault(const char* why) { Bad(why); }
    bool Faulted() const { return faulted_; }

private:
    void Bad(const char* why);
    uint32_t* data_;
    uint32_t itop_, top_;
    Routine cont_ = nullptr;
    bool faulted_ = false;
};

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
    // Host time (only while SetTiming is on): inside routines (without their kicks), in path 1
    // (XGKICK into the GIF and GS) and in path 2 (DIRECT). The rest of a transfer is VIF1 decoding.
    uint64_t vuNanos = 0, path1Nanos = 0, path2Nanos = 0;
    uint32_t vifErrors = 0;  // ER0/ER1 events (masked ones included)
    uint32_t vuErrors = 0;   // routine faults
    std::string lastError;
};
Stats GetStats();
// Books the host times above. Off at start: two clock reads per routine and per kick cost more
// than many a routine does. A benchmark's choice, so Reset leaves it as it is.
void SetTiming(bool on);
// How often the routine starting at micro byte address `byteAddress` ran.
uint64_t RoutineCalls(uint32_t byteAddress);

// Power-on state: memories, registers and stats cleared, the program's registers reset; VIF1 stays
// behind channel 1 and the registered routines stay registered.
void Reset();

}  // namespace sdk::vu1
