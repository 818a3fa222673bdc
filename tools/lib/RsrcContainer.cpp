#include "RsrcContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ConsoleSdk/ByteOrder.h"
#include "Shared/TextScramble.h"
#include "ToolSupport.h"

namespace tools {
void ScrambleText(Bytes* text) { ScrambleTextBytes(text->data(), text->size()); }

Bytes Deflate(const Bytes& plain, int level) {
    if (plain.empty()) return {};  // the program stores no stream for an empty resource
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), level);
    out.resize(size);
    return out;
}

InflateResult InflateBounded(const uint8_t* data, size_t size, uint64_t limit, Bytes* plain,
                             uint64_t* plainSize) {
    if (plain) plain->clear();
    const InflateResult result = InflateBounded(
        data, size, limit,
        [plain](uint8_t* piece, size_t n) {
            if (plain) plain->insert(plain->end(), piece, piece + n);
            return true;
        },
        plainSize);
    if (result != InflateResult::kOk && plain) plain->clear();
    return result;
}

InflateResult InflateBounded(const uint8_t* data, size_t size, uint64_t limit,
                             const std::function<bool(uint8_t*, size_t)>& sink, uint64_t* plainSize) {
    *plainSize = 0;
    if (size == 0) return InflateResult::kOk;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return InflateResult::kNotZlib;
    zs.next_in = const_cast<Bytef*>(data);
    uint8_t chunk[65536];
    size_t left = size;
    InflateResult result = InflateResult::kNotZlib;
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            const size_t step = std::min<size_t>(left, size_t(1) << 30);
            zs.avail_in = static_cast<uInt>(step);
            left -= step;
        }
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        const int r = inflate(&zs, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        const size_t got = sizeof(chunk) - zs.avail_out;
        if (*plainSize + got > limit) {
            result = InflateResult::kTooLarge;
            break;
        }
        *plainSize += got;
        if (got != 0 && !sink(chunk, got)) break;
        if (r == Z_STREAM_END) {
            if (zs.avail_in == 0 && left == 0) result = InflateResult::kOk;
            break;
        }
        if (got == 0 && zs.avail_in == 0 && left == 0) break;  // the input ended inside the stream
    }
    inflateEnd(&zs);
    return result;
}

bool Inflate(const Bytes& compressed, Bytes* plain) {
    uint64_t size = 0;
    return InflateBounded(compressed.data(), compressed.size(), UINT64_MAX, plain, &size) ==
           InflateResult::kOk;
}

bool PlanContainer(const std::vector<uint64_t>& storedSizes, std::vector<uint32_t>* offsets,
                   uint32_t* directoryOffset, std::string* error) {
    if (storedSizes.size() > kMaxResources) {
        if (error) *error = "more than 65,535 resources";
        return false;
    }
    offsets->clear();
    uint64_t at = 12;
    for (uint64_t size : storedSizes) {
        at = (at + 7) & ~uint64_t(7);
        if (at > kMaxContainerBytes || size > kMaxContainerBytes - at) break;
        offsets->push_back(static_cast<uint32_t>(at));
        at += size;
    }
    at = (at + 7) & ~uint64_t(7);
    if (offsets->size() != storedSizes.size() ||
        at + 14 * uint64_t(storedSizes.size()) > kMaxContainerBytes) {
        if (error) *error = "the resources need more than the 4 GiB a container can hold";
        offsets->clear();
        return false;
    }
    *directoryOffset = static_cast<uint32_t>(at);
    return true;
}

bool BuildContainer(const std::vector<RsrcInput>& resources, Bytes* out, std::string* error) {
    std::vector<Bytes> stored;
    std::vector<uint64_t> sizes;
    stored.reserve(resources.size());
    for (const RsrcInput& r : resources) {
        Bytes data = r.data;
        if (r.text) ScrambleText(&data);
        if (r.compress) data = Deflate(data);
        sizes.push_back(data.size());
        stored.push_back(std::move(data));
    }
    std::vector<uint32_t> offsets;
    uint32_t dirOffset = 0;
    if (!PlanContainer(sizes, &offsets, &dirOffset, error)) return false;
    out->assign(dirOffset, 0);
    const char magic[4] = {'V', 'R', 'S', 'C'};
    std::memcpy(out->data(), magic, sizeof magic);
    (*out)[4] = 0x01;  // version 0x0101
    (*out)[5] = 0x01;
    std::vector<RsrcDirEntry> dir;
    for (size_t i = 0; i < resources.size(); ++i) {
        std::copy(stored[i].begin(), stored[i].end(), out->begin() + offsets[i]);
        dir.push_back({resources[i].type, resources[i].id, resources[i].section, offsets[i],
                       static_cast<uint32_t>(stored[i].size())});
    }
    std::stable_sort(dir.begin(), dir.end(),
                     [](const RsrcDirEntry& a, const RsrcDirEntry& b) { return a.id < b.id; });
    for (const RsrcDirEntry& e : dir) {
        le::Append16(*out, e.type);
        le::Append16(*out, e.id);
        le::Append16(*out, e.section);
        le::Append32(*out, e.offset);
        le::Append32(*out, e.size);
    }
    for (int i = 0; i < 4; ++i) (*out)[6 + i] = static_cast<uint8_t>(dirOffset >> (8 * i));
    (*out)[10] = static_cast<uint8_t>(dir.size());
    (*out)[11] = static_cast<uint8_t>(dir.size() >> 8);
    return true;
}

