// DataResource: the typed byte stream every loader, object and system reads and writes through.
//
// Plain form: one memory buffer with independent read and write positions. Compressed form: a
// chain of zlib-compressed resources (one zlib stream per resource type) collected in 8,192-byte
// blocks, optionally bound to a memory-card container; typed values pass through one shared
// 8,192-byte buffer (a reading stream inflates ahead into its own staging area and refills the
// shared buffer from there). Encodings are the same in both forms, little-endian, never aligned:
//   int/unsigned 4, short/unsigned short 2, float 4, double 8, bool 4 (int 1 or 0),
//   DataUnitID 4, string = u16 length + characters (no terminator), raw data unchanged.
#pragma once

#include <cstdint>
#include <cstring>

#include "ConsoleSdk/ByteOrder.h"
#include "Shared/DataTypes.h"

class RsrcFile;
class RsrcMemoryCardFile;

enum EDataResourceBufferMode {
    eDataResourceRead = 0,
    eDataResourceWrite = 1,
};

// The code an error stream carries (a container code or the loader's).
enum ERROR_CODE : int {};

// Block chain, resource table and zlib stream of a compressed stream (DataResource.cpp).
struct DataResourceCompressedState;

class DataResource final {
public:
    static constexpr unsigned int kTempBufferSize = 8192;
    static constexpr unsigned int kChainEntrySize = 16;  // one resource-table entry, written form

    // Status flags.
    static constexpr uint32_t kFlagLocked = 1u << 0;
    static constexpr uint32_t kFlagNotOwned = 1u << 1;
    static constexpr uint32_t kFlagOffered = 1u << 2;
    static constexpr uint32_t kFlagError = 1u << 3;
    static constexpr uint32_t kFlagCompressed = 1u << 4;
    static constexpr uint32_t kFlagDecompressed = 1u << 5;
    static constexpr uint32_t kFlagTaken = 1u << 7;  // the reader took the offered buffer

    // A plain stream over a new buffer of `size` bytes (64-byte aligned and offered when `offer`).
    DataResource(EDataResourceBufferMode mode, int type, unsigned int size, bool offer);
    // A plain stream holding resource (type, id, any section) of an open container.
    DataResource(EDataResourceBufferMode mode, RsrcFile* file, int type, unsigned int id, bool offer);
    // A plain stream over bytes the caller owns.
    DataResource(EDataResourceBufferMode mode, int type, unsigned char* buffer, unsigned int size,
                 bool offer);
    // An error stream carrying `code`.
    explicit DataResource(ERROR_CODE code);
    // A compressed stream.
    explicit DataResource(EDataResourceBufferMode mode);
    ~DataResource();

    DataResource(const DataResource&) = delete;
    DataResource& operator=(const DataResource&) = delete;

    // Virtual operations, in slot order. All return 0 or -9 (past the end), except the pointer
    // form of ReadData.
    virtual int SkipData(unsigned int count);
    virtual int ReadData(void* buffer, unsigned int* size);
    virtual unsigned char* ReadData(unsigned int* size);  // plain streams only
    // Typed reads are inline: most values lie wholly in the buffer and cost no call; the rest go
    // through ReadSlow.
    virtual int Read(int* value) {
        if (!InBuffer(4)) return ReadSlow(value);
        *value = static_cast<int>(le::Get32(m_pbBuffer + m_dwReadPos));
        m_dwReadPos += 4;
        return 0;
    }
    virtual int Read(short* value) {
        if (!InBuffer(2)) return ReadSlow(value);
        *value = static_cast<short>(le::Get16(m_pbBuffer + m_dwReadPos));
        m_dwReadPos += 2;
        return 0;
    }
    virtual int Read(float* value) {
        if (!InBuffer(4)) return ReadSlow(value);
        const uint32_t bits = le::Get32(m_pbBuffer + m_dwReadPos);
        std::memcpy(value, &bits, 4);
        m_dwReadPos += 4;
        return 0;
    }
    virtual int Read(double* value) {
        if (!InBuffer(8)) return ReadSlow(value);
        const uint64_t bits = le::Get64(m_pbBuffer + m_dwReadPos);
        std::memcpy(value, &bits, 8);
        m_dwReadPos += 8;
        return 0;
    }
    virtual int Read(char* buffer, unsigned int size);  // a string; null buffer skips it
    virtual int Read(bool* value) {
        if (!InBuffer(4)) return ReadSlow(value);
        *value = le::Get32(m_pbBuffer + m_dwReadPos) != 0;
        m_dwReadPos += 4;
        return 0;
    }
    virtual int Read(unsigned int* value) { return Read(reinterpret_cast<int*>(value)); }
    virtual int Read(unsigned short* value) { return Read(reinterpret_cast<short*>(value)); }
    virtual int Read(DataUnitID* value) {
        if (!InBuffer(4)) return ReadSlow(value);
        *value = DataUnitID(le::Get32(m_pbBuffer + m_dwReadPos));
        m_dwReadPos += 4;
        return 0;
    }
    virtual int WriteData(const void* data, unsigned int size);
    virtual int Write(int value);
    virtual int Write(short value);
    virtual int Write(float value);
    virtual int Write(double value);
    virtual int Write(const char* str);
    virtual int WriteString(const char* str);
    virtual int Write(bool value);
    virtual int Write(unsigned int value);
    virtual int Write(unsigned short value);
    virtual int Write(DataUnitID value);

