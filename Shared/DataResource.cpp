#include "Shared/DataResource.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

#include "ConsoleSdk/ByteOrder.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "Include/ThreadSafe.h"

namespace {

constexpr unsigned int kBlock = DataResource::kTempBufferSize;
// A chain never holds more blocks than the console has memory for.
constexpr unsigned int kMaxChainBlocks = 4096;
constexpr unsigned int kMaxChainEntries = 65536;

struct ChainBlock {
    uint32_t used;
    unsigned char* data;
};

struct ChainEntry {
    uint16_t type;
    uint16_t zero;
    uint32_t size;
    uint32_t offset;
    uint32_t block;
};

}  // namespace

// Reading inflates in steps far larger than the temporary buffer, from contiguous input: zlib
// then spends its time decoding rather than entering, leaving and copying its window. Each
// refill of the temporary buffer takes the next bytes from here.
constexpr unsigned int kStagedOut = 65536;
constexpr unsigned int kStagedIn = 32768;

enum class StagedEnd : unsigned char {
    kOpen,     // more may follow
    kEnded,    // the zlib stream ended or its input ran out
    kCorrupt,  // inflate failed after the staged bytes
};

struct DataResourceCompressedState {
    unsigned int current = 0;
    // A reading stream's bytes of data in the temporary buffer: less than all of it once the
    // resource has ended.
    unsigned int dataEnd = kBlock;
    unsigned int next = 0;
    std::vector<ChainBlock> blocks;
    std::vector<ChainEntry> table;
    z_stream zs{};
    bool zsReady = false;
    bool deflating = false;
    RsrcMemoryCardFile* file = nullptr;

    // Compressed bytes not yet handed to inflate: the rest of one block, then blocks [next] on.
    const unsigned char* source = nullptr;
    unsigned int sourceLeft = 0;
    // Where the last run of input was gathered from and its length, so that input inflate has not
    // used can go back to the chain when the staging area is let go.
    const unsigned char* runSource = nullptr;
    unsigned int runSourceLeft = 0;
    unsigned int runNext = 0;
    unsigned int runLength = 0;
    // Decompressed bytes waiting for the temporary buffer ([stagedPos, stagedEnd) of the first
    // kStagedOut bytes), and inflate's input (the last kStagedIn). Held only while a resource is
    // being read.
    unsigned char* staged = nullptr;
    unsigned int stagedPos = 0;
    unsigned int stagedEnd = 0;
    StagedEnd end = StagedEnd::kOpen;
    bool zlibEnded = false;  // inflate reached the end the writer gave the resource's stream

    ~DataResourceCompressedState() { delete[] staged; }
    // The next `count` compressed bytes of the chain, copied to `out` when it is not null; the
    // number there were.
    unsigned int Take(unsigned char* out, unsigned int count) {
        unsigned int got = 0;
        while (got < count) {
            if (sourceLeft == 0) {
                if (next >= blocks.size()) break;
                source = blocks[next].data;
                sourceLeft = blocks[next].used;
                ++next;
                continue;
            }
            const unsigned int n = sourceLeft < count - got ? sourceLeft : count - got;
            if (out) std::memcpy(out + got, source, n);
            source += n;
            sourceLeft -= n;
            got += n;
        }
        return got;
    }
    // Frees the staging area; input inflate holds there returns to the chain.
    void DropStaged() {
        if (zs.avail_in != 0 && staged) {
            const unsigned int used = runLength - zs.avail_in;
            source = runSource;
            sourceLeft = runSourceLeft;
            next = runNext;
            Take(nullptr, used);
            zs.avail_in = 0;
        }
        delete[] staged;
        staged = nullptr;
        stagedPos = stagedEnd = 0;
    }
    // Starts a resource's decompressed bytes afresh.
    void RestartStaged() {
        stagedPos = stagedEnd = 0;
        end = StagedEnd::kOpen;
        zlibEnded = false;
    }
    // One large inflate step into the staging area (empty on entry).
    void InflateStep();

    void EndStream() {
        if (!zsReady) return;
        if (deflating)
            deflateEnd(&zs);
        else
            inflateEnd(&zs);
        zsReady = false;
    }
    void StartStream(EDataResourceBufferMode mode) {
        EndStream();
        std::memset(&zs, 0, sizeof(zs));
        zs.zalloc = ZlibAlloc;
        zs.zfree = ZlibFree;
        deflating = mode == eDataResourceWrite;
        zsReady = (deflating ? deflateInit(&zs, Z_DEFAULT_COMPRESSION) : inflateInit(&zs)) == Z_OK;
    }
    int FindEntry(unsigned short type) const {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].type == type) return static_cast<int>(i);
        return -1;
    }
};

