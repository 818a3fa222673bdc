// RsrcFileBase: construction, opening, look-up and reading. Included by the translation units that
// instantiate a container over a file class.
#pragma once

#include <cstring>
#include <new>

#include "ConsoleSdk/ByteOrder.h"
#include "Include/FileIO_PSX2.h"
#include "Include/RsrcFile.h"
#include "Include/RsrcFileCompression.h"

template <class TFile>
RsrcFileBase<TFile>::RsrcFileBase(const char* name) {
    if (name) {
        std::strncpy(m_szFileName, name, sizeof(m_szFileName) - 1);
        m_szFileName[sizeof(m_szFileName) - 1] = 0;
    }
    m_pFile = new TFile();
}

template <class TFile>
RsrcFileBase<TFile>::~RsrcFileBase() {
    if (m_iState != eClosed) Close();
    delete m_pCompressor;
    delete[] m_pDirectory;
    delete m_pFile;
}

template <class TFile>
int RsrcFileBase<TFile>::ReadFromFile(void* buffer, unsigned int size, bool header) {
    if constexpr (requires(TFile & f) { f.Read(buffer, 0, true); })
        return m_pFile->Read(buffer, static_cast<int>(size), header);
    else
        return m_pFile->Read(buffer, static_cast<int>(size));
}

template <class TFile>
int RsrcFileBase<TFile>::Open() {
    if (m_iState != eClosed) return RSRC_ERR_BUSY;
    if (!m_pFile->Open(m_szFileName, FILETYPE_READ)) return RSRC_ERR_CANNOT_OPEN;

    auto fail = [this](int code) {
        delete[] m_pDirectory;
        m_pDirectory = nullptr;
        m_iEntryCount = 0;
        m_pFile->Close();
        return code;
    };

    unsigned char magic[4], version[2], offset[4], count[2];
    if (ReadFromFile(magic, 4, true) != 4 || ReadFromFile(version, 2, false) != 2 ||
        ReadFromFile(offset, 4, false) != 4 || ReadFromFile(count, 2, false) != 2)
        return fail(RSRC_ERR_IO);
    const uint16_t entries = le::Get16(count);
    if (entries == 0 || std::memcmp(magic, "VRSC", 4) != 0 || le::Get16(version) >= 0x0102)
        return fail(RSRC_ERR_BAD_HEADER);
    m_dwDirectoryOffset = le::Get32(offset);
    // The directory is the last thing in the file: it cannot start inside the header.
    if (m_dwDirectoryOffset < RsrcHeader_FILESIZE || m_dwDirectoryOffset > 0x7FFFFFFFu)
        return fail(RSRC_ERR_BAD_HEADER);

    if (m_pFile->Seek(static_cast<int>(m_dwDirectoryOffset), FILEPOS_BEGIN) < 0) return fail(RSRC_ERR_IO);
    const unsigned int bytes = entries * DirectoryEntry_FILESIZE;
    unsigned char* raw = new (std::nothrow) unsigned char[bytes];
    m_pDirectory = new (std::nothrow) DirectoryEntry[entries];
    if (!raw || !m_pDirectory) {
        delete[] raw;
        return fail(RSRC_ERR_NO_MEMORY);
    }
    if (ReadFromFile(raw, bytes, false) != static_cast<int>(bytes)) {
        delete[] raw;
        return fail(RSRC_ERR_IO);
    }
    for (unsigned int i = 0; i < entries; ++i) {
        const unsigned char* p = raw + i * DirectoryEntry_FILESIZE;
        DirectoryEntry& e = m_pDirectory[i];
        e.wType = le::Get16(p);
        e.wId = le::Get16(p + 2);
        e.wSection = le::Get16(p + 4);
        e.dwOffset = le::Get32(p + 6);
        e.dwSize = le::Get32(p + 10);
    }
    delete[] raw;
    // Every resource lies between the header and the directory; an entry that says otherwise
    // would send reads into the directory or past the end of the file.
    for (unsigned int i = 0; i < entries; ++i) {
        const DirectoryEntry& e = m_pDirectory[i];
        if (e.dwOffset < RsrcHeader_FILESIZE || e.dwOffset > m_dwDirectoryOffset ||
            e.dwSize > m_dwDirectoryOffset - e.dwOffset)
            return fail(RSRC_ERR_BAD_HEADER);
    }

    m_iEntryCount = entries;
    m_iCapacity = entries;
    m_iState = eReading;
    m_fSorted = 0;
    m_pCachedEntry = nullptr;
    m_iOpenResource = -1;
    m_dwBytesRemaining = 0;
    return RSRC_OK;
}