    bool IsValid() const;
    int GetErrorCode() const;
    int GetType() const { return m_iType; }
    unsigned int Size() const { return m_dwSize; }
    bool IsAllocated() const;
    // The buffer when it is offered (the caller then owns it and frees it with FreeAllocation),
    // else null.
    unsigned char* GetAllocationAddress() const;
    // Whether a reader took the offered buffer through GetAllocationAddress.
    bool IsAllocationTaken() const;
    static void FreeAllocation(void* buffer);

    // The most bytes reads can still deliver: exact for a plain stream; for a compressed one what
    // zlib's largest ratio (1032 to 1) can make of the current resource's compressed bytes. Counts
    // read back are checked against it before anything is made for them. A compressed stream's
    // buffer holds one block of the resource, so what is left in it says nothing of the record:
    // a count checked against it failed whenever its entries ran on into the next block.
    unsigned int BytesRemaining() const {
        if (!m_pCompressed) return m_dwSize - m_dwReadPos;
        const uint64_t most = MaxBytesRemaining();
        return most > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(most);
    }
    uint64_t MaxBytesRemaining() const;
    // Whether `count` items of at least `each` bytes can still follow.
    bool CanHold(int64_t count, unsigned int each) const {
        return count >= 0 && static_cast<uint64_t>(count) * (each ? each : 1) <= MaxBytesRemaining();
    }
    bool IsStartOfData() const { return m_dwReadPos == 0; }
    unsigned int ResetBytesRead();
    unsigned int ResetBytesWritten();
    unsigned int BytesRead() const;
    unsigned int BytesWritten() const;
    unsigned char* Lock();
    void Unlock();

    void SetDestinationAddress(void* address) { m_pDestination = address; }
    void* GetDestinationAddress() const { return m_pDestination; }
    void SetSourceOffset(unsigned int offset) { m_dwSourceOffset = offset; }
    unsigned int GetSourceOffset() const { return m_dwSourceOffset; }

    // ---- Compressed streams ----
    void SetMode(EDataResourceBufferMode mode);
    void Reset();
    void SetRsrcFile(RsrcMemoryCardFile* file);
    int CreateResource(unsigned short type, unsigned short id);
    int OpenResource(unsigned short type, unsigned short id, unsigned short section);
    int LoadResource(unsigned short type);
    // Reads the rest of the resource just loaded: true when its compressed data ends where and as
    // its writer ended it (whole, its checksum right).
    bool ReadsToItsEnd();
    int CloseResource();
    int Close();
    int SaveBuffersToDataResource(DataResource* out);
    int LoadBuffersFromDataResource(DataResource* in);
    static void FreeTempBuffer();

    EDataResourceBufferMode GetMode() const { return m_eMode; }
    bool IsCompressed() const { return (*m_pdwFlags & kFlagCompressed) != 0; }
    // Test view of the compressed stream's table: the entry of `type`, false when absent.
    bool GetChainEntry(unsigned short type, unsigned int* size, unsigned int* offset,
                       unsigned int* block) const;
    unsigned int GetBlockCount() const;
    static unsigned char* GetTempBuffer() { return m_spbLargeTempBuffer; }

private:
    static constexpr uint32_t kFlagStreamError = 1u << 6;  // the current resource's zlib data is corrupt

    void Clear();
    bool ReadyRead(unsigned int n);
    // True when n bytes lie wholly in the buffer as it stands, so a read needs no refill: the
    // test ReadyRead starts with, and nothing changes when it fails.
    // One compare: m_qwFastRead holds the bytes readable from the buffer's start (the size of a plain
    // stream; a whole temporary buffer of decompressed bytes, or none, for a compressed one) above
    // the temporary buffer's epoch when it was worked out. Freeing the temporary buffer moves the
    // epoch on, so every stream's figure turns negative and its next read works it out afresh.
    bool InBuffer(unsigned int n) const {
        return static_cast<int64_t>(m_qwFastRead - m_sqwTempEpoch) >=
               static_cast<int64_t>(m_dwReadPos) + static_cast<int64_t>(n);
    }
    void RefreshFastRead();
    // Everything else: refills, straddled buffer edges and errors.
    template <typename T>
    int ReadSlow(T* value);
    bool ReadyWrite(unsigned int n);
    void AddNewResource(unsigned short type, unsigned int size);
    void AllocateNewLargeBuffer();
    static void AllocateTempBuffer();
    int CompressTempBuffer(bool finish);
    int DecompressToTempBuffer(unsigned int keep);
    void CheckForWritePastEndOfBuffer(unsigned int n);
    void CheckForReadPastEndOfBuffer(unsigned int n);
    int LoadCompressedResourceFromRsrcFile();
    int DumpCompressedResourceToRsrcFile();

    uint32_t* m_pdwFlags = nullptr;
    int m_iType = 0;
    EDataResourceBufferMode m_eMode = eDataResourceRead;
    unsigned char* m_pbBuffer = nullptr;
    uint32_t m_dwReadPos = 0;
    uint32_t m_dwWritePos = 0;
    uint32_t m_dwSize = 0;
    uint32_t m_dwSourceOffset = 0;
    uint32_t m_dwReadMark = 0;
    uint32_t m_dwWriteMark = 0;
    void* m_pDestination = nullptr;
    DataResourceCompressedState* m_pCompressed = nullptr;
    uint64_t m_qwFastRead = 0;

    static unsigned char* m_spbLargeTempBuffer;
    static uint64_t m_sqwTempEpoch;  // in units of 2^32
};
