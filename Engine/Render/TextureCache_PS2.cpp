#include "Engine/Render/TextureCache_PS2.h"

#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"

namespace {

RendererPS2* Console() { return static_cast<RendererPS2*>(g_pRender); }

// The renderer's own cache releases through the renderer, which may also hold the texture on its
// stage; a cache without a renderer releases by itself.
bool OwnedByRenderer(const TextureCacheManager* cache) {
    return g_pRender != nullptr && &Console()->GetTextureCache() == cache;
}

}  // namespace

void TextureCacheEntry::FreeEntry(bool release) {
    if (release && texture && g_pRender) g_pRender->ReleaseTextureOnHardware(texture);
    texture = nullptr;
}

TextureCacheManager::TextureCacheManager(uint32_t base, unsigned int size) : CacheManager(base, size) {}

TextureCacheManager::~TextureCacheManager() {
    ClearCache();
    m_FreeIndices.Clear();
    for (int i = 0; i < m_Entries.Count(); ++i) m_Entries[i].FreeEntry(true);
    m_Entries.Clear();
}

void TextureCacheManager::Release(Texture* t) {
    if (OwnedByRenderer(this))
        Console()->ReleaseTexture(t);
    else
        RemoveTexture(t);
}

TextureCacheEntry* TextureCacheManager::AddTexture(Texture* t) {
    int index;
    if (m_FreeIndices.Count() > 0) {
        index = m_FreeIndices.Last();
        m_FreeIndices.RemoveLast();
    } else {
        index = m_Entries.Add(TextureCacheEntry());
    }
    m_Entries[index] = TextureCacheEntry(t);
    t->SetCacheID(index);

    const unsigned int kind = t->CanBeRenderTarget() ? 2 : 1;
    const uint32_t address = AllocateMemoryInternal(t->GetGSSize(), kind, index);
    if (address == CacheEntry::kNone) {
        t->SetCacheID(-1);
        m_FreeIndices.Add(index);
        m_Entries[index].texture = nullptr;
        return nullptr;
    }
    MakeEntryNewest(index);
    t->SetGSLocation(address);
    return &m_Entries[index];
}

int TextureCacheManager::RemoveTexture(Texture* t) {
    const int index = t->GetCacheID();
    t->SetCacheID(-1);
    t->SetVersionState(eTextureVersionSoftware);
    if (index < 0 || index >= m_Entries.Count()) return 0;
    RemoveFromHistoryList(index);
    FreeMemory(t->GetGSLocation(0));
    m_FreeIndices.Add(index);
    m_Entries[index].texture = nullptr;
    return 0;
}

TextureCacheEntry* TextureCacheManager::GetTexture(Texture* t) {
    const int index = t->GetCacheID();
    if (index < 0 || index >= m_Entries.Count() || m_Entries[index].texture != t) return nullptr;
    MakeEntryNewest(index);
    return &m_Entries[index];
}

void TextureCacheManager::MakeEntryNewest(int i) {
    if (i == m_iNewest) return;
    TextureCacheEntry& e = m_Entries[i];
    const bool linked = e.older != -1 || e.newer != -1 || m_iOldest == i;
    if (linked) {
        if (e.older != -1) m_Entries[e.older].newer = e.newer;
        if (e.newer != -1) m_Entries[e.newer].older = e.older;
        if (m_iOldest == i) m_iOldest = e.newer;
    }
    if (m_iNewest != -1) m_Entries[m_iNewest].newer = i;
    if (m_iOldest == -1) m_iOldest = i;
    e.older = m_iNewest;
    e.newer = -1;
    m_iNewest = i;
}

void TextureCacheManager::RemoveFromHistoryList(int i) {
    TextureCacheEntry& e = m_Entries[i];
    if (e.older != -1) m_Entries[e.older].newer = e.newer;
    if (e.newer != -1) m_Entries[e.newer].older = e.older;
    if (m_iOldest == i) m_iOldest = e.newer;
    if (m_iNewest == i) m_iNewest = e.older;
    e.older = -1;
    e.newer = -1;
}

uint32_t TextureCacheManager::AllocateMemoryInternal(unsigned int size, unsigned int kind, int exclude) {
    const unsigned int alignment = kind == 1 ? kBlockAlignment : kPageAlignment;
    uint32_t address = AllocateBlockAligned(size, alignment);
    if (address != CacheEntry::kNone) return address;

    // One texture of exactly the size wanted goes first: its room fits without merging.
    for (int i = m_iOldest; i != -1;) {
        TextureCacheEntry& e = m_Entries[i];
        const int next = e.newer;
        if (i != exclude && e.texture && !e.texture->IsHardwareLocked() && e.texture->GetGSSize() == size) {
            Release(e.texture);
            address = AllocateBlockAligned(size, alignment);
            break;
        }
        i = next;
    }

    while (address == CacheEntry::kNone) {
        const int oldest = m_iOldest;
        if (oldest == -1 || oldest == exclude) return CacheEntry::kNone;
        Texture* t = m_Entries[oldest].texture;
        if (t == nullptr || t->IsHardwareLocked()) return CacheEntry::kNone;
        Release(t);
        address = AllocateBlockAligned(size, alignment);
    }
    return address;
}

void TextureCacheManager::ClearCache() {
    for (int i = 0; i < m_Entries.Count(); ++i) {
        Texture* t = m_Entries[i].texture;
        if (!t) continue;
        if (t->IsHardwareLocked()) {
            if (t->GetLockCount() > 1) {
                t->SetLockCount(t->GetLockCount() - 1);
            } else if (t->HardwareUnlock_PS(false)) {
                uint32_t word = t->GetLockWord();
                if (word & Texture::kSurfaceTypeMask)
                    word = (word & ~Texture::kVersionMask) | eTextureVersionHardware;
                word &= ~(Texture::kHardwareLocked | Texture::kExclusive);
                t->SetLockWord(word);
                t->SetLockCount(t->GetLockCount() - 1);
            }
        }
        if (OwnedByRenderer(this))
            g_pRender->ReleaseTextureOnHardware(t);
        else
            RemoveTexture(t);
    }
    m_iOldest = m_iNewest = -1;
    Consolidate();
}
