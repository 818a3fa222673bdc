#include "Include/MemCardFileIO_PSX2.h"

#include <cstdio>
#include <cstring>

#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "Include/RsrcFileWrite.h"

template class RsrcFileBase<MemoryCardFile>;

namespace {

// sceMcOpen modes by eFileType.
const int aTypeConversion[4] = {0, 0x0001, 0x0202, 0x0203};

// Issues nothing itself: waits for the command just issued and gives its result.
int Finish(int issued) {
    if (issued < 0) return issued;
    int result = 0;
    SyncMc(&result);
    return result;
}

}  // namespace

int SyncMc(int* result) {
    int r;
    while ((r = sceMcSync(1, nullptr, result)) == 0) sdk::KernelYield();
    return r;
}

int MemcardMkdir(int port, int slot, const char* name) {
    int type = 0, free = 0, format = 0;
    Finish(sceMcGetInfo(port, slot, &type, &free, &format));
    return Finish(sceMcMkdir(port, slot, name));
}

int MemcardGetInfo(int port, int slot, int* type, int* free, int* format) {
    return Finish(sceMcGetInfo(port, slot, type, free, format));
}

int MemcardRemove(const char*) { return 0; }

MemoryCardFile::MemoryCardFile() { m_pbBuffer = new unsigned char[kMemCardBufferSize]; }

MemoryCardFile::~MemoryCardFile() {
    Close();
    delete[] m_pbBuffer;
}

bool MemoryCardFile::Open(const char* name, eFileType mode) {
    if (m_iDescriptor >= 0) Close();
    m_iMode = static_cast<int>(mode);
    m_iBuffered = 0;
    m_iBufferPos = 0;
    m_iBase = 0;
    m_fFailed = 0;
    if (m_iPort != 0 && m_iPort != 1) m_iPort = 0;
    const int openMode = (m_iMode >= 0 && m_iMode < 4) ? aTypeConversion[m_iMode] : 0;
    m_iDescriptor = Finish(sceMcOpen(m_iPort, 0, name, openMode));
    if (m_iDescriptor < 0) {
        m_iDescriptor = -1;
        return false;
    }
    m_fEnd = 0;
    return true;
}

