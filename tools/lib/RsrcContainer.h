// The resource container for the content tools, over host files: reading, listing, and writing a
// container from a list of resources, each optionally zlib-compressed (one zlib stream per
// resource, as the program reads them) and optionally a front-end text (scrambled).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTextResourceType = 1024;

struct RsrcInput {
    uint16_t type = 0;
    uint16_t id = 0;
    uint16_t section = 0;
    Bytes data;
    bool compress = false;  // store as one zlib stream
    bool text = false;      // scramble as a front-end text before storing
};

struct RsrcDirEntry {
    uint16_t type;
    uint16_t id;
    uint16_t section;
    uint32_t offset;
    uint32_t size;
};

// Writes a container: resources at multiples of 8, the directory sorted by id (equal ids in
// input order) at the end. False with a message on failure.
bool WriteContainer(const std::string& path, const std::vector<RsrcInput>& resources, std::string* error);
// The container's bytes, for callers that keep them in memory.
Bytes BuildContainer(const std::vector<RsrcInput>& resources);

class RsrcContainerReader {
public:
    bool Load(const std::string& path, std::string* error);
    bool Parse(Bytes bytes, std::string* error);  // checks every offset and size against the file

    uint16_t Version() const { return m_version; }
    const std::vector<RsrcDirEntry>& Entries() const { return m_entries; }
    Bytes Raw(size_t index) const;
    // -1 when absent; section 0xFFFF matches any.
    int Find(uint16_t type, uint16_t id, uint16_t section = 0xFFFF) const;

private:
    Bytes m_bytes;
    uint16_t m_version = 0;
    std::vector<RsrcDirEntry> m_entries;
};

Bytes Deflate(const Bytes& plain, int level = 6);
// One whole zlib stream; false when the bytes are not exactly that.
bool Inflate(const Bytes& compressed, Bytes* plain);
void ScrambleText(Bytes* text);

}  // namespace tools
