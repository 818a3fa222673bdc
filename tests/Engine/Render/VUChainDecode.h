// Reads the VU renderer's chains as the DMA controller and VIF1 would: walks the command ring's
// tags (following call, ret and ref into the data and instance rings and the caller's arrays) and
// splits the resulting VIF stream into codes with their data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Render/VURenderer.h"

namespace vutest {

struct Tag {
    uint32_t id;
    uint32_t qwc;
    uint32_t address;
    uint32_t vif[2];
};

struct Walk {
    std::vector<Tag> tags;
    std::vector<uint32_t> words;  // the VIF stream
};

inline const uint32_t* Words32(uint32_t address) {
    return reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(address));
}

// Walks from `start` until the command ring's cursor `stop` (or an end tag).
inline Walk WalkChain(uint32_t start, uint32_t stop) {
    Walk w;
    uint32_t at = start;
    std::vector<uint32_t> stack;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (stack.empty() && (at | 0x30000000u) == (stop | 0x30000000u)) break;
        const uint32_t* q = Words32(at | (at < 0x70000000u ? 0x30000000u : 0u));
        Tag t{(q[0] >> 28) & 7, q[0] & 0xFFFF, q[1], {q[2], q[3]}};
        w.tags.push_back(t);
        w.words.push_back(q[2]);
        w.words.push_back(q[3]);
        auto data = [&](uint32_t from, uint32_t n) {
            const uint32_t* d = Words32(from | 0x30000000u);
            for (uint32_t i = 0; i < 4 * n; ++i) w.words.push_back(d[i]);
        };
        switch (t.id) {
            case 1:  // cnt
                data(at + 16, t.qwc);
                at += 16 * (t.qwc + 1);
                break;
            case 2:  // next
                data(at + 16, t.qwc);
                at = t.address;
                break;
            case 3:  // ref
                data(t.address, t.qwc);
                at += 16;
                break;
            case 5:  // call
                data(at + 16, t.qwc);
                stack.push_back(at + 16 * (t.qwc + 1));
                at = t.address;
                break;
            case 6:  // ret
                data(at + 16, t.qwc);
                if (stack.empty()) return w;
                at = stack.back();
                stack.pop_back();
                break;
            default:  // end
                data(at + 16, t.qwc);
                return w;
        }
    }
    return w;
}

// Quadwords written under an open tag between two cursors, as plain VIF words.
inline std::vector<uint32_t> Raw(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (uint32_t a = from; a < to; a += 4) out.push_back(*Words32(a));
    return out;
}

// The current set's command ring, from its base to its cursor.
inline Walk WalkCurrent() {
    VUCommandChain& c = *g_vurVURenderer.CurrentSet().m_pCommandChain;
    return WalkChain(c.m_dwBase, c.m_dwCursor);
}

struct Code {
    uint32_t word;
    uint32_t cmd;
    uint32_t num;
    uint32_t imm;
    std::vector<uint32_t> data;

    bool IsUnpack() const { return (cmd & 0x60) == 0x60; }
    uint32_t Address() const { return imm & 0x3FF; }
};

// Bytes of one UNPACK element of format bits (vn, vl).
inline uint32_t ElementBits(uint32_t cmd) {
    const uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
    if (vl == 3) return 16;
    return (vn + 1) * (32u >> vl);
}

inline std::vector<Code> Decode(const std::vector<uint32_t>& s) {
    std::vector<Code> out;
    size_t i = 0;
    while (i < s.size()) {
        Code c{s[i], (s[i] >> 24) & 0x7F, (s[i] >> 16) & 0xFF, s[i] & 0xFFFF, {}};
        ++i;
        size_t n = 0;
        if (c.IsUnpack()) {
            const uint32_t num = c.num ? c.num : 256;
            n = (num * ElementBits(c.cmd) + 31) / 32;
        } else if (c.cmd == 0x20) {
            n = 1;
        } else if (c.cmd == 0x30 || c.cmd == 0x31) {
            n = 4;
        } else if (c.cmd == 0x4A) {
            n = 2 * (c.num ? c.num : 256);
        } else if (c.cmd == 0x50 || c.cmd == 0x51) {
            n = 4 * (c.imm ? c.imm : 65536);
        }
        for (size_t k = 0; k < n && i < s.size(); ++k) c.data.push_back(s[i++]);
        if (c.word != 0) out.push_back(c);  // NOPs (and zero padding) left out
    }
    return out;
}

inline std::vector<Code> DecodeCurrent() { return Decode(WalkCurrent().words); }

// Unpacks that wrote to `address` (of one format when `format` is given).
inline std::vector<const Code*> UnpacksTo(const std::vector<Code>& codes, uint32_t address,
                                          uint32_t format = 0) {
    std::vector<const Code*> out;
    for (const Code& c : codes)
        if (c.IsUnpack() && c.Address() == address && (format == 0 || (c.cmd & 0x6F) == format))
            out.push_back(&c);
    return out;
}

inline int Count(const std::vector<Code>& codes, uint32_t cmd, uint32_t imm) {
    int n = 0;
    for (const Code& c : codes)
        if (c.cmd == cmd && c.imm == imm) ++n;
    return n;
}

inline float AsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// One line per tag and per VIF code, for golden dumps: addresses are left out.
inline std::string Dump(const Walk& w) {
    std::string out;
    char line[160];
    static const char* names[8] = {"refe", "cnt", "next", "ref", "refs", "call", "ret", "end"};
    for (const Tag& t : w.tags) {
        std::snprintf(line, sizeof line, "tag %s qwc %u vif %08x %08x\n", names[t.id], t.qwc, t.vif[0],
                      t.vif[1]);
        out += line;
    }
    for (const Code& c : Decode(w.words)) {
        std::snprintf(line, sizeof line, "code %08x", c.word);
        out += line;
        for (uint32_t d : c.data) {
            std::snprintf(line, sizeof line, " %08x", d);
            out += line;
        }
        out += "\n";
    }
    return out;
}

}  // namespace vutest
