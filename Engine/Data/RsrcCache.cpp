#include "Engine/Data/RsrcCache.h"

#include <cstring>
#include <new>

#include "ConsoleSdk/ByteOrder.h"
#include "Include/RsrcFile.h"
#include "Shared/TextScramble.h"

RsrcCache* g_pRsrcCache = nullptr;

namespace {

// Entry flag of a cached dialog: its data is the in-memory block, counted at the block's size.
constexpr uint32_t kDialogBlock = 1u << 3;
constexpr unsigned int kMinimumAllocation = 512;

unsigned int DialogBlockSize(unsigned int controls) {
    return static_cast<unsigned int>(sizeof(DialogTemplate) + controls * sizeof(GUIControlTemplate));
}

}  // namespace

RsrcCache::RsrcCache()
    : m_szFileName{}, m_dwCachedBytes(0), m_dwMemoryLimit(0), m_dwUseCounter(0), m_pFile(nullptr) {}

RsrcCache::~RsrcCache() {
    if (m_pFile) {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
    FlushAll();
    m_Entries.Clear();
}

bool RsrcCache::Active() { return m_szFileName[0] != 0; }

int RsrcCache::SetFile(const char* name) {
    if (m_pFile) return -1;
    std::strncpy(m_szFileName, name ? name : "", sizeof(m_szFileName) - 1);
    m_szFileName[sizeof(m_szFileName) - 1] = 0;
    FlushAll();
    m_Entries.Clear();
    RsrcFile* file = new RsrcFile(m_szFileName);
    const int r = file->Open();
    if (r != RSRC_OK) {
        delete file;
        return r;
    }
    m_pFile = file;
    m_pFile->SortDirectory();
    for (int i = 0; i < m_pFile->NumResources(); ++i) {
        RsrcInfo info{};
        info.wId = static_cast<uint16_t>(m_pFile->ResourceId(i));
        info.wType = static_cast<uint16_t>(m_pFile->ResourceType(i));
        info.wSection = static_cast<uint16_t>(m_pFile->ResourceSection(i));
        info.dwSize = static_cast<uint32_t>(m_pFile->ResourceSize(i));
        m_Entries.Add(info);
    }
    return 0;
}

bool RsrcCache::Disable() {
    if (m_pFile) {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
    FlushAll();
    m_Entries.Clear();
    m_szFileName[0] = 0;
    return true;
}

int RsrcCache::GetResourceIndex(unsigned short id, unsigned short type, unsigned short section) {
    if (!m_pFile) return -1;
    return m_pFile->GetIndex(type, id, section);
}

const RsrcInfo* RsrcCache::GetInfo(int index) const {
    return ValidIndex(index) ? &m_Entries[index] : nullptr;
}

int RsrcCache::GetResourceSize(int index) const {
    return ValidIndex(index) ? static_cast<int>(m_Entries[index].dwSize) : -1;
}

bool RsrcCache::IsLocked(int index) const {
    return ValidIndex(index) && (m_Entries[index].dwFlags & RsrcInfo::kLocked) != 0;
}

unsigned int RsrcCache::CountedSize(const RsrcInfo& info) const {
    if (info.dwFlags & kDialogBlock) {
        const DialogTemplate* d = reinterpret_cast<const DialogTemplate*>(info.pbData);
        return DialogBlockSize(d->wControlCount);
    }
    return info.dwSize;
}

unsigned int RsrcCache::GetMemoryUsage() const {
    unsigned int bytes =
        sizeof(*this) + static_cast<unsigned int>(m_Entries.Capacity()) * sizeof(RsrcInfo) + m_dwCachedBytes;
    if (m_pFile) bytes += sizeof(RsrcFile);
    return bytes;
}

bool RsrcCache::CanAllocateCacheSpace(unsigned int bytes) {
    if (m_dwMemoryLimit == 0) return true;
    if (bytes > m_dwMemoryLimit) return false;
    while (static_cast<uint64_t>(m_dwCachedBytes) + bytes > m_dwMemoryLimit) {
        int oldest = -1;
        for (int i = 0; i < m_Entries.Count(); ++i) {
            const RsrcInfo& e = m_Entries[i];
            if ((e.dwFlags & RsrcInfo::kCached) && !(e.dwFlags & (RsrcInfo::kPinned | RsrcInfo::kLocked)) &&
                (oldest < 0 || e.dwUseStamp < m_Entries[oldest].dwUseStamp))
                oldest = i;
        }
        if (oldest < 0) return false;
        Flush(oldest);
    }
    return true;
}

static void ApplyPinMode(RsrcInfo& e, int mode) {
    if (mode == 0) e.dwFlags |= RsrcInfo::kPinned;
    if (mode == 1) e.dwFlags &= ~RsrcInfo::kPinned;
}

int RsrcCache::Lock(int index, RsrcInfo** info, int mode) {
    if (info) *info = nullptr;
    if (!ValidIndex(index) || !m_pFile) return -4;
    RsrcInfo& e = m_Entries[index];
    if (e.dwFlags & RsrcInfo::kCached) {
        ApplyPinMode(e, mode);
        ++e.dwUseCount;
        e.dwUseStamp = m_dwUseCounter++;
        e.dwFlags |= RsrcInfo::kLocked;
        if (info) *info = &e;
        return 0;
    }
    int r = m_pFile->OpenResourceByIndex(static_cast<unsigned int>(index));
    if (r == RSRC_OK) {
        if (!CanAllocateCacheSpace(e.dwSize)) {
            r = kRsrcCacheNoRoom;
        } else {
            const unsigned int bytes = e.dwSize > kMinimumAllocation ? e.dwSize : kMinimumAllocation;
            unsigned char* data = new (std::nothrow) unsigned char[bytes];
            if (!data) {
                r = RSRC_ERR_NO_MEMORY;
            } else {
                unsigned int got = e.dwSize;
                r = got ? m_pFile->ReadData(data, &got) : RSRC_OK;
                if (r != RSRC_OK) {
                    delete[] data;
                } else {
                    e.pbData = data;
                    e.dwFlags |= RsrcInfo::kCached | RsrcInfo::kLocked;
                    e.dwFlags &= ~kDialogBlock;
                    ApplyPinMode(e, mode);
                    m_dwCachedBytes += e.dwSize;
                    e.dwUseCount = 1;
                    e.dwUseStamp = m_dwUseCounter++;
                }
            }
        }
    }
    m_pFile->CloseResource();
    if (r == RSRC_OK && info) *info = &e;
    return r;
}

int RsrcCache::Lock(unsigned short id, unsigned short type, unsigned short section, RsrcInfo** info,
                    int mode) {
    const int index = GetResourceIndex(id, type, section);
    if (index < 0) {
        if (info) *info = nullptr;
        return -4;
    }
    return Lock(index, info, mode);
}

int RsrcCache::Unlock(int index) {
    if (!ValidIndex(index)) return -4;
    m_Entries[index].dwFlags &= ~RsrcInfo::kLocked;
    return 0;
}

int RsrcCache::SetMemoryLimit(unsigned int limit) {
    const unsigned int previous = m_dwMemoryLimit;
    m_dwMemoryLimit = limit;
    if (!CanAllocateCacheSpace(0)) {
        m_dwMemoryLimit = previous;
        return kRsrcCacheLimitRefused;
    }
    return 0;
}

int RsrcCache::Flush(int index) {
    if (!ValidIndex(index) || !(m_Entries[index].dwFlags & RsrcInfo::kCached)) return kRsrcCacheNotCached;
    RsrcInfo& e = m_Entries[index];
    m_dwCachedBytes -= CountedSize(e);
    delete[] e.pbData;
    e.pbData = nullptr;
    e.dwFlags &= ~(RsrcInfo::kCached | kDialogBlock);
    return 0;
}

void RsrcCache::FlushAll() {
    for (int i = 0; i < m_Entries.Count(); ++i)
        if (m_Entries[i].dwFlags & RsrcInfo::kCached) Flush(i);
    m_dwUseCounter = 0;
}

int RsrcCache::Get(int index, unsigned char* buffer, unsigned int size, bool cache) {
    if (!ValidIndex(index) || !m_pFile) return -4;
    RsrcInfo& e = m_Entries[index];
    const unsigned int n = e.dwSize < size ? e.dwSize : size;
    if (e.dwFlags & RsrcInfo::kCached) {
        std::memcpy(buffer, e.pbData, n);
        ++e.dwUseCount;
        e.dwUseStamp = m_dwUseCounter++;
        return 0;
    }
    if (cache) {
        RsrcInfo* info = nullptr;
        const int r = Lock(index, &info, 1);
        if (r != 0) return r;
        std::memcpy(buffer, info->pbData, n);
        Unlock(index);
        return 0;
    }
    int r = m_pFile->OpenResourceByIndex(static_cast<unsigned int>(index));
    if (r == RSRC_OK) {
        unsigned int got = n;
        r = n ? m_pFile->ReadData(buffer, &got) : RSRC_OK;
    }
    m_pFile->CloseResource();
    return r;
}

void RsrcCache::DecryptString(char* text, int length) {
    if (text && length > 0)
        ScrambleTextBytes(reinterpret_cast<unsigned char*>(text), static_cast<size_t>(length));
}

int RsrcCache::GetText(unsigned short id, char* buffer, int size, unsigned short section) {
    const int index = GetResourceIndex(id, kRsrcTypeText, section);
    if (index < 0) return -4;
    if (!buffer || size < 1) return RSRC_ERR_SHORT_DATA;  // no room for the terminator
    const int r = Get(index, reinterpret_cast<unsigned char*>(buffer), static_cast<unsigned int>(size), true);
    if (r != 0) return r;
    const unsigned int resource = m_Entries[index].dwSize;
    const unsigned int n =
        resource < static_cast<unsigned int>(size - 1) ? resource : static_cast<unsigned int>(size - 1);
    buffer[n] = 0;
    DecryptString(buffer, static_cast<int>(n));
    return 0;
}

int RsrcCache::LockDialog(unsigned short id, DialogTemplate* out) {
    const int index = GetResourceIndex(id, kRsrcTypeDialog, 0);
    if (index < 0) return -4;
    RsrcInfo& e = m_Entries[index];
    if (e.dwFlags & RsrcInfo::kCached) {
        if (!(e.dwFlags & kDialogBlock)) return RSRC_ERR_WRONG_STATE;  // cached as raw bytes
        std::memcpy(out, e.pbData, sizeof(DialogTemplate));
        e.dwFlags |= RsrcInfo::kLocked;
        ++e.dwUseCount;
        return 0;
    }
    int r = m_pFile->OpenResourceByIndex(static_cast<unsigned int>(index));
    if (r == RSRC_OK) {
        unsigned char head[kDialogHeader_FILESIZE];
        unsigned int got = sizeof(head);
        r = m_pFile->ReadData(head, &got);
        DialogTemplate t{};
        if (r == RSRC_OK) {
            t.dwWord1 = le::Get32(head);
            t.dwWord3 = le::Get32(head + 4);
            t.dwWord4 = le::Get32(head + 8);
            t.dwWord5 = le::Get32(head + 12);
            t.dwWord6 = le::Get32(head + 16);
            t.wHalf7 = le::Get16(head + 20);
            t.wHalf8 = le::Get16(head + 22);
            t.wControlCount = le::Get16(head + 24);
            // The stored count must match what the resource holds.
            if (kDialogHeader_FILESIZE + static_cast<uint64_t>(t.wControlCount) * kDialogControl_FILESIZE >
                e.dwSize)
                r = RSRC_ERR_SHORT_DATA;
        }
        const unsigned int block = DialogBlockSize(t.wControlCount);
        if (r == RSRC_OK && !CanAllocateCacheSpace(block)) r = kRsrcCacheNoRoom;
        unsigned char* data = nullptr;
        if (r == RSRC_OK) {
            data = new (std::nothrow) unsigned char[block];
            if (!data) r = RSRC_ERR_NO_MEMORY;
        }
        if (r == RSRC_OK) {
            std::memcpy(data, &t, sizeof(t));
            GUIControlTemplate* controls =
                reinterpret_cast<GUIControlTemplate*>(data + sizeof(DialogTemplate));
            for (unsigned int i = 0; i < t.wControlCount && r == RSRC_OK; ++i) {
                unsigned char raw[kDialogControl_FILESIZE];
                got = sizeof(raw);
                r = m_pFile->ReadData(raw, &got);
                GUIControlTemplate c{};
                c.dwField8 = le::Get32(raw);
                c.dwField1 = le::Get32(raw + 4);
                c.dwField2 = le::Get32(raw + 8);
                c.wField9 = le::Get16(raw + 12);
                c.dwField3 = le::Get32(raw + 14);
                c.dwField4 = le::Get32(raw + 18);
                c.dwField5 = le::Get32(raw + 22);
                c.dwField6 = le::Get32(raw + 26);
                c.wField7 = le::Get16(raw + 30);
                std::memcpy(&controls[i], &c, sizeof(c));
            }
            if (r != RSRC_OK) {
                delete[] data;
            } else {
                e.pbData = data;
                e.dwFlags |= RsrcInfo::kCached | RsrcInfo::kLocked | kDialogBlock;
                e.dwFlags &= ~RsrcInfo::kPinned;
                m_dwCachedBytes += block;
                e.dwUseCount = 1;
                e.dwUseStamp = m_dwUseCounter++;
                std::memcpy(out, &t, sizeof(t));
            }
        }
    }
    m_pFile->CloseResource();
    return r;
}

int RsrcCache::GetControl(unsigned short dialog, unsigned short control, GUIControlTemplate* out) {
    const int index = GetResourceIndex(dialog, kRsrcTypeDialog, 0);
    if (index < 0) return -4;
    const RsrcInfo& e = m_Entries[index];
    if (!(e.dwFlags & RsrcInfo::kCached) || !(e.dwFlags & kDialogBlock)) return RSRC_ERR_NO_RESOURCE;
    const DialogTemplate* t = reinterpret_cast<const DialogTemplate*>(e.pbData);
    if (control >= t->wControlCount) return -4;  // no such control
    std::memcpy(out, e.pbData + sizeof(DialogTemplate) + control * sizeof(GUIControlTemplate), sizeof(*out));
    return 0;
}

int RsrcCache::UnlockDialog(unsigned short id) {
    const int index = GetResourceIndex(id, kRsrcTypeDialog, 0);
    if (index < 0) return -4;
    RsrcInfo& e = m_Entries[index];
    e.dwFlags &= ~RsrcInfo::kLocked;
    if (e.dwUseCount) --e.dwUseCount;
    Flush(index);
    return 0;
}