void DataResourceCompressedState::InflateStep() {
    if (!staged) staged = new unsigned char[kStagedOut + kStagedIn];
    unsigned char* in = staged + kStagedOut;
    zs.next_out = staged;
    zs.avail_out = kStagedOut;
    while (zs.avail_out != 0) {
        if (zs.avail_in == 0) {
            // The next compressed bytes, in chain order, as one run.
            runSource = source;
            runSourceLeft = sourceLeft;
            runNext = next;
            const unsigned int got = runLength = Take(in, kStagedIn);
            if (got == 0) {
                end = StagedEnd::kEnded;
                break;
            }
            zs.next_in = in;
            zs.avail_in = got;
        }
        const int r = inflate(&zs, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            end = StagedEnd::kEnded;
            zlibEnded = true;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            end = StagedEnd::kCorrupt;
            break;
        }
    }
    stagedPos = 0;
    stagedEnd = kStagedOut - zs.avail_out;
}

unsigned char* DataResource::m_spbLargeTempBuffer = nullptr;
uint64_t DataResource::m_sqwTempEpoch = 0;

void DataResource::RefreshFastRead() {
    uint32_t n = m_dwSize;
    if (m_pCompressed)
        n = (*m_pdwFlags & (kFlagDecompressed | kFlagStreamError)) == kFlagDecompressed &&
                    m_pbBuffer == m_spbLargeTempBuffer && m_pbBuffer
                ? m_pCompressed->dataEnd
                : 0;
    m_qwFastRead = m_sqwTempEpoch + n;
}

// ---- Construction ----

void DataResource::Clear() {
    m_pdwFlags = new uint32_t(0);
    m_iType = 0;
    m_eMode = eDataResourceRead;
    m_pbBuffer = nullptr;
    m_dwReadPos = m_dwWritePos = 0;
    m_dwSize = 0;
    m_dwSourceOffset = 0;
    m_dwReadMark = m_dwWriteMark = 0;
    m_pDestination = nullptr;
    m_pCompressed = nullptr;
    m_qwFastRead = 0;
}

static unsigned char* AllocateAligned(unsigned int size) {
    return static_cast<unsigned char*>(::operator new(size ? size : 1, std::align_val_t(64)));
}

void DataResource::FreeAllocation(void* buffer) {
    if (buffer) ::operator delete(buffer, std::align_val_t(64));
}

DataResource::DataResource(EDataResourceBufferMode mode, int type, unsigned int size, bool offer) {
    Clear();
    m_eMode = mode;
    m_iType = type;
    m_pbBuffer = AllocateAligned(size);
    m_dwSize = size;
    if (offer) *m_pdwFlags |= kFlagNotOwned | kFlagOffered;
}

DataResource::DataResource(EDataResourceBufferMode mode, int type, unsigned char* buffer, unsigned int size,
                           bool offer) {
    Clear();
    m_eMode = mode;
    m_iType = type;
    m_pbBuffer = buffer;
    m_dwSize = buffer ? size : 0;
    *m_pdwFlags |= kFlagNotOwned;
    if (offer) *m_pdwFlags |= kFlagOffered;
}

DataResource::DataResource(ERROR_CODE code) {
    Clear();
    *m_pdwFlags |= kFlagError | kFlagNotOwned;
    m_iType = static_cast<int>(code);
}

DataResource::DataResource(EDataResourceBufferMode mode) {
    Clear();
    m_eMode = mode;
    *m_pdwFlags |= kFlagCompressed | kFlagNotOwned;
    m_pCompressed = new DataResourceCompressedState();
    m_pCompressed->StartStream(mode);
    m_pbBuffer = m_spbLargeTempBuffer;
    m_dwSize = kBlock;
}

DataResource::~DataResource() {
    if (m_pCompressed) {
        for (ChainBlock& b : m_pCompressed->blocks) delete[] b.data;
        m_pCompressed->EndStream();
        delete m_pCompressed;
    } else if (!(*m_pdwFlags & kFlagNotOwned)) {
        FreeAllocation(m_pbBuffer);
    }
    delete m_pdwFlags;
}

