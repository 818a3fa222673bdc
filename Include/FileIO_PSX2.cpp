#include "Include/FileIO_PSX2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/MemoryMap.h"
#include "Include/RpcThreadSafe.h"
#include "Include/ThreadSafe.h"

char g_tszCWD[256] = "./";

namespace {

constexpr int kFileServer = 0x1201;
constexpr unsigned int kOpen = 0, kClose = 1, kRead = 2, kSeek = 4;
constexpr int kSectorSize = 2048;
constexpr int kOpenMessageSize = 268;
constexpr int kNameField = 256;

void CopyBounded(char* destination, const char* source, unsigned int size) {
    if (!destination || size == 0) return;
    size_t n = std::min<size_t>(std::strlen(source), size - 1);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// Copies out of the read buffer. Large copies go in 64-byte blocks of plain vector moves: the C
// library's string-move path for large copies runs several times slower on this kind of
// processor when source and destination are differently aligned, which a byte-exact reader
// nearly always makes them.
void CopyBlock(uint8_t* destination, const uint8_t* source, size_t count) {
    if (count < 4096) {
        std::memcpy(destination, source, count);
        return;
    }
    size_t blocks = count / 64;
    for (size_t i = 0; i < blocks; ++i) __builtin_memcpy(destination + i * 64, source + i * 64, 64);
    std::memcpy(destination + blocks * 64, source + blocks * 64, count - blocks * 64);
}

}  // namespace

File::File()
    : m_fEof(1),
      m_iFileSize(0),
      m_iReadPos(0),
      m_iBufferFilePos(0),
      m_iBufferValid(0),
      m_pBuffer(nullptr),
      m_iHandle(-1),
      m_pRpc(BindRpc_ThreadSafe(kFileServer)) {
    if (m_pRpc) {
        m_pBuffer = static_cast<uint8_t*>(ThreadSafeMalloc(kMaxCacheSize + 68));
        std::memset(m_pBuffer, 0, kMaxCacheSize + 68);
    }
}

File::~File() {
    Close();
    if (m_pBuffer) ThreadSafeFree(m_pBuffer);
}

bool File::Open(const char* name, eFileType type) {
    if (!m_pRpc || !name) return false;
    uint8_t message[kOpenMessageSize] = {};
    le::Put32(message, type == FILETYPE_WRITE ? 1 : 0);
    le::Put32(message + 4, 0);  // no expected file version
    std::strncpy(reinterpret_cast<char*>(message + 8), name, kNameField - 1);
    uint8_t answer[8];
    le::Put32(answer, static_cast<uint32_t>(-1));
    le::Put32(answer + 4, 0);
    if (CallRpc_ThreadSafe(m_pRpc, kOpen, 0, message, sizeof message, answer, sizeof answer) < 0)
        return false;
    int handle = static_cast<int32_t>(le::Get32(answer));
    if (handle < 0) return false;
    m_iHandle = handle;
    m_fEof = 0;
    m_iFileSize = static_cast<int32_t>(le::Get32(answer + 4));
    return true;
}

bool File::Close() {
    if (m_iHandle != -1) {
        uint8_t message[4];
        le::Put32(message, static_cast<uint32_t>(m_iHandle));
        CallRpc_ThreadSafe(m_pRpc, kClose, 0, message, sizeof message, nullptr, 0);
    }
    m_iHandle = -1;
    m_fEof = 1;
    m_iReadPos = 0;
    m_iBufferFilePos = 0;
    m_iBufferValid = 0;
    return true;
}

int File::ReadRemote(uint8_t* destination, int count) {
    FlushDataCache();  // the I/O processor writes straight into main memory
    uint8_t message[12];
    le::Put32(message, static_cast<uint32_t>(m_iHandle));
    le::Put32(message + 4, sdk::PointerToConsoleAddress(destination));
    le::Put32(message + 8, static_cast<uint32_t>(count));
    uint8_t answer[4];
    le::Put32(answer, 0);
    int got;
    if (CallRpc_ThreadSafe(m_pRpc, kRead, 0, message, sizeof message, answer, sizeof answer) < 0) {
        std::printf("!! ERROR during RPC FileIO call!\n");
        got = -2;
    } else {
        got = static_cast<int32_t>(le::Get32(answer));
        if (got < 0) std::printf("!! ERROR %d returned from sceRead!\n", got);
    }
    std::fflush(stdout);
    return std::min(got, count);
}

bool File::FillBuffer() {
    const int count = ReadRemote(m_pBuffer, kMaxCacheSize);
    if (count <= 0) {
        m_iBufferValid = 0;
        return false;
    }
    m_iBufferValid = count;
    return true;
}

int File::Read(void* destination, int count) {
    if (m_fEof || m_iHandle == -1 || count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int unread = std::max(0, m_iBufferValid - m_iReadPos);
    if (unread >= count) {
        CopyBlock(out, m_pBuffer + m_iReadPos, count);
        m_iReadPos += count;
        return count;
    }
    int copied = 0;
    if (unread > 0) {
        CopyBlock(out, m_pBuffer + m_iReadPos, unread);
        copied = unread;
    }
    if (m_iReadPos > 0 && m_iBufferValid < kMaxCacheSize) {
        // The last fill already reached the end of the file.
        m_fEof = 1;
        m_iBufferValid = 0;
        m_iReadPos = 0;
        return 0;
    }
    int wanted = count - copied;
    while (wanted > 0) {
        m_iBufferFilePos += m_iBufferValid;
        m_iBufferValid = 0;
        m_iReadPos = 0;
        if (wanted >= kMaxCacheSize && sdk::IsConsoleAddress(out + copied) &&
            sdk::IsConsoleAddress(out + copied + wanted - 1)) {
            // A block or more for main memory: the I/O processor writes it there itself, without
            // the trip through the buffer.
            const int got = ReadRemote(out + copied, wanted);
            if (got <= 0) {
                m_fEof = 1;
                break;
            }
            m_iBufferFilePos += got;
            copied += got;
            wanted -= got;
            if (wanted > 0) m_fEof = 1;  // the file ended
            break;
        }
        if (!FillBuffer()) {
            m_fEof = 1;
            break;
        }
        int n = std::min(wanted, m_iBufferValid);
        CopyBlock(out + copied, m_pBuffer, n);
        m_iReadPos = n;
        copied += n;
        wanted -= n;
    }
    return copied;
}

int File::Seek(int offset, eFilePos origin) {
    if (m_fEof || m_iHandle == -1) return -1;
    long long target;
    switch (origin) {
        case FILEPOS_CURRENT:
            target = (long long)GetCurrentPosition() + offset;
            break;
        case FILEPOS_END:
            target = (long long)m_iFileSize - offset;
            break;
        default:
            target = offset;
            break;
    }
    if (target < 0 || target > 0x7FFFFFFF) return -1;  // before the start: nothing to move to
    if (target >= m_iBufferFilePos && target < (long long)m_iBufferFilePos + m_iBufferValid) {
        m_iReadPos = static_cast<int>(target - m_iBufferFilePos);
        return static_cast<int>(target);
    }
    int position = static_cast<int>(target);
    m_iBufferValid = 0;
    m_iReadPos = position % kSectorSize;
    uint8_t message[12];
    le::Put32(message, static_cast<uint32_t>(m_iHandle));
    le::Put32(message + 4, static_cast<uint32_t>(position - m_iReadPos));
    le::Put32(message + 8, 0);
    uint8_t answer[4];
    le::Put32(answer, static_cast<uint32_t>(-1));
    if (CallRpc_ThreadSafe(m_pRpc, kSeek, 0, message, sizeof message, answer, sizeof answer) < 0) {
        OutputDebugString("!! ERROR during RPC FileIO call!\n");
        m_fEof = 1;
        return -1;
    }
    int sector = static_cast<int32_t>(le::Get32(answer));
    if (sector < 0) return -1;
    m_iBufferFilePos = sector;
    FillBuffer();
    return GetCurrentPosition();
}

int File::EatWhite() {
    char c;
    do {
        if (Read(&c, 1) != 1) break;
    } while ((c == ' ' || c == '\n' || c == '\t' || c == '\r') && !m_fEof);
    return Seek(-1, FILEPOS_CURRENT);
}

bool File::ReadLine(char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    int stored = 0;
    char c;
    while (Read(&c, 1) == 1) {
        if (c == '\n') break;
        if (c == '\r') continue;
        // Characters past the buffer are dropped with the rest of the line.
        if (stored < size - 1) buffer[stored++] = c;
    }
    buffer[stored] = '\0';
    return stored > 0;
}

int File::Write(const void* data, int count) {
    if (m_iHandle == -1) return 0;
    std::printf("File::Write is not yet implemented!\n");
    if (count < 0) {
        std::printf("!! ERROR %d returned from sceWrite!\n", count);
        std::fflush(stdout);
        return count;
    }
    std::fflush(stdout);
    m_iReadPos += count;
    return count;
}

int GetCurrentDirectory_PS(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    CopyBounded(buffer, g_tszCWD, static_cast<unsigned int>(size));
    return static_cast<int>(std::strlen(buffer));
}

int SetCurrentDirectory_PS(const char* path) {
    if (!path) return static_cast<int>(std::strlen(g_tszCWD));
    CopyBounded(g_tszCWD, path, sizeof g_tszCWD);
    size_t n = std::strlen(g_tszCWD);
    if (n > 0 && g_tszCWD[n - 1] == '/') g_tszCWD[--n] = '\0';
    return static_cast<int>(n);
}

int GetTempPath_PS(char* buffer, unsigned int size) {
    CopyBounded(buffer, "./", size);
    return 2;
}

int GetFullPathName_PS(const char* path, char* result, unsigned int size) {
    char directory[sizeof g_tszCWD];
    CopyBounded(directory, g_tszCWD, sizeof directory);
    const char* rest = path ? path : "";
    while (std::strncmp(rest, "../", 3) == 0) {
        char* slash = std::strrchr(directory, '/');
        if (slash)
            *slash = '\0';
        else
            directory[0] = '\0';
        rest += 3;
    }
    if (*rest == '/') ++rest;
    char full[sizeof directory + 1 + 1024];
    std::snprintf(full, sizeof full, "%s%s%s", directory, directory[0] ? "/" : "", rest);
    CopyBounded(result, full, size);
    return result && size ? static_cast<int>(std::strlen(result)) : 0;
}

int FindDirectory_PS(const char* path) { return 0; }
int GetNetDrive_PS(const char* path) { return 0; }

namespace ps2 {

int remove(const char* path) { return 0; }
int mkdir(const char* path) { return 0; }

int vsnprintf(char* buffer, int size, const char* format, va_list args) {
    char temporary[1072];
    std::vsnprintf(temporary, sizeof temporary, format, args);
    if (buffer && size > 0) CopyBounded(buffer, temporary, static_cast<unsigned int>(size));
    return 0;
}

}  // namespace ps2

void OutputDebugString(const char* text) {
    static std::mutex* lock = new std::mutex;  // usable to the very end of the program
    if (!text) return;
    std::lock_guard<std::mutex> guard(*lock);
    std::fputs(text, stderr);
    std::fflush(stderr);
}
