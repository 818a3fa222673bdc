// RsrcFile: the resource container. A flat file of resources, each a byte string addressed by
// (type, id, section), with a directory at the end:
//   header (12 bytes): "VRSC", u16 version 0x0101, u32 directory offset, u16 entry count;
//   resources, each starting at a multiple of 8 (zero fill before it);
//   directory at the next multiple of 8: 14-byte entries {u16 type, id, section; u32 offset, size},
//   sorted by id, equal ids in creation order.
// A container is opened for reading or created for writing, never both; at most one resource is
// open at a time. The same code runs over the disc File (RsrcFile) and over a memory-card file
// (RsrcMemoryCardFile); the file is the template parameter.
#pragma once

#include <cstdint>

class RsrcFileCompression;

enum ERsrcResult {
    RSRC_OK = 0,
    RSRC_ERR_BUSY = -1,
    RSRC_ERR_IO = -2,
    RSRC_ERR_CANNOT_OPEN = -3,
    RSRC_ERR_NOT_FOUND = -4,
    RSRC_ERR_WRONG_STATE = -5,
    RSRC_ERR_NOT_OPEN = -6,
    RSRC_ERR_NO_RESOURCE = -7,
    RSRC_ERR_BAD_HEADER = -8,
    RSRC_ERR_SHORT_DATA = -9,
    RSRC_ERR_CLOSE_FAILED = -10,
    RSRC_ERR_NO_MEMORY = -11,
};

constexpr unsigned int RsrcHeader_FILESIZE = 12;
constexpr unsigned int DirectoryEntry_FILESIZE = 14;
constexpr uint16_t kRsrcVersion = 0x0101;
constexpr uint16_t kRsrcAnySection = 0xFFFF;
constexpr unsigned int kRsrcCompressionBufferSize = 8192;

// One directory entry in memory (its file form is packed field by field, 14 bytes).
struct DirectoryEntry {
    uint16_t wType;
    uint16_t wId;
    uint16_t wSection;
    uint32_t dwOffset;
    uint32_t dwSize;
};

template <class TFile>
class RsrcFileBase {
public:
    enum EState { eClosed = 0, eReading = 1, eWriting = 2 };

    explicit RsrcFileBase(const char* name);
    ~RsrcFileBase();
    RsrcFileBase(const RsrcFileBase&) = delete;
    RsrcFileBase& operator=(const RsrcFileBase&) = delete;

    int Open();
    int Create();
    int Close();

    int OpenResource(unsigned short type, unsigned short id, unsigned short section);
    int OpenResourceByIndex(unsigned int index);
    int CreateResource(unsigned short type, unsigned short id);
    int BeginSection(unsigned short section);
    int CloseResource();

    int ReadData(void* buffer, unsigned int* size);
    int ReadString(char* buffer, unsigned int size);
    int SkipData(unsigned int count);

    int WriteData(const void* data, unsigned int size);
    int Write(unsigned char value, unsigned int count);
    int WriteString(const char* str);
    int WriteAlign(int alignment);

    int SetCompression(int level);

    int SortDirectory();
    int GetIndex(unsigned short type, unsigned short id, unsigned short section);
    DirectoryEntry* GetEntry(unsigned short type, unsigned short id, unsigned short section);

    int ResourceType(int index) const;
    int ResourceId(int index) const;
    int ResourceSection(int index) const;
    int ResourceSize(int index) const;
    int ResourceSizeRemaining() const;
    int ResourceBytesWritten() const;
    int NumResources() const { return m_pDirectory ? m_iEntryCount : 0; }

    const char* FileName() const;
    int GetState() const { return m_iState; }
    bool IsSorted() const { return m_fSorted != 0; }
    TFile* GetFile() const { return m_pFile; }

protected:
    int ReadFromFile(void* buffer, unsigned int size, bool header);
    int WriteToFile(const void* data, unsigned int size);
    int FinishWrittenResource();
    int WriteCompressed(bool finish);
    int ReadCompressed();
    int ReadCompressedData(void* buffer, unsigned int* size);
    const DirectoryEntry* EntryAt(int index) const;

    int m_iState = eClosed;
    int m_fSorted = 0;
    int m_iCurrentSection = 0;
    int m_iOpenResource = -1;
    int m_iEntryCount = 0;
    int m_iCapacity = 0;
    uint32_t m_dwBytesRemaining = 0;
    uint32_t m_dwBytesWritten = 0;
    DirectoryEntry* m_pCachedEntry = nullptr;
    RsrcFileCompression* m_pCompressor = nullptr;
    TFile* m_pFile = nullptr;
    uint32_t m_dwDirectoryOffset = 0;
    DirectoryEntry* m_pDirectory = nullptr;
    char m_szFileName[256] = {};
};

class File;

// The container over a disc file.
class RsrcFile : public RsrcFileBase<File> {
public:
    explicit RsrcFile(const char* name) : RsrcFileBase<File>(name) {}
    void SetPort(int) {}  // only the memory-card container has a port
};