// ---- State ----

bool DataResource::IsValid() const { return (*m_pdwFlags & kFlagError) == 0; }
int DataResource::GetErrorCode() const { return IsValid() ? 0 : m_iType; }
bool DataResource::IsAllocated() const { return (*m_pdwFlags & kFlagOffered) != 0; }
unsigned char* DataResource::GetAllocationAddress() const {
    if (!IsAllocated()) return nullptr;
    *m_pdwFlags |= kFlagTaken;
    return m_pbBuffer;
}
bool DataResource::IsAllocationTaken() const { return (*m_pdwFlags & kFlagTaken) != 0; }

unsigned int DataResource::ResetBytesRead() { return m_dwReadMark = m_dwReadPos; }
unsigned int DataResource::ResetBytesWritten() { return m_dwWriteMark = m_dwWritePos; }

unsigned int DataResource::BytesRead() const {
    int64_t n = static_cast<int64_t>(m_dwReadPos) - m_dwReadMark;
    if (n < 0) n += kBlock;
    return static_cast<unsigned int>(n);
}

unsigned int DataResource::BytesWritten() const {
    int64_t n = static_cast<int64_t>(m_dwWritePos) - m_dwWriteMark;
    if (n < 0) n += kBlock;
    return static_cast<unsigned int>(n);
}

uint64_t DataResource::MaxBytesRemaining() const {
    if (!m_pCompressed) return m_dwSize - m_dwReadPos;
    const DataResourceCompressedState& s = *m_pCompressed;
    if (m_eMode != eDataResourceRead || s.current >= s.table.size()) return 0;
    return static_cast<uint64_t>(s.table[s.current].size) * 1032u + kBlock;
}

unsigned char* DataResource::Lock() {
    if (!m_pbBuffer) return nullptr;
    *m_pdwFlags |= kFlagLocked;
    return m_pbBuffer;
}

void DataResource::Unlock() { *m_pdwFlags &= ~kFlagLocked; }

// ---- Buffer checks of both forms ----

// Makes n bytes readable at the read position; false when a plain stream has fewer.
bool DataResource::ReadyRead(unsigned int n) {
    if (!m_pCompressed) {
        RefreshFastRead();
        return m_dwSize - m_dwReadPos >= n;
    }
    // Most reads find their bytes already decompressed.
    if (!((*m_pdwFlags & kFlagDecompressed) && m_pbBuffer == m_spbLargeTempBuffer && m_pbBuffer &&
          m_pCompressed->dataEnd - m_dwReadPos >= n))
        CheckForReadPastEndOfBuffer(n);
    RefreshFastRead();
    // Past the resource's last byte there is nothing to read, only what the buffer held before.
    return !(*m_pdwFlags & kFlagStreamError) && m_pCompressed->dataEnd - m_dwReadPos >= n;
}

bool DataResource::ReadyWrite(unsigned int n) {
    if (!m_pCompressed) return m_dwSize - m_dwWritePos >= n;
    if (m_pbBuffer && m_pbBuffer == m_spbLargeTempBuffer && kBlock - m_dwWritePos >= n) return true;
    CheckForWritePastEndOfBuffer(n);
    return true;
}

void DataResource::AllocateTempBuffer() {
    if (!m_spbLargeTempBuffer) m_spbLargeTempBuffer = AllocateAligned(kBlock);
}

void DataResource::FreeTempBuffer() {
    FreeAllocation(m_spbLargeTempBuffer);
    m_spbLargeTempBuffer = nullptr;
    m_sqwTempEpoch += uint64_t(1) << 32;
}

void DataResource::CheckForReadPastEndOfBuffer(unsigned int n) {
    AllocateTempBuffer();
    m_pbBuffer = m_spbLargeTempBuffer;
    if (!(*m_pdwFlags & kFlagDecompressed)) {
        m_dwReadPos = 0;
        DecompressToTempBuffer(0);
        *m_pdwFlags |= kFlagDecompressed;
    }
    if (m_pCompressed->dataEnd - m_dwReadPos < n) {
        const unsigned int keep = m_pCompressed->dataEnd - m_dwReadPos;
        std::memmove(m_pbBuffer, m_pbBuffer + m_dwReadPos, keep);
        DecompressToTempBuffer(keep);
        m_dwReadPos = 0;
    }
}

