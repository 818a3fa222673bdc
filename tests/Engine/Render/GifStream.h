// Reads back what the renderer wrote into a DMA chain: walks the source-chain tags and decodes
// the GIF packets of the data they send.
#pragma once

#include <cstdint>
#include <vector>

#include "ConsoleSdk/MemoryMap.h"
#include "Engine/Render/LoopedDMAChain.h"

struct GifPacket {
    uint32_t nloop = 0;
    bool eop = false;
    bool pre = false;
    uint32_t prim = 0;
    uint32_t flg = 0;
    uint32_t nreg = 0;
    uint64_t regs = 0;
    std::vector<QWData> data;  // NLOOP x NREG quadwords (PACKED) or NLOOP (IMAGE)
};

// The data quadwords a chain starting at `address` sends, in order; stops at an end tag, after
// `maxTags` tags, or on reaching `end` (the chain's write cursor: past it, a chain still open holds
// whatever an earlier frame or test left there).
inline std::vector<QWData> ChainData(uint32_t address, int maxTags = 100000, uint32_t end = 0) {
    std::vector<QWData> out;
    auto at = [](uint32_t a) { return static_cast<const QWData*>(sdk::ConsoleAddressToPointer(a)); };
    auto physical = [](uint32_t a) { return a & ~0x30000000u; };
    for (int n = 0; n < maxTags; ++n) {
        if (end && physical(address) == physical(end)) break;
        const QWData tag = *at(address);
        const uint32_t qwc = static_cast<uint32_t>(tag.lo & 0xFFFF);
        const uint32_t id = static_cast<uint32_t>((tag.lo >> 28) & 7);
        const uint32_t addr = static_cast<uint32_t>((tag.lo >> 32) & 0x7FFFFFFF);
        if (id == 1 || id == 7) {  // cnt, end: data follows the tag
            for (uint32_t i = 0; i < qwc; ++i) out.push_back(at(address + 16 * (i + 1))[0]);
            if (id == 7) break;
            address += 16 * (qwc + 1);
        } else if (id == 2) {  // next
            address = addr;
        } else if (id == 3) {  // ref: data elsewhere, next tag follows this one
            for (uint32_t i = 0; i < qwc; ++i) out.push_back(at(addr + 16 * i)[0]);
            address += 16;
        } else {
            break;
        }
    }
    return out;
}

// What a renderer chain holds from its base up to its write cursor.
template <class Chain>
std::vector<QWData> WrittenChainData(const Chain& chain) {
    return ChainData(chain.m_dwBase, 100000, chain.m_dwCursor);
}

inline std::vector<GifPacket> DecodeGif(const std::vector<QWData>& q) {
    std::vector<GifPacket> out;
    size_t i = 0;
    while (i < q.size()) {
        GifPacket p;
        const uint64_t lo = q[i].lo;
        p.nloop = static_cast<uint32_t>(lo & 0x7FFF);
        p.eop = (lo >> 15) & 1;
        p.pre = (lo >> 46) & 1;
        p.prim = static_cast<uint32_t>((lo >> 47) & 0x7FF);
        p.flg = static_cast<uint32_t>((lo >> 58) & 3);
        p.nreg = static_cast<uint32_t>((lo >> 60) & 0xF);
        if (p.nreg == 0) p.nreg = 16;
        p.regs = q[i].hi;
        ++i;
        const size_t n = p.flg == 0 ? static_cast<size_t>(p.nloop) * p.nreg : p.nloop;
        for (size_t k = 0; k < n && i < q.size(); ++k) p.data.push_back(q[i++]);
        out.push_back(p);
    }
    return out;
}

// Every A+D register write in the packets, in order.
struct GifRegisterWrite {
    uint32_t reg;
    uint64_t value;
};
inline std::vector<GifRegisterWrite> RegisterWrites(const std::vector<GifPacket>& packets) {
    std::vector<GifRegisterWrite> out;
    for (const GifPacket& p : packets)
        if (p.flg == 0) {
            bool allAD = true;
            for (uint32_t k = 0; k < p.nreg; ++k) allAD = allAD && ((p.regs >> (4 * k)) & 0xF) == 0xE;
            if (allAD)
                for (const QWData& d : p.data) out.push_back({static_cast<uint32_t>(d.hi & 0xFF), d.lo});
        }
    return out;
}