template <class TFile>
DirectoryEntry* RsrcFileBase<TFile>::GetEntry(unsigned short type, unsigned short id,
                                              unsigned short section) {
    if (!m_pDirectory) return nullptr;
    auto matches = [&](const DirectoryEntry& e) {
        return e.wType == type && (section == kRsrcAnySection || e.wSection == section);
    };
    if (!m_fSorted) {
        for (int i = 0; i < m_iEntryCount; ++i)
            if (m_pDirectory[i].wId == id && matches(m_pDirectory[i])) return &m_pDirectory[i];
        return nullptr;
    }
    DirectoryEntry* first = m_pCachedEntry;
    if (!first || first->wId != id) {
        int lo = 0, hi = m_iEntryCount - 1, found = -1;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const uint16_t midId = m_pDirectory[mid].wId;
            if (midId == id) {
                found = mid;
                break;
            }
            if (midId < id)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        if (found < 0) return nullptr;
        while (found > 0 && m_pDirectory[found - 1].wId == id) --found;
        first = &m_pDirectory[found];
        m_pCachedEntry = first;
    }
    for (DirectoryEntry* e = first; e < m_pDirectory + m_iEntryCount && e->wId == id; ++e)
        if (matches(*e)) return e;
    return nullptr;
}

template <class TFile>
int RsrcFileBase<TFile>::GetIndex(unsigned short type, unsigned short id, unsigned short section) {
    DirectoryEntry* e = GetEntry(type, id, section);
    return e ? static_cast<int>(e - m_pDirectory) : -1;
}

template <class TFile>
int RsrcFileBase<TFile>::SortDirectory() {
    if (m_iState == eClosed) return RSRC_ERR_WRONG_STATE;
    if (m_fSorted || m_iEntryCount == 0 || !m_pDirectory) return RSRC_ERR_CLOSE_FAILED;
    // Repeated passes by rising id keep equal ids in their directory order.
    DirectoryEntry* sorted = new (std::nothrow) DirectoryEntry[m_iCapacity];
    if (!sorted) return RSRC_ERR_NO_MEMORY;
    int copied = 0;
    uint32_t current = 0x10000;
    for (int i = 0; i < m_iEntryCount; ++i)
        if (m_pDirectory[i].wId < current) current = m_pDirectory[i].wId;
    while (copied < m_iEntryCount) {
        uint32_t next = 0x10000;
        for (int i = 0; i < m_iEntryCount; ++i) {
            const uint32_t id = m_pDirectory[i].wId;
            if (id == current)
                sorted[copied++] = m_pDirectory[i];
            else if (id > current && id < next)
                next = id;
        }
        current = next;
    }
    delete[] m_pDirectory;
    m_pDirectory = sorted;
    m_fSorted = 1;
    m_pCachedEntry = nullptr;
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::OpenResource(unsigned short type, unsigned short id, unsigned short section) {
    if (m_iState != eReading) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource != -1) return RSRC_ERR_BUSY;
    const int index = GetIndex(type, id, section);
    if (index < 0) return RSRC_ERR_NOT_FOUND;
    return OpenResourceByIndex(static_cast<unsigned int>(index));
}

template <class TFile>
int RsrcFileBase<TFile>::OpenResourceByIndex(unsigned int index) {
    if (m_iState != eReading) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource != -1) return RSRC_ERR_BUSY;
    if (index >= static_cast<unsigned int>(m_iEntryCount)) return RSRC_ERR_NOT_FOUND;
    const DirectoryEntry& e = m_pDirectory[index];
    if (m_pFile->Seek(static_cast<int>(e.dwOffset), FILEPOS_BEGIN) < 0) return RSRC_ERR_IO;
    m_iOpenResource = static_cast<int>(index);
    m_dwBytesRemaining = e.dwSize;
    if (m_pCompressor) m_pCompressor->ResetCompression();
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::ReadCompressed() {
    // Refills the empty plain buffer from the resource's compressed bytes.
    RsrcFileCompression& c = *m_pCompressor;
    c.BeginDecompressOutput();
    for (;;) {
        if (c.InputConsumed()) {
            if (m_dwBytesRemaining == 0 || c.StreamEnded()) break;
            const unsigned int n =
                m_dwBytesRemaining < c.CompressedCapacity() ? m_dwBytesRemaining : c.CompressedCapacity();
            const int got = ReadFromFile(c.CompressedBuffer(), n, false);
            if (got != static_cast<int>(n)) return RSRC_ERR_IO;
            m_dwBytesRemaining -= n;
            c.SetCompressionBufferSize(n);
        }
        const int r = c.Decompress();
        if (r < 0) return RSRC_ERR_BAD_HEADER;
        if (r & 2) break;
    }
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::ReadCompressedData(void* buffer, unsigned int* size) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const unsigned int wanted = *size;
    unsigned int delivered = 0;
    int result = RSRC_OK;
    while (delivered < wanted) {
        if (m_pCompressor->PlainEmpty()) {
            const int r = ReadCompressed();
            if (r != RSRC_OK) {
                result = r;
                break;
            }
            if (m_pCompressor->PlainEmpty()) {
                result = RSRC_ERR_SHORT_DATA;
                break;
            }
        }
        delivered += m_pCompressor->Read(out ? out + delivered : nullptr, wanted - delivered);
    }
    *size = delivered;
    return result;
}

