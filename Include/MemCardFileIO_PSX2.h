// Files on the memory card, buffered like the disc File so that the resource container can run
// over them, and the resource container on the card (RsrcMemoryCardFile). Every card command is
// waited for: sceMcSync is polled until it reports completion.
#pragma once

#include "Include/FileIO_PSX2.h"
#include "Include/RsrcFile.h"

constexpr int kMemCardBufferSize = 0x10004;  // 65,540 bytes
constexpr int kMemCardTransferMax = 65536;   // one card transfer
constexpr int kMemCardHeaderRead = 4096;     // the first read of a container

// Polls sceMcSync until the waiting command has finished; its result goes to *result.
// Returns the last sceMcSync value.
int SyncMc(int* result);

int MemcardMkdir(int port, int slot, const char* name);
int MemcardGetInfo(int port, int slot, int* type, int* free, int* format);
int MemcardRemove(const char* name);

class MemoryCardFile {
public:
    MemoryCardFile();
    ~MemoryCardFile();
    MemoryCardFile(const MemoryCardFile&) = delete;
    MemoryCardFile& operator=(const MemoryCardFile&) = delete;

    void SetPort(int port) { m_iPort = port; }
    int GetPort() const { return m_iPort; }

    bool Open(const char* name, eFileType mode);
    int Read(void* buffer, int size, bool header = false);
    int Write(const void* data, int size);
    int Seek(int offset, eFilePos origin);
    int GetCurrentPosition();
    bool Flush();
    bool Close();
    int Eof() const { return m_fEnd; }
    int EatWhite();
    bool ReadLine(char* buffer, int size);
    int GetDescriptor() const { return m_iDescriptor; }

private:
    int m_iPort = -1;
    int m_iBuffered = 0;
    unsigned char* m_pbBuffer = nullptr;
    int m_iMode = 0;
    int m_fEnd = 1;
    int m_iBufferPos = 0;
    int m_iBase = 0;
    int m_iDescriptor = -1;
    int m_fFailed = 0;  // a write or a seek of this writer failed
};

// The resource container over a memory-card file: same format, operations and codes as RsrcFile.
class RsrcMemoryCardFile : public RsrcFileBase<MemoryCardFile> {
public:
    explicit RsrcMemoryCardFile(const char* name) : RsrcFileBase<MemoryCardFile>(name) {}
    void SetPort(int port) { m_pFile->SetPort(port); }
};