void DataResource::CheckForWritePastEndOfBuffer(unsigned int n) {
    AllocateTempBuffer();
    m_pbBuffer = m_spbLargeTempBuffer;
    if (kBlock - m_dwWritePos < n) {
        CompressTempBuffer(false);
        m_dwWritePos = 0;
    }
}

// ---- Plain and compressed reads ----

int DataResource::SkipData(unsigned int count) {
    if (m_pCompressed) {
        unsigned char scratch[256];
        while (count != 0) {
            unsigned int n = count < sizeof(scratch) ? count : static_cast<unsigned int>(sizeof(scratch));
            const int r = ReadData(scratch, &n);
            if (r != 0) return r;
            count -= n;
        }
        return 0;
    }
    if (count > m_dwSize - m_dwReadPos) {
        m_dwReadPos = m_dwSize;
        return -9;
    }
    m_dwReadPos += count;
    return 0;
}

int DataResource::ReadData(void* buffer, unsigned int* size) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    if (m_pCompressed) {
        // Piece by piece through the temporary buffer, so any size stays inside it.
        const unsigned int wanted = *size;
        unsigned int done = 0;
        while (done < wanted) {
            unsigned int n = wanted - done;
            if (n > kBlock) n = kBlock;
            if (!ReadyRead(n)) {
                *size = done;
                return -8;
            }
            std::memcpy(out + done, m_pbBuffer + m_dwReadPos, n);
            m_dwReadPos += n;
            done += n;
        }
        return 0;
    }
    const unsigned int avail = m_dwSize - m_dwReadPos;
    const unsigned int n = *size < avail ? *size : avail;
    if (n) std::memcpy(out, m_pbBuffer + m_dwReadPos, n);
    m_dwReadPos += n;
    const bool shortRead = n < *size;
    *size = n;
    return shortRead ? -9 : 0;
}

unsigned char* DataResource::ReadData(unsigned int* size) {
    if (!m_pbBuffer) {
        *size = 0;
        return nullptr;
    }
    const unsigned int avail = m_dwSize - m_dwReadPos;
    const unsigned int n = *size < avail ? *size : avail;
    unsigned char* p = m_pbBuffer + m_dwReadPos;
    m_dwReadPos += n;
    *size = n;
    return p;
}