int MemoryCardFile::Read(void* buffer, int size, bool header) {
    if (m_fEnd || m_iDescriptor < 0 || size <= 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const int avail = m_iBuffered - m_iBufferPos;
    if (avail >= size) {
        std::memcpy(out, m_pbBuffer + m_iBufferPos, static_cast<size_t>(size));
        m_iBufferPos += size;
        return size;
    }
    int delivered = 0;
    if (avail > 0) {
        std::memcpy(out, m_pbBuffer + m_iBufferPos, static_cast<size_t>(avail));
        delivered = avail;
    }
    m_iBufferPos = m_iBuffered;
    while (delivered < size) {
        m_iBase += m_iBuffered;
        int got =
            Finish(sceMcRead(m_iDescriptor, m_pbBuffer, header ? kMemCardHeaderRead : kMemCardTransferMax));
        if (got < 0) {
            char line[64];
            std::snprintf(line, sizeof(line), "!! ERROR %d returned from sceMcRead!\n", got);
            OutputDebugString(line);
        }
        if (got < 1) {
            m_fEnd = 1;
            m_iBuffered = 0;
            m_iBufferPos = 0;
            break;
        }
        m_iBuffered = got;
        const int n = (size - delivered) < got ? (size - delivered) : got;
        std::memcpy(out + delivered, m_pbBuffer, static_cast<size_t>(n));
        m_iBufferPos = n;
        delivered += n;
    }
    return delivered;
}

int MemoryCardFile::Write(const void* data, int size) {
    if (m_iDescriptor < 0 || size <= 0) return 0;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    if (m_iBufferPos + size < kMemCardTransferMax) {
        std::memcpy(m_pbBuffer + m_iBufferPos, in, static_cast<size_t>(size));
        m_iBufferPos += size;
        return size;
    }
    const int fill = kMemCardTransferMax - m_iBufferPos;
    std::memcpy(m_pbBuffer + m_iBufferPos, in, static_cast<size_t>(fill));
    int r = Finish(sceMcWrite(m_iDescriptor, m_pbBuffer, kMemCardTransferMax));
    if (r < 0) {
        m_fFailed = 1;
        return r;
    }
    m_iBase += r;
    m_iBufferPos = 0;
    in += fill;
    int left = size - fill;
    while (left > kMemCardTransferMax - 1) {
        r = Finish(sceMcWrite(m_iDescriptor, in, kMemCardTransferMax));
        if (r < 0) {
            m_fFailed = 1;
            return r;
        }
        m_iBase += r;
        in += kMemCardTransferMax;
        left -= kMemCardTransferMax;
    }
    std::memcpy(m_pbBuffer, in, static_cast<size_t>(left));
    m_iBufferPos = left;
    return size;
}

bool MemoryCardFile::Flush() {
    if (m_iBufferPos > 0 && (m_iMode == 2 || m_iMode == 3)) {
        const int r = Finish(sceMcWrite(m_iDescriptor, m_pbBuffer, m_iBufferPos));
        if (r < 0) {
            m_fFailed = 1;
            return false;
        }
        m_iBase += r;
    } else if (m_iMode == 1) {
        m_iBase += m_iBufferPos;  // keep the logical position when the read buffer is dropped
    }
    m_iBuffered = 0;
    m_iBufferPos = 0;
    return true;
}

int MemoryCardFile::Seek(int offset, eFilePos origin) {
    if (m_fEnd || m_iDescriptor < 0) return -1;
    const int logical = m_iBase + m_iBufferPos;
    const int target = origin == FILEPOS_BEGIN ? offset : logical + offset;
    if (target == logical) return target;
    if (m_iMode == 1 && target >= m_iBase && target <= m_iBase + m_iBuffered) {
        m_iBufferPos = target - m_iBase;
        return target;
    }
    const bool writing = m_iMode == 2 || m_iMode == 3;
    if (writing) {
        // Bytes the card refused on the way are lost to the file: so is the seek.
        if (!Flush()) return -1;
    } else {
        m_iBuffered = 0;
        m_iBufferPos = 0;
    }
    const int r = Finish(sceMcSeek(m_iDescriptor, target, 0));
    if (r < 0) {
        if (writing) m_fFailed = 1;
        m_fEnd = 1;
        return -1;
    }
    m_iBase = r;
    m_iBuffered = 0;
    m_iBufferPos = 0;
    return target;
}

int MemoryCardFile::GetCurrentPosition() {
    if (m_iMode == 1) return m_iBase + m_iBufferPos;
    // Bytes the card refused are not part of the file: no position to report.
    if (!Flush()) return -1;
    if (m_iDescriptor < 0) return m_iBase + m_iBufferPos;
    const int at = Finish(sceMcSeek(m_iDescriptor, 0, 1));
    if (at < 0) m_fFailed = 1;
    return at;
}

// A file some write or seek of which failed holds what its writer did not mean: its close says so.
bool MemoryCardFile::Close() {
    bool ok = Flush() && !m_fFailed;
    if (m_iDescriptor >= 0 && Finish(sceMcClose(m_iDescriptor)) < 0) ok = false;
    m_fEnd = 1;
    m_iDescriptor = -1;
    m_fFailed = 0;
    return ok;
}

int MemoryCardFile::EatWhite() {
    char c = 0;
    while (Read(&c, 1) == 1) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return Seek(-1, FILEPOS_CURRENT);
    }
    return 0;
}

bool MemoryCardFile::ReadLine(char* buffer, int size) {
    int stored = 0;
    char c = 0;
    for (;;) {
        if (Read(&c, 1) != 1) break;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (stored >= size) break;  // the line fills the buffer: stop after `size` characters
        buffer[stored++] = c;
    }
    if (stored < size) buffer[stored] = 0;
    return stored > 0;
}
