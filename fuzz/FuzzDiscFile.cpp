// The disc File over the fuzzer's bytes, for units that read a File: the same positions and end
// behaviour as the real one, without the I/O processor behind it.
#include <cstring>

#include "FuzzFile.h"
#include "Include/FileIO_PSX2.h"

File::File()
    : m_fEof(1),
      m_iFileSize(0),
      m_iReadPos(0),
      m_iBufferFilePos(0),
      m_iBufferValid(0),
      m_pBuffer(nullptr),
      m_iHandle(-1),
      m_pRpc(nullptr) {}

File::~File() { Close(); }

bool File::Open(const char*, eFileType type) {
    if (type != FILETYPE_READ) return false;
    m_iHandle = 1;
    m_iFileSize = static_cast<int>(FuzzInput::Size());
    m_iReadPos = 0;
    m_iBufferFilePos = 0;
    m_fEof = 0;
    return true;
}

bool File::Close() {
    m_iHandle = -1;
    m_fEof = 1;
    return true;
}

bool File::FillBuffer() { return true; }

int File::Read(void* destination, int count) {
    if (m_iHandle == -1 || count <= 0) return 0;
    const int at = m_iBufferFilePos + m_iReadPos;
    int n = m_iFileSize - at;
    if (n <= 0) {
        m_fEof = 1;
        return 0;
    }
    if (n > count) n = count;
    std::memcpy(destination, FuzzInput::Data() + at, static_cast<size_t>(n));
    m_iReadPos += n;
    return n;
}

int File::Seek(int offset, eFilePos origin) {
    if (m_iHandle == -1) return -1;
    const long base = origin == FILEPOS_BEGIN     ? 0
                      : origin == FILEPOS_CURRENT ? GetCurrentPosition()
                                                  : m_iFileSize;
    const long target = base + offset;
    if (target < 0 || target > m_iFileSize) return -1;
    m_iBufferFilePos = static_cast<int>(target);
    m_iReadPos = 0;
    m_fEof = 0;
    return static_cast<int>(target);
}

int File::EatWhite() {
    char c;
    do {
        if (Read(&c, 1) != 1) break;
    } while ((c == ' ' || c == '\n' || c == '\t' || c == '\r') && !m_fEof);
    return Seek(-1, FILEPOS_CURRENT);
}

bool File::ReadLine(char*, int) { return false; }
int File::Write(const void*, int) { return 0; }