// Typed reads: the value's bytes, their count and how they decode.
namespace {

template <typename T>
struct Encoded;
template <>
struct Encoded<int> {
    static constexpr unsigned int kSize = 4;
    static void Decode(const unsigned char* p, int* v) { *v = static_cast<int>(le::Get32(p)); }
};
template <>
struct Encoded<short> {
    static constexpr unsigned int kSize = 2;
    static void Decode(const unsigned char* p, short* v) {
        *v = static_cast<short>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
};
template <>
struct Encoded<float> {
    static constexpr unsigned int kSize = 4;
    static void Decode(const unsigned char* p, float* v) {
        const uint32_t bits = le::Get32(p);
        std::memcpy(v, &bits, 4);
    }
};
template <>
struct Encoded<double> {
    static constexpr unsigned int kSize = 8;
    static void Decode(const unsigned char* p, double* v) {
        const uint64_t bits = le::Get32(p) | (static_cast<uint64_t>(le::Get32(p + 4)) << 32);
        std::memcpy(v, &bits, 8);
    }
};
template <>
struct Encoded<bool> {
    static constexpr unsigned int kSize = 4;
    static void Decode(const unsigned char* p, bool* v) { *v = le::Get32(p) != 0; }
};
template <>
struct Encoded<DataUnitID> {
    static constexpr unsigned int kSize = 4;
    static void Decode(const unsigned char* p, DataUnitID* v) { *v = DataUnitID(le::Get32(p)); }
};

}  // namespace

// Everything else: refills, straddled buffer edges and errors.
template <typename T>
int DataResource::ReadSlow(T* value) {
    if (!ReadyRead(Encoded<T>::kSize)) return m_pCompressed ? -8 : -9;
    Encoded<T>::Decode(m_pbBuffer + m_dwReadPos, value);
    m_dwReadPos += Encoded<T>::kSize;
    return 0;
}

template int DataResource::ReadSlow(int*);
template int DataResource::ReadSlow(short*);
template int DataResource::ReadSlow(float*);
template int DataResource::ReadSlow(double*);
template int DataResource::ReadSlow(bool*);
template int DataResource::ReadSlow(DataUnitID*);

int DataResource::Read(char* buffer, unsigned int size) {
    unsigned short length = 0;
    int r = Read(&length);
    if (r != 0) return r;
    unsigned int got = 0;
    if (buffer) {
        if (size == 0) return SkipData(length);  // no room even for the terminator
        got = length < size - 1 ? length : size - 1;
        r = ReadData(buffer, &got);
        buffer[got] = 0;
    }
    if (length > got) return SkipData(length - got);
    return r;
}

// ---- Writes ----

int DataResource::WriteData(const void* data, unsigned int size) {
    const unsigned char* in = static_cast<const unsigned char*>(data);
    if (m_pCompressed) {
        unsigned int done = 0;
        while (done < size) {
            unsigned int n = size - done;
            if (n > kBlock) n = kBlock;
            ReadyWrite(n);
            std::memcpy(m_pbBuffer + m_dwWritePos, in + done, n);
            m_dwWritePos += n;
            done += n;
        }
        return 0;
    }
    // A plain stream never grows: a write that does not fit is refused whole.
    if (!ReadyWrite(size)) return -9;
    if (size) std::memcpy(m_pbBuffer + m_dwWritePos, in, size);
    m_dwWritePos += size;
    return 0;
}

int DataResource::Write(int value) {
    if (!ReadyWrite(4)) return -9;
    le::Put32(m_pbBuffer + m_dwWritePos, static_cast<uint32_t>(value));
    m_dwWritePos += 4;
    return 0;
}

int DataResource::Write(short value) {
    if (!ReadyWrite(2)) return -9;
    const uint16_t v = static_cast<uint16_t>(value);
    m_pbBuffer[m_dwWritePos] = static_cast<unsigned char>(v);
    m_pbBuffer[m_dwWritePos + 1] = static_cast<unsigned char>(v >> 8);
    m_dwWritePos += 2;
    return 0;
}

int DataResource::Write(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Write(static_cast<int>(bits));
}

int DataResource::Write(double value) {
    if (!ReadyWrite(8)) return -9;
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    le::Put32(m_pbBuffer + m_dwWritePos, static_cast<uint32_t>(bits));
    le::Put32(m_pbBuffer + m_dwWritePos + 4, static_cast<uint32_t>(bits >> 32));
    m_dwWritePos += 8;
    return 0;
}

int DataResource::Write(const char* str) {
    const unsigned short length = static_cast<unsigned short>(str ? std::strlen(str) : 0);
    const int r = Write(length);
    if (r != 0) return r;
    return WriteData(str, length);
}

int DataResource::WriteString(const char* str) { return Write(str); }
int DataResource::Write(bool value) { return Write(value ? 1 : 0); }
int DataResource::Write(unsigned int value) { return Write(static_cast<int>(value)); }
int DataResource::Write(unsigned short value) { return Write(static_cast<short>(value)); }
int DataResource::Write(DataUnitID value) { return Write(static_cast<unsigned int>(value)); }

// ---- Compressed streams ----

void DataResource::AllocateNewLargeBuffer() {
    DataResourceCompressedState& s = *m_pCompressed;
    if (s.next >= s.blocks.size()) s.blocks.push_back({0, new unsigned char[kBlock]});
    if (m_eMode == eDataResourceWrite) {
        s.zs.next_out = s.blocks[s.next].data;
        s.zs.avail_out = kBlock;
    }
    ++s.next;
}

int DataResource::CompressTempBuffer(bool finish) {
    DataResourceCompressedState& s = *m_pCompressed;
    if (s.blocks.empty() || s.next == 0) AllocateNewLargeBuffer();
    s.zs.next_in = m_pbBuffer;
    s.zs.avail_in = m_pbBuffer ? m_dwWritePos : 0;
    for (;;) {
        const int r = deflate(&s.zs, finish ? Z_FINISH : Z_NO_FLUSH);
        s.blocks[s.next - 1].used = kBlock - s.zs.avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) return -8;
        if (s.zs.avail_out != 0) break;
        AllocateNewLargeBuffer();
    }
    return 0;
}

