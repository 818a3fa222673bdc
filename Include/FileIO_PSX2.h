// Disc files read over the I/O processor's file server, the console's path helpers and the debug
// output line.
#pragma once

#include <cstdarg>
#include <cstdint>

struct RpcCall;

enum eFileType { FILETYPE_READ = 1, FILETYPE_WRITE = 2 };
enum eFilePos { FILEPOS_BEGIN = 0, FILEPOS_CURRENT = 1, FILEPOS_END = 2 };

constexpr int kMaxCacheSize = 32768;

// Sequential, buffered read access to one disc file; reads go in blocks of kMaxCacheSize.
// Each object belongs to one thread at a time.
class File {
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const char* name, eFileType type);
    bool Close();
    int Read(void* destination, int count);  // bytes delivered
    int Seek(int offset, eFilePos origin);   // new position, or -1
    int GetCurrentPosition() const { return m_iBufferFilePos + m_iReadPos; }
    int Eof() const { return m_fEof; }
    int EatWhite();                          // skips blanks; the result of the seek back
    bool ReadLine(char* buffer, int size);   // true when a character was stored
    int Write(const void* data, int count);  // not supported on the console

private:
    bool FillBuffer();
    // One read by the I/O processor into main memory: the bytes it gave, or a negative error.
    int ReadRemote(uint8_t* destination, int count);

    int m_fEof;  // 1 when not open, at end of file and after a failed call
    int m_iFileSize;
    int m_iReadPos;        // inside the buffer
    int m_iBufferFilePos;  // file position of the buffer's first byte
    int m_iBufferValid;    // valid bytes in the buffer
    uint8_t* m_pBuffer;    // kMaxCacheSize + 68 bytes
    int m_iHandle;         // on the I/O processor; -1 when not open
    RpcCall* m_pRpc;       // server 0x1201; null when the binding failed
};

extern char g_tszCWD[256];

int GetCurrentDirectory_PS(char* buffer, int size);
int SetCurrentDirectory_PS(const char* path);
int GetTempPath_PS(char* buffer, unsigned int size);
int GetFullPathName_PS(const char* path, char* result, unsigned int size);
int FindDirectory_PS(const char* path);
int GetNetDrive_PS(const char* path);

// The console's file-system calls, kept apart from the C library's of the same names.
namespace ps2 {
int remove(const char* path);
int mkdir(const char* path);
int vsnprintf(char* buffer, int size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
}  // namespace ps2

// One line of text to the debug output; lines of different threads never mix.
void OutputDebugString(const char* text);
