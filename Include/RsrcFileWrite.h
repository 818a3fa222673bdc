// RsrcFileBase: creating and writing, closing, compression. Included by the translation units that
// instantiate a container over a file class.
#pragma once

#include "ConsoleSdk/ByteOrder.h"
#include "Include/RsrcFileRead.h"

template <class TFile>
int RsrcFileBase<TFile>::WriteToFile(const void* data, unsigned int size) {
    if (size == 0) return RSRC_OK;
    const int n = m_pFile->Write(data, static_cast<int>(size));
    return n == static_cast<int>(size) ? RSRC_OK : RSRC_ERR_IO;
}

template <class TFile>
int RsrcFileBase<TFile>::Create() {
    if (m_iState != eClosed) return RSRC_ERR_BUSY;
    m_pCachedEntry = nullptr;
    delete[] m_pDirectory;
    m_pDirectory = new (std::nothrow) DirectoryEntry[16];
    if (!m_pDirectory) return RSRC_ERR_NO_MEMORY;
    if (!m_pFile->Open(m_szFileName, FILETYPE_WRITE)) {
        delete[] m_pDirectory;
        m_pDirectory = nullptr;
        return RSRC_ERR_IO;
    }
    unsigned char header[RsrcHeader_FILESIZE];
    std::memcpy(header, "VRSC", 4);
    le::Put16(header + 4, kRsrcVersion);
    le::Put32(header + 6, 0);
    le::Put16(header + 10, 0);
    if (WriteToFile(header, sizeof(header)) != RSRC_OK) {
        delete[] m_pDirectory;
        m_pDirectory = nullptr;
        m_pFile->Close();
        return RSRC_ERR_IO;
    }
    m_iState = eWriting;
    m_fSorted = 0;
    m_iCapacity = 16;
    m_iOpenResource = -1;
    m_iCurrentSection = 0;
    m_iEntryCount = 0;
    m_dwBytesWritten = 0;
    m_dwDirectoryOffset = 0;
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::BeginSection(unsigned short section) {
    if (m_iState != eWriting) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource != -1) return RSRC_ERR_BUSY;
    m_iCurrentSection = section;
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::WriteAlign(int alignment) {
    static const unsigned char zeros[64] = {};
    const int pos = m_pFile->GetCurrentPosition();
    if (pos < 0) return RSRC_ERR_IO;
    unsigned int pad = static_cast<unsigned int>(-pos) & static_cast<unsigned int>(alignment - 1);
    while (pad != 0) {
        const unsigned int n = pad < sizeof(zeros) ? pad : static_cast<unsigned int>(sizeof(zeros));
        if (WriteToFile(zeros, n) != RSRC_OK) return RSRC_ERR_IO;
        pad -= n;
    }
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::CreateResource(unsigned short type, unsigned short id) {
    if (m_iState != eWriting) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource != -1) return RSRC_ERR_BUSY;
    if (m_iEntryCount >= m_iCapacity) {
        if (m_iCapacity + 16 > 0xFFFF) return RSRC_ERR_NO_MEMORY;  // the header counts in 16 bits
        DirectoryEntry* grown = new (std::nothrow) DirectoryEntry[m_iCapacity + 16];
        if (!grown) return RSRC_ERR_NO_MEMORY;
        std::memcpy(grown, m_pDirectory, sizeof(DirectoryEntry) * m_iEntryCount);
        delete[] m_pDirectory;
        m_pDirectory = grown;
        m_iCapacity += 16;
        m_pCachedEntry = nullptr;
    }
    const int r = WriteAlign(8);
    if (r != RSRC_OK) return r;
    DirectoryEntry& e = m_pDirectory[m_iEntryCount];
    e.wType = type;
    e.wId = id;
    e.wSection = static_cast<uint16_t>(m_iCurrentSection);
    e.dwOffset = static_cast<uint32_t>(m_pFile->GetCurrentPosition());
    e.dwSize = 0;
    m_dwBytesWritten = 0;
    m_iOpenResource = m_iEntryCount;
    m_fSorted = 0;
    if (m_pCompressor) m_pCompressor->ResetCompression();
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::WriteCompressed(bool finish) {
    RsrcFileCompression& c = *m_pCompressor;
    c.BeginCompressInput();
    for (;;) {
        const int r = c.Compress(finish);
        if (r < 0) return RSRC_ERR_BAD_HEADER;
        if (r == 2) {
            if (WriteToFile(c.CompressedBuffer(), c.CompressedFill()) != RSRC_OK) return RSRC_ERR_IO;
            c.ResetCompressedBuffer();
            continue;
        }
        if (r == 0) continue;
        if (r == 3) {
            if (WriteToFile(c.CompressedBuffer(), c.CompressedFill()) != RSRC_OK) return RSRC_ERR_IO;
            c.ResetCompression();
        }
        break;
    }
    c.ResetBuffer();
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::WriteData(const void* data, unsigned int size) {
    if (m_iState != eWriting) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    if (!m_pCompressor) {
        const int r = WriteToFile(data, size);
        if (r == RSRC_OK) m_dwBytesWritten += size;
        return r;
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned int left = size;
    while (left != 0) {
        if (m_pCompressor->PlainFull()) {
            const int r = WriteCompressed(false);
            if (r != RSRC_OK) return r;
        }
        const unsigned int n = m_pCompressor->Write(p, left);
        p += n;
        left -= n;
        m_dwBytesWritten += n;
    }
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::Write(unsigned char value, unsigned int count) {
    if (m_iState != eWriting) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    unsigned char block[256];
    std::memset(block, value, sizeof(block));
    while (count != 0) {
        const unsigned int n = count < sizeof(block) ? count : static_cast<unsigned int>(sizeof(block));
        const int r = WriteData(block, n);
        if (r != RSRC_OK) return r;
        count -= n;
    }
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::WriteString(const char* str) {
    if (m_iState != eWriting) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    size_t length = str ? std::strlen(str) : 0;
    // The stored length is 16 bits: a longer text is cut so that its field still fits.
    if (length > 0xFFF8) length = 0xFFF8;
    const unsigned int chars = static_cast<unsigned int>((length + 1) & ~static_cast<size_t>(1));
    const unsigned int used = (m_dwBytesWritten + 2 + chars) & 3;
    const unsigned int fill = used ? 4 - used : 0;
    unsigned char stored[2];
    le::Put16(stored, static_cast<uint16_t>(chars + fill));
    int r = WriteData(stored, 2);
    if (r != RSRC_OK) return r;
    if (chars != 0) {
        // When the length is odd the terminator is the last character written.
        if (chars <= length) {
            r = WriteData(str, chars);
        } else {
            r = WriteData(str, chars - 1);
            if (r == RSRC_OK) r = Write(0, 1);
        }
        if (r != RSRC_OK) return r;
    }
    return Write(0, fill);
}

template <class TFile>
int RsrcFileBase<TFile>::FinishWrittenResource() {
    if (m_pCompressor && !m_pCompressor->PlainEmpty()) {
        const int r = WriteCompressed(true);
        if (r != RSRC_OK) return r;
    }
    DirectoryEntry& e = m_pDirectory[m_iOpenResource];
    const int pos = m_pFile->GetCurrentPosition();
    if (pos < 0) return RSRC_ERR_IO;
    e.dwSize = static_cast<uint32_t>(pos) - e.dwOffset;
    m_dwBytesWritten = 0;
    ++m_iEntryCount;
    m_iOpenResource = -1;
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::CloseResource() {
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    if (m_iState == eWriting) return FinishWrittenResource();
    if (m_iState == eReading) {
        if (m_pCompressor) m_pCompressor->ResetCompression();
        m_iOpenResource = -1;
        m_dwBytesRemaining = 0;
        return RSRC_OK;
    }
    return RSRC_ERR_NOT_OPEN;
}

template <class TFile>
int RsrcFileBase<TFile>::Close() {
    int result = RSRC_OK;
    if (m_iOpenResource != -1) {
        const int r = CloseResource();
        if (r != RSRC_OK && m_iState == eWriting) {
            // A resource that cannot be finished is dropped; what was written before stays.
            m_iOpenResource = -1;
            result = r;
        }
        m_iOpenResource = -1;
    }
    if (m_iState == eWriting) {
        SortDirectory();
        int r = WriteAlign(8);
        const int pos = m_pFile->GetCurrentPosition();
        if (r == RSRC_OK && pos < 0) r = RSRC_ERR_IO;
        if (r == RSRC_OK) {
            m_dwDirectoryOffset = static_cast<uint32_t>(pos);
            const unsigned int bytes = static_cast<unsigned int>(m_iEntryCount) * DirectoryEntry_FILESIZE;
            unsigned char* raw = new (std::nothrow) unsigned char[bytes ? bytes : 1];
            if (!raw) {
                r = RSRC_ERR_NO_MEMORY;
            } else {
                for (int i = 0; i < m_iEntryCount; ++i) {
                    unsigned char* p = raw + i * DirectoryEntry_FILESIZE;
                    const DirectoryEntry& e = m_pDirectory[i];
                    le::Put16(p, e.wType);
                    le::Put16(p + 2, e.wId);
                    le::Put16(p + 4, e.wSection);
                    le::Put32(p + 6, e.dwOffset);
                    le::Put32(p + 10, e.dwSize);
                }
                r = WriteToFile(raw, bytes);
                delete[] raw;
            }
        }
        if (r == RSRC_OK) {
            unsigned char header[RsrcHeader_FILESIZE];
            std::memcpy(header, "VRSC", 4);
            le::Put16(header + 4, kRsrcVersion);
            le::Put32(header + 6, m_dwDirectoryOffset);
            le::Put16(header + 10, static_cast<uint16_t>(m_iEntryCount));
            if (m_pFile->Seek(0, FILEPOS_BEGIN) < 0)
                r = RSRC_ERR_IO;
            else
                r = WriteToFile(header, sizeof(header));
        }
        if (result == RSRC_OK) result = r;
    }
    delete m_pCompressor;
    m_pCompressor = nullptr;
    if (m_iState == eClosed) return RSRC_ERR_NOT_OPEN;
    delete[] m_pDirectory;
    m_pDirectory = nullptr;
    m_pCachedEntry = nullptr;
    m_iEntryCount = 0;
    m_iCapacity = 0;
    m_dwBytesRemaining = 0;
    m_dwBytesWritten = 0;
    m_iState = eClosed;
    if (!m_pFile->Close()) return RSRC_ERR_CLOSE_FAILED;
    return result;
}

template <class TFile>
int RsrcFileBase<TFile>::SetCompression(int level) {
    if (m_iState == eClosed) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource != -1) return RSRC_ERR_BUSY;
    if (m_pCompressor) {
        if (level == 0) {
            delete m_pCompressor;
            m_pCompressor = nullptr;
        }
        return RSRC_ERR_BUSY;
    }
    if (level == 0) return RSRC_OK;
    RsrcFileCompression* c = m_iState == eWriting
                                 ? new (std::nothrow) RsrcFileCompression(kRsrcCompressionBufferSize, level)
                                 : new (std::nothrow) RsrcFileCompression(kRsrcCompressionBufferSize);
    if (!c || !c->IsValid()) {
        delete c;
        return RSRC_ERR_NO_MEMORY;
    }
    m_pCompressor = c;
    return RSRC_OK;
}