// The buffer from `keep` on gets the resource's next decompressed bytes, as though inflate wrote
// them there itself: a corrupt stream fails the refill that reaches the corrupt point, however far
// ahead the staging step found it, and a stream that ends leaves the rest of the buffer as it was.
int DataResource::DecompressToTempBuffer(unsigned int keep) {
    DataResourceCompressedState& s = *m_pCompressed;
    unsigned char* out = m_pbBuffer + keep;
    unsigned int want = kBlock - keep;
    while (want != 0) {
        if (s.stagedPos == s.stagedEnd) {
            if (s.end != StagedEnd::kOpen) break;
            s.InflateStep();
            continue;
        }
        unsigned int n = s.stagedEnd - s.stagedPos;
        if (n > want) n = want;
        std::memcpy(out, s.staged + s.stagedPos, n);
        s.stagedPos += n;
        out += n;
        want -= n;
    }
    m_pCompressed->dataEnd = kBlock - want;
    const bool corrupt = want != 0 && s.end == StagedEnd::kCorrupt;
    if (s.end != StagedEnd::kOpen && s.stagedPos == s.stagedEnd) s.DropStaged();
    if (corrupt) {
        *m_pdwFlags |= kFlagStreamError;
        RefreshFastRead();
        return -8;
    }
    return 0;
}

void DataResource::SetMode(EDataResourceBufferMode mode) {
    m_eMode = mode;
    Reset();
}

void DataResource::Reset() {
    m_dwReadPos = m_dwWritePos = 0;
    m_dwReadMark = m_dwWriteMark = 0;
    if (!m_pCompressed) return;
    DataResourceCompressedState& s = *m_pCompressed;
    *m_pdwFlags &= ~kFlagDecompressed;
    s.current = 0;
    s.next = 0;
    s.EndStream();
    s.zs.avail_in = 0;
    s.DropStaged();
    s.source = nullptr;
    s.sourceLeft = 0;
    s.RestartStaged();
    if (s.file || m_eMode == eDataResourceWrite)
        for (ChainBlock& b : s.blocks) b.used = 0;
    if (s.file) s.table.clear();
    s.StartStream(m_eMode);
    *m_pdwFlags &= ~kFlagStreamError;
    RefreshFastRead();
    if (m_eMode == eDataResourceWrite && !s.blocks.empty()) {
        s.zs.next_out = s.blocks[0].data;
        s.zs.avail_out = kBlock;
        s.next = 1;
    }
}

void DataResource::SetRsrcFile(RsrcMemoryCardFile* file) {
    if (m_pCompressed) m_pCompressed->file = file;
}

void DataResource::AddNewResource(unsigned short type, unsigned int size) {
    DataResourceCompressedState& s = *m_pCompressed;
    int index = s.FindEntry(type);
    if (index >= 0 && m_eMode == eDataResourceRead) {
        s.current = static_cast<unsigned int>(index);
        return;
    }
    if (index < 0) {
        ChainEntry e{};
        e.block = s.next > 0 ? s.next - 1 : 0;
        // A read resource follows the last one in the chain. Where inflate left off is no guide:
        // it walks on over blocks kept from an earlier load, and the chain would grow a block
        // every load of a stream that is kept.
        if (m_eMode == eDataResourceRead && !s.table.empty() && !s.blocks.empty()) {
            const ChainEntry& prev = s.table.back();
            const uint64_t end = static_cast<uint64_t>(prev.offset) + prev.size;
            e.offset = static_cast<uint32_t>(end % kBlock);
            e.block = static_cast<uint32_t>(prev.block + end / kBlock);
        }
        s.table.push_back(e);
        index = static_cast<int>(s.table.size() - 1);
    }
    ChainEntry& e = s.table[static_cast<size_t>(index)];
    s.current = static_cast<unsigned int>(index);
    e.type = type;
    e.zero = 0;
    e.size = size;
    if (m_eMode == eDataResourceWrite) {
        e.block = s.next > 0 ? s.next - 1 : 0;
        e.offset = s.next > 0 ? kBlock - s.zs.avail_out : 0;
    }
}

int DataResource::CreateResource(unsigned short type, unsigned short id) {
    if (!m_pCompressed || m_eMode != eDataResourceWrite) return -5;
    AddNewResource(type, 0);
    m_dwWritePos = 0;
    if (m_pCompressed->file) return m_pCompressed->file->CreateResource(type, id);
    return 0;
}

