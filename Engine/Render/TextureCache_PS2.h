// TextureCacheManager: where in the GS texture area each texture lives, and which textures are
// thrown out when room runs short. A CacheManager over the area plus a least-recently-used history
// of the resident textures; a hardware-locked texture is never evicted.
#pragma once

#include "Shared/CacheManager.h"
#include "Shared/Dynarray.h"

class Texture;

struct TextureCacheEntry {
    TextureCacheEntry() = default;
    explicit TextureCacheEntry(Texture* t) : texture(t) {}
    // With release, the renderer gives the texture up first. A free entry is never in the history.
    void FreeEntry(bool release);

    int older = -1;
    int newer = -1;
    Texture* texture = nullptr;
};

class TextureCacheManager : public CacheManager {
public:
    static constexpr unsigned int kBlockAlignment = 256;
    static constexpr unsigned int kPageAlignment = 8192;

    TextureCacheManager(uint32_t base, unsigned int size);
    ~TextureCacheManager();

    // Makes the texture resident; null when no room could be found.
    TextureCacheEntry* AddTexture(Texture* t);
    int RemoveTexture(Texture* t);
    // The texture's entry, made most recently used; null when not resident.
    TextureCacheEntry* GetTexture(Texture* t);
    void MakeEntryNewest(int index);
    void RemoveFromHistoryList(int index);
    // GS memory at 256 bytes (kind 1) or 8,192 bytes (any other kind), evicting as needed but
    // never the entry `exclude`; 0xFFFFFFFF when none.
    uint32_t AllocateMemoryInternal(unsigned int size, unsigned int kind, int exclude);
    void FreeMemory(uint32_t address) { FreeBlock(address); }
    void ClearCache();
    void ResetCache() {}

    int Oldest() const { return m_iOldest; }
    int Newest() const { return m_iNewest; }
    const TextureCacheEntry& Entry(int index) const { return m_Entries[index]; }
    int NumEntries() const { return m_Entries.Count(); }

private:
    void Release(Texture* t);

    int m_iOldest = -1;
    int m_iNewest = -1;
    DynamicArrayND<TextureCacheEntry, 16> m_Entries;
    DynamicArrayND<int, 16> m_FreeIndices;
};
