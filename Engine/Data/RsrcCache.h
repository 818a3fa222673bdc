// RsrcCache: one resource container kept open, its resources cached under a memory limit; the
// least recently used resources that are neither locked nor pinned make room. The engine keeps one
// for the front-end file (texts 1024, icons 1025, dialog templates 1536). The music interface
// derives from it and adds its own operations after these.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

class RsrcFile;

// Cache refusals are positive, beside the container's negative codes.
constexpr int kRsrcCacheNoRoom = 4;
constexpr int kRsrcCacheLimitRefused = 5;
constexpr int kRsrcCacheNotCached = 6;

constexpr uint16_t kRsrcTypeText = 1024;
constexpr uint16_t kRsrcTypeIcon = 1025;
constexpr uint16_t kRsrcTypeDialog = 1536;

struct RsrcInfo {
    static constexpr uint32_t kCached = 1u << 0;
    static constexpr uint32_t kPinned = 1u << 1;
    static constexpr uint32_t kLocked = 1u << 2;

    uint16_t wId;
    uint16_t wType;
    uint16_t wSection;
    uint32_t dwSize;
    unsigned char* pbData;
    uint32_t dwFlags;
    uint32_t dwUseCount;
    uint32_t dwUseStamp;
};

// A dialog template as the GUI reads it; the cache copies the fields without reading meaning
// into them. Stored form: words 1, 3, 4, 5, 6, half-words 7, 8, the control count (26 bytes).
struct DialogTemplate {
    uint32_t dwWord1;
    uint32_t dwWord2;  // not stored; always 0
    uint32_t dwWord3;
    uint32_t dwWord4;
    uint32_t dwWord5;
    uint32_t dwWord6;
    uint16_t wHalf7;
    uint16_t wHalf8;
    uint16_t wControlCount;
};

// One control of a dialog. Stored form (32 bytes): fields 8, 1, 2, 9, 3, 4, 5, 6, 7.
struct GUIControlTemplate {
    uint32_t dwField1;
    uint32_t dwField2;
    uint32_t dwField3;
    uint32_t dwField4;
    uint32_t dwField5;
    uint32_t dwField6;
    uint16_t wField7;
    uint32_t dwField8;
    uint16_t wField9;
};

constexpr unsigned int kDialogHeader_FILESIZE = 26;
constexpr unsigned int kDialogControl_FILESIZE = 32;

class RsrcCache {
public:
    RsrcCache();
    virtual ~RsrcCache();
    RsrcCache(const RsrcCache&) = delete;
    RsrcCache& operator=(const RsrcCache&) = delete;

    virtual bool Active();
    virtual int SetFile(const char* name);
    virtual bool Disable();
    virtual int GetResourceIndex(unsigned short id, unsigned short type, unsigned short section);
    virtual int Get(int index, unsigned char* buffer, unsigned int size, bool cache);
    virtual int Lock(int index, RsrcInfo** info, int mode);
    virtual int Unlock(int index);
    virtual int SetMemoryLimit(unsigned int limit);
    virtual int Flush(int index);
    virtual void FlushAll();
    virtual int GetText(unsigned short id, char* buffer, int size, unsigned short section);
    virtual int LockDialog(unsigned short id, DialogTemplate* out);
    virtual int GetControl(unsigned short dialog, unsigned short control, GUIControlTemplate* out);
    virtual int UnlockDialog(unsigned short id);

    int Lock(unsigned short id, unsigned short type, unsigned short section, RsrcInfo** info, int mode);
    int NumResources() const { return m_Entries.Count(); }
    int GetResourceSize(int index) const;
    bool IsLocked(int index) const;
    unsigned int GetMemoryLimit() const { return m_dwMemoryLimit; }
    unsigned int GetCacheMemoryUse() const { return m_dwCachedBytes; }
    unsigned int GetMemoryUsage() const;
    bool CanAllocateCacheSpace(unsigned int bytes);
    static void DecryptString(char* text, int length);
    const RsrcInfo* GetInfo(int index) const;
    const char* GetFileName() const { return m_szFileName; }

private:
    bool ValidIndex(int index) const { return index >= 0 && index < m_Entries.Count(); }
    unsigned int CountedSize(const RsrcInfo& info) const;

    char m_szFileName[256];
    DynamicArray<RsrcInfo, 16> m_Entries;
    uint32_t m_dwCachedBytes;
    uint32_t m_dwMemoryLimit;
    uint32_t m_dwUseCounter;
    RsrcFile* m_pFile;
};

extern RsrcCache* g_pRsrcCache;
