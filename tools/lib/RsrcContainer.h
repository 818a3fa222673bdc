// The resource container for the content tools, over host files: reading, listing, and writing a
// container from a list of resources, each optionally zlib-compressed (one zlib stream per
// resource, as the program reads them) and optionally a front-end text (scrambled).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

constexpr size_t kMaxResources = 0xFFFF;
constexpr uint64_t kMaxContainerBytes = 0xFFFFFFFFu;  // offsets and sizes are 32-bit

// Where resources of these stored sizes go (multiples of 8 from the 12-byte header, then the
// directory): false with a message when the container could not hold them.
bool PlanContainer(const std::vector<uint64_t>& storedSizes, std::vector<uint32_t>* offsets,
                   uint32_t* directoryOffset, std::string* error);

// Writes a container: resources at multiples of 8, the directory sorted by id (equal ids in
// input order) at the end. The old file at `path` stays as it was unless the whole new one was
// written. False with a message naming the file and the reason on failure.
bool WriteContainer(const std::string& path, const std::vector<RsrcInput>& resources, std::string* error);
// The container's bytes, for callers that keep them in memory; false with a message when the
// resources do not fit the format.
bool BuildContainer(const std::vector<RsrcInput>& resources, Bytes* out, std::string* error);
// The same for inputs known to fit (throws std::length_error otherwise).
Bytes BuildContainer(const std::vector<RsrcInput>& resources);

class RsrcContainerReader {
public:
    bool Load(const std::string& path, std::string* error);  // error: "PATH: reason"
    bool Parse(Bytes bytes, std::string* error);             // checks every offset and size against the file

    // Pairs of entries (by index) whose stored bytes overlap, in index order.
    std::vector<std::pair<size_t, size_t>> Overlaps() const;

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

enum class InflateResult { kOk, kNotZlib, kTooLarge };
// Inflates one whole zlib stream without ever holding more than `limit` bytes of it: into *plain
// (may be null to only measure), with its size in *size. kTooLarge as soon as it passes `limit`.
InflateResult InflateBounded(const uint8_t* data, size_t size, uint64_t limit, Bytes* plain,
                             uint64_t* plainSize);
// The same handing each inflated piece to `sink` (which returns false to stop: kNotZlib), so that
// nothing is held: an extract writes a resource out as it inflates.
InflateResult InflateBounded(const uint8_t* data, size_t size, uint64_t limit,
                             const std::function<bool(uint8_t*, size_t)>& sink, uint64_t* plainSize);
void ScrambleText(Bytes* text);

}  // namespace tools
