// Inside the VU1 stand-in: the register entry points for the dispatcher, the channel-1 device, and
// the machine that microcode routines run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sdk::dma {
class Peripheral;
}

namespace sdk::vu1::detail {

bool OwnsRegister(uint32_t address);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);
sdk::dma::Peripheral* Vif1Peripheral();

class Vu;
using Routine = void (*)(Vu&);

struct RoutineEntry {
    uint32_t byteAddress;
    const char* name;
    Routine run;
};

// The mesh renderer's routines, in micro-address order.
const RoutineEntry* MeshRoutines(size_t* count);
// The doubleword the image holds at each routine's start address.
uint64_t EntryMark(uint32_t byteAddress);
// The routines' own registers back to power-on.
void ResetMeshMicrocode();

// VU1 as a routine sees it. Every memory access is checked; a bad one records a fault, reads give
// 0 and writes are dropped, so a routine may finish its loop and the caller looks at Faulted().
class Vu {
public:
    Vu(uint32_t* data, uint32_t itop, uint32_t top) : data_(data), itop_(itop), top_(top) {}

    bool InRange(int qw, int count = 1) const {
        return qw >= 0 && count >= 0 && uint32_t(qw) + uint32_t(count) <= 1024u;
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

}  // namespace sdk::vu1::detail