template <class TFile>
int RsrcFileBase<TFile>::ReadData(void* buffer, unsigned int* size) {
    if (m_iState != eReading) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    if (m_pCompressor) return ReadCompressedData(buffer, size);
    const unsigned int asked = *size;
    const unsigned int n = asked <= m_dwBytesRemaining ? asked : m_dwBytesRemaining;
    int got = n ? ReadFromFile(buffer, n, false) : 0;
    if (got < 0) got = 0;
    *size = static_cast<unsigned int>(got);
    m_dwBytesRemaining -= static_cast<unsigned int>(got);
    if (static_cast<unsigned int>(got) != n) return RSRC_ERR_IO;
    if (asked > n) return RSRC_ERR_SHORT_DATA;
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::SkipData(unsigned int count) {
    if (m_iState != eReading) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    if (m_pCompressor) {
        unsigned char scratch[512];
        while (count != 0) {
            unsigned int n = count < sizeof(scratch) ? count : sizeof(scratch);
            const int r = ReadCompressedData(scratch, &n);
            if (r != RSRC_OK) return r;
            count -= n;
        }
        return RSRC_OK;
    }
    if (count > m_dwBytesRemaining) return RSRC_ERR_SHORT_DATA;
    if (count != 0 && m_pFile->Seek(static_cast<int>(count), FILEPOS_CURRENT) < 0) return RSRC_ERR_IO;
    m_dwBytesRemaining -= count;
    return RSRC_OK;
}

template <class TFile>
int RsrcFileBase<TFile>::ReadString(char* buffer, unsigned int size) {
    if (m_iState != eReading) return RSRC_ERR_WRONG_STATE;
    if (m_iOpenResource == -1) return RSRC_ERR_NO_RESOURCE;
    if (!m_pCompressor && m_dwBytesRemaining < 2) return RSRC_ERR_SHORT_DATA;
    unsigned char len[2];
    unsigned int n = 2;
    int r = ReadData(len, &n);
    if (r != RSRC_OK) return r;
    const unsigned int stored = le::Get16(len);
    // A zero-sized buffer has no room for the terminator: the field is skipped.
    if (!buffer || size == 0) return SkipData(stored);
    const unsigned int take = stored < size ? stored : size;
    unsigned int got = take;
    r = ReadData(buffer, &got);
    unsigned int zero = stored < size - 1 ? stored : size - 1;
    if (got < zero) zero = got;  // a short resource leaves nothing unset before the terminator
    buffer[zero] = 0;
    if (r != RSRC_OK) return r;
    if (stored > size) return SkipData(stored - size);
    return RSRC_OK;
}

template <class TFile>
const DirectoryEntry* RsrcFileBase<TFile>::EntryAt(int index) const {
    if (!m_pDirectory) return nullptr;
    if (index < 0) index = m_iOpenResource;
    if (index < 0 || index >= m_iEntryCount) return nullptr;
    return &m_pDirectory[index];
}

template <class TFile>
int RsrcFileBase<TFile>::ResourceType(int index) const {
    const DirectoryEntry* e = EntryAt(index);
    return e ? e->wType : -1;
}

template <class TFile>
int RsrcFileBase<TFile>::ResourceId(int index) const {
    const DirectoryEntry* e = EntryAt(index);
    return e ? e->wId : -1;
}

template <class TFile>
int RsrcFileBase<TFile>::ResourceSection(int index) const {
    const DirectoryEntry* e = EntryAt(index);
    return e ? e->wSection : -1;
}

template <class TFile>
int RsrcFileBase<TFile>::ResourceSize(int index) const {
    const DirectoryEntry* e = EntryAt(index);
    return e ? static_cast<int>(e->dwSize) : -1;
}

template <class TFile>
int RsrcFileBase<TFile>::ResourceSizeRemaining() const {
    if (m_iState != eReading || m_iOpenResource == -1) return -1;
    return static_cast<int>(m_dwBytesRemaining);
}

template <class TFile>
int RsrcFileBase<TFile>::ResourceBytesWritten() const {
    if (m_iState != eWriting || m_iOpenResource == -1) return -1;
    return static_cast<int>(m_dwBytesWritten);
}

template <class TFile>
const char* RsrcFileBase<TFile>::FileName() const {
    const char* slash = std::strrchr(m_szFileName, '\\');
    return slash ? slash + 1 : m_szFileName;
}
