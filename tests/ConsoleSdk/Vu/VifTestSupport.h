// VIF1 code streams built in console memory and sent the way the renderer sends them: DMA
// channel 1 in chain mode with tag transfer, so the first two words ride in the tag.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Heap.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"

namespace viftest {

// VIF code words.
constexpr uint32_t Code(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0) {
    return (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF);
}
// UNPACK: vn = components - 1, vl 0 (32), 1 (16), 2 (8), 3 (5-bit colour).
constexpr uint32_t Unpack(uint32_t vn, uint32_t vl, uint32_t num, uint32_t addr, bool masked = false,
                          bool usn = false, bool flg = false) {
    return Code(0x60 | (masked ? 0x10 : 0) | (vn << 2) | vl, num,
                (addr & 0x3FF) | (usn ? 0x4000 : 0) | (flg ? 0x8000 : 0));
}

inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class Stream {
public:
    Stream() { mem_ = static_cast<uint8_t*>(sdk::ConsoleMemalign(128, kBytes)); }
    ~Stream() { sdk::ConsoleFree(mem_); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    Stream& W(uint32_t w) {
        words_.push_back(w);
        return *this;
    }
    Stream& W(std::initializer_list<uint32_t> ws) {
        for (uint32_t w : ws) words_.push_back(w);
        return *this;
    }
    Stream& F(std::initializer_list<float> fs) {
        for (float f : fs) words_.push_back(FloatBits(f));
        return *this;
    }
    // Pads with NOPs to the next quadword boundary (DIRECT data must start on one).
    Stream& Align(uint32_t phase = 0) {
        while ((words_.size() + 2) % 4 != phase) words_.push_back(0);
        return *this;
    }
    size_t Size() const { return words_.size(); }
    void Clear() { words_.clear(); }

    // The stream as one cnt tag (its VIF words the first two) and an end tag; kicks channel 1.
    void Send() {
        Freeze();
        Resend();
        words_.clear();
    }
    // Lays the stream out in console memory without sending it; Resend kicks it (again).
    void Freeze() {
        std::vector<uint32_t> w = words_;
        while (w.size() < 2) w.push_back(0);
        while ((w.size() - 2) % 4) w.push_back(0);
        if ((w.size() + 8) * 4 > kBytes) std::abort();  // the test's stream outgrew its buffer
        uint32_t qwc = uint32_t((w.size() - 2) / 4);
        uint32_t* p = reinterpret_cast<uint32_t*>(mem_);
        p[0] = 0x10000000u | qwc;
        p[1] = 0;
        p[2] = w[0];
        p[3] = w[1];
        std::memcpy(p + 4, w.data() + 2, (w.size() - 2) * 4);
        uint32_t* end = p + 4 + (w.size() - 2);
        end[0] = 0x70000000u, end[1] = end[2] = end[3] = 0;
    }
    void Resend() { Kick(sdk::PointerToConsoleAddress(mem_)); }
    static void Kick(uint32_t tadr) {
        using namespace sdk::hw;
        Write32(D1_QWC, 0);
        Write32(D1_TADR, tadr);
        Write32(D_STAT, 2);
        Write32(D1_CHCR, 0x145);
    }
    uint8_t* Memory() { return mem_; }
    static constexpr size_t kBytes = 1024 * 1024;

private:
    uint8_t* mem_;
    std::vector<uint32_t> words_;
};

}  // namespace viftest