int DataResource::OpenResource(unsigned short type, unsigned short id, unsigned short section) {
    if (!m_pCompressed || m_eMode != eDataResourceRead) return -5;
    DataResourceCompressedState& s = *m_pCompressed;
    if (s.file) {
        const int r = s.file->OpenResource(type, id, section);
        if (r != 0) return r;
        AddNewResource(type, static_cast<unsigned int>(s.file->ResourceSizeRemaining()));
        return 0;
    }
    const int index = s.FindEntry(type);
    if (index < 0) return -4;  // nothing to read: not reported as success
    s.current = static_cast<unsigned int>(index);
    return 0;
}

int DataResource::LoadCompressedResourceFromRsrcFile() {
    DataResourceCompressedState& s = *m_pCompressed;
    if (s.blocks.empty()) AllocateNewLargeBuffer();
    if (s.current >= s.table.size()) return -4;
    ChainEntry& e = s.table[s.current];
    if (e.offset > kBlock || e.block >= kMaxChainBlocks) return -8;
    if (s.file) {
        unsigned int left = e.size;
        unsigned int block = e.block;
        unsigned int offset = e.offset;
        while (left != 0) {
            while (block >= s.blocks.size()) s.blocks.push_back({0, new unsigned char[kBlock]});
            if (block >= kMaxChainBlocks) return -8;
            unsigned int n = kBlock - offset;
            if (n > left) n = left;
            unsigned int got = n;
            const int r = n ? s.file->ReadData(s.blocks[block].data + offset, &got) : 0;
            if (r != 0) return r;
            if (s.blocks[block].used < offset + got) s.blocks[block].used = offset + got;
            left -= n;
            ++block;
            offset = 0;
        }
    }
    if (e.block >= s.blocks.size()) return -8;
    *m_pdwFlags &= ~kFlagDecompressed;
    *m_pdwFlags &= ~kFlagStreamError;
    RefreshFastRead();
    const ChainBlock& first = s.blocks[e.block];
    const unsigned int offset = e.offset < first.used ? e.offset : first.used;
    unsigned int avail = first.used - offset;
    if (avail > e.size) avail = e.size;
    s.source = first.data + offset;
    s.sourceLeft = avail;
    s.zs.avail_in = 0;
    s.next = e.block + 1;
    s.RestartStaged();
    return 0;
}

int DataResource::DumpCompressedResourceToRsrcFile() {
    DataResourceCompressedState& s = *m_pCompressed;
    if (!s.file) return -6;
    const ChainEntry& e = s.table[s.current];
    unsigned int left = e.size;
    unsigned int block = e.block;
    unsigned int offset = e.offset;
    int result = 0;
    while (left != 0 && block < s.blocks.size()) {
        unsigned int n = kBlock - offset;
        if (n > left) n = left;
        const int r = s.file->WriteData(s.blocks[block].data + offset, n);
        if (r != 0 && result == 0) result = r;
        left -= n;
        ++block;
        offset = 0;
    }
    return result;
}

bool DataResource::ReadsToItsEnd() {
    if (!m_pCompressed || m_eMode != eDataResourceRead) return false;
    unsigned char scratch[4096];
    for (;;) {
        unsigned int n = sizeof scratch;
        if (ReadData(scratch, &n) != 0) break;
    }
    return m_pCompressed->zlibEnded && !(*m_pdwFlags & kFlagStreamError);
}

int DataResource::LoadResource(unsigned short type) {
    int r = OpenResource(type, 0, 0);
    if (r != 0) return r;
    r = LoadCompressedResourceFromRsrcFile();
    const int c = CloseResource();
    return r != 0 ? r : c;
}

int DataResource::CloseResource() {
    if (!m_pCompressed) return -5;
    DataResourceCompressedState& s = *m_pCompressed;
    if (m_eMode == eDataResourceWrite) {
        if (s.table.empty()) return -7;
        if (s.blocks.empty() || s.next == 0) AllocateNewLargeBuffer();
        int result = CompressTempBuffer(true);
        s.table[s.current].size = static_cast<uint32_t>(s.zs.total_out);
        if (s.file) {
            const int r = DumpCompressedResourceToRsrcFile();
            if (result == 0) result = r;
        }
        deflateReset(&s.zs);
        m_dwReadPos = m_dwWritePos = 0;
        if (s.file) {
            const int r = s.file->CloseResource();
            if (result == 0) result = r;
        }
        return result;
    }
    // Reading: the inflate stream starts afresh but keeps the input set by the load; bytes it
    // decompressed ahead belong to the old stream.
    s.RestartStaged();
    const Bytef* in = s.zs.next_in;
    const uInt avail = s.zs.avail_in;
    inflateReset(&s.zs);
    s.zs.next_in = const_cast<Bytef*>(in);
    s.zs.avail_in = avail;
    m_dwReadPos = m_dwWritePos = 0;
    if (s.file) return s.file->CloseResource();
    return 0;
}