Bytes BuildContainer(const std::vector<RsrcInput>& resources) {
    Bytes out;
    std::string error;
    if (!BuildContainer(resources, &out, &error)) throw std::length_error(error);
    return out;
}

bool WriteContainer(const std::string& path, const std::vector<RsrcInput>& resources, std::string* error) {
    Bytes bytes;
    std::string why;
    if (!BuildContainer(resources, &bytes, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return WriteHostFileReplacing(path, bytes.data(), bytes.size(), error);
}

bool RsrcContainerReader::Load(const std::string& path, std::string* error) {
    Bytes bytes;
    if (!ReadHostFile(path, &bytes, error, kMaxContainerBytes)) return false;
    if (Parse(std::move(bytes), error)) return true;
    if (error) *error = path + ": " + *error;
    return false;
}

std::vector<std::pair<size_t, size_t>> RsrcContainerReader::Overlaps() const {
    std::vector<size_t> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return m_entries[a].offset != m_entries[b].offset ? m_entries[a].offset < m_entries[b].offset : a < b;
    });
    // Sweep by start: each entry against the one reaching furthest so far (one pair per entry).
    std::vector<std::pair<size_t, size_t>> pairs;
    size_t reach = 0;
    bool any = false;
    for (size_t k : order) {
        const RsrcDirEntry& e = m_entries[k];
        if (e.size == 0) continue;
        const uint64_t reachEnd = any ? uint64_t(m_entries[reach].offset) + m_entries[reach].size : 0;
        if (any && reachEnd > e.offset) pairs.emplace_back(std::min(reach, k), std::max(reach, k));
        if (!any || uint64_t(e.offset) + e.size > reachEnd) reach = k;
        any = true;
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

bool RsrcContainerReader::Parse(Bytes bytes, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = what;
        m_entries.clear();
        return false;
    };
    m_bytes = std::move(bytes);
    m_entries.clear();
    if (m_bytes.size() < 12) return fail("shorter than the header");
    if (std::memcmp(m_bytes.data(), "VRSC", 4) != 0) return fail("not a resource container");
    m_version = le::Get16(&m_bytes[4]);
    const uint32_t dirOffset = le::Get32(&m_bytes[6]);
    const uint32_t count = le::Get16(&m_bytes[10]);
    if (m_version >= 0x0102) return fail("unsupported version");
    if (count == 0) return fail("no resources");
    if (dirOffset < 12 || dirOffset > m_bytes.size() || (m_bytes.size() - dirOffset) / 14 < count)
        return fail("directory outside the file");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = &m_bytes[dirOffset + 14 * i];
        RsrcDirEntry e{le::Get16(p), le::Get16(p + 2), le::Get16(p + 4), le::Get32(p + 6), le::Get32(p + 10)};
        if (e.offset < 12 || e.offset > dirOffset || e.size > dirOffset - e.offset)
            return fail("a resource lies outside the data");
        m_entries.push_back(e);
    }
    return true;
}

Bytes RsrcContainerReader::Raw(size_t index) const {
    if (index >= m_entries.size()) return {};
    const RsrcDirEntry& e = m_entries[index];
    return Bytes(m_bytes.begin() + e.offset, m_bytes.begin() + e.offset + e.size);
}

int RsrcContainerReader::Find(uint16_t type, uint16_t id, uint16_t section) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].type == type && m_entries[i].id == id &&
            (section == 0xFFFF || m_entries[i].section == section))
            return static_cast<int>(i);
    return -1;
}

}  // namespace tools
