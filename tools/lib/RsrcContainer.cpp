#include "RsrcContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Shared/TextScramble.h"

namespace tools {
namespace {

void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Align8(Bytes& b) {
    while (b.size() % 8) b.push_back(0);
}

}  // namespace

void ScrambleText(Bytes* text) { ScrambleTextBytes(text->data(), text->size()); }

Bytes Deflate(const Bytes& plain, int level) {
    if (plain.empty()) return {};  // the program stores no stream for an empty resource
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), level);
    out.resize(size);
    return out;
}

bool Inflate(const Bytes& compressed, Bytes* plain) {
    plain->clear();
    if (compressed.empty()) return true;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.size());
    uint8_t chunk[16384];
    int r;
    do {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        r = inflate(&zs, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        plain->insert(plain->end(), chunk, chunk + (sizeof(chunk) - zs.avail_out));
    } while (r != Z_STREAM_END);
    const bool ok = r == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return ok;
}

Bytes BuildContainer(const std::vector<RsrcInput>& resources) {
    Bytes out;
    out.reserve(64);
    for (char c : {'V', 'R', 'S', 'C'}) out.push_back(static_cast<uint8_t>(c));
    Put16(out, 0x0101);
    Put32(out, 0);
    Put16(out, 0);
    std::vector<RsrcDirEntry> dir;
    for (const RsrcInput& r : resources) {
        Align8(out);
        Bytes data = r.data;
        if (r.text) ScrambleText(&data);
        if (r.compress) data = Deflate(data);
        dir.push_back(
            {r.type, r.id, r.section, static_cast<uint32_t>(out.size()), static_cast<uint32_t>(data.size())});
        out.insert(out.end(), data.begin(), data.end());
    }
    std::stable_sort(dir.begin(), dir.end(),
                     [](const RsrcDirEntry& a, const RsrcDirEntry& b) { return a.id < b.id; });
    Align8(out);
    const uint32_t dirOffset = static_cast<uint32_t>(out.size());
    for (const RsrcDirEntry& e : dir) {
        Put16(out, e.type);
        Put16(out, e.id);
        Put16(out, e.section);
        Put32(out, e.offset);
        Put32(out, e.size);
    }
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(dirOffset >> (8 * i));
    out[10] = static_cast<uint8_t>(dir.size());
    out[11] = static_cast<uint8_t>(dir.size() >> 8);
    return out;
}

bool WriteContainer(const std::string& path, const std::vector<RsrcInput>& resources, std::string* error) {
    if (resources.size() > 0xFFFF) {
        if (error) *error = "more than 65,535 resources";
        return false;
    }
    const Bytes bytes = BuildContainer(resources);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool RsrcContainerReader::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(std::move(bytes), error);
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
    m_version = Get16(&m_bytes[4]);
    const uint32_t dirOffset = Get32(&m_bytes[6]);
    const uint32_t count = Get16(&m_bytes[10]);
    if (m_version >= 0x0102) return fail("unsupported version");
    if (count == 0) return fail("no resources");
    if (dirOffset < 12 || dirOffset > m_bytes.size() || (m_bytes.size() - dirOffset) / 14 < count)
        return fail("directory outside the file");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = &m_bytes[dirOffset + 14 * i];
        RsrcDirEntry e{Get16(p), Get16(p + 2), Get16(p + 4), Get32(p + 6), Get32(p + 10)};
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