int DataResource::Close() {
    if (m_pCompressed && m_pCompressed->file) return m_pCompressed->file->Close();
    return 0;
}

int DataResource::SaveBuffersToDataResource(DataResource* out) {
    if (!m_pCompressed || !out) return -5;
    const DataResourceCompressedState& s = *m_pCompressed;
    int result = out->Write(static_cast<int>(s.table.size()));
    if (result == 0 && !s.table.empty()) {
        std::vector<unsigned char> raw(s.table.size() * kChainEntrySize);
        for (size_t i = 0; i < s.table.size(); ++i) {
            unsigned char* p = raw.data() + i * kChainEntrySize;
            const ChainEntry& e = s.table[i];
            p[0] = static_cast<unsigned char>(e.type);
            p[1] = static_cast<unsigned char>(e.type >> 8);
            p[2] = p[3] = 0;
            le::Put32(p + 4, e.size);
            le::Put32(p + 8, e.offset);
            le::Put32(p + 12, e.block);
        }
        result = out->WriteData(raw.data(), static_cast<unsigned int>(raw.size()));
    }
    if (result == 0) result = out->Write(static_cast<int>(s.blocks.size()));
    for (size_t i = 0; result == 0 && i < s.blocks.size(); ++i) {
        result = out->Write(static_cast<unsigned int>(s.blocks[i].used));
        if (result == 0) result = out->WriteData(s.blocks[i].data, s.blocks[i].used);
    }
    return result;
}

int DataResource::LoadBuffersFromDataResource(DataResource* in) {
    if (!m_pCompressed || !in) return -5;
    DataResourceCompressedState& s = *m_pCompressed;
    int count = 0;
    int r = in->Read(&count);
    if (r != 0) return r;
    if (count < 0 || static_cast<unsigned int>(count) > kMaxChainEntries) return -8;
    s.table.clear();
    for (int i = 0; i < count; ++i) {
        unsigned char raw[kChainEntrySize];
        unsigned int n = kChainEntrySize;
        r = in->ReadData(raw, &n);
        if (r != 0) return r;
        ChainEntry e{};
        e.type = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
        e.size = le::Get32(raw + 4);
        e.offset = le::Get32(raw + 8);
        e.block = le::Get32(raw + 12);
        if (e.offset > kBlock || e.block >= kMaxChainBlocks) return -8;
        s.table.push_back(e);
    }
    int blocks = 0;
    r = in->Read(&blocks);
    if (r != 0) return r;
    if (blocks < 0 || static_cast<unsigned int>(blocks) > kMaxChainBlocks) return -8;
    s.next = 0;
    s.source = nullptr;
    s.sourceLeft = 0;
    s.zs.avail_in = 0;
    s.RestartStaged();
    // Each block costs a whole block of the heap: its length is read before the block is made,
    // and only the last block may be empty (the writer fills blocks in order), so a short damaged
    // stream cannot ask for thousands of blocks and run the heap out.
    if (!in->CanHold(blocks, 4)) return -9;
    for (int i = 0; i < blocks; ++i) {
        unsigned int used = 0;
        r = in->Read(&used);
        if (r != 0) return r;
        if (used > kBlock || (used == 0 && i + 1 < blocks)) return -8;
        AllocateNewLargeBuffer();
        ChainBlock& b = s.blocks[s.next - 1];
        b.used = used;
        unsigned int n = used;
        r = in->ReadData(b.data, &n);
        if (r != 0) return r;
    }
    return 0;
}

bool DataResource::GetChainEntry(unsigned short type, unsigned int* size, unsigned int* offset,
                                 unsigned int* block) const {
    if (!m_pCompressed) return false;
    const int i = m_pCompressed->FindEntry(type);
    if (i < 0) return false;
    const ChainEntry& e = m_pCompressed->table[static_cast<size_t>(i)];
    if (size) *size = e.size;
    if (offset) *offset = e.offset;
    if (block) *block = e.block;
    return true;
}

unsigned int DataResource::GetBlockCount() const {
    return m_pCompressed ? static_cast<unsigned int>(m_pCompressed->blocks.size()) : 0;
}
