#include "Shared/CacheManager.h"

#include "Include/ThreadSafe.h"

namespace {

// Addresses are console words: every engine pointer fits 32 bits.
uint32_t AddressWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// ---- CacheEntryList -----------------------------------------------------------------------------

CacheEntryList::~CacheEntryList() {
    RemoveAll();
    for (int i = 0; i < m_Chunks.Count(); ++i) ThreadSafeFree(m_Chunks[i]);
}

CacheEntryList::Node* CacheEntryList::TakeNode() {
    if (m_FreeNodes.Count() == 0) {
        auto* chunk = static_cast<Node*>(ThreadSafeMalloc(sizeof(Node) * kNodesPerChunk));
        m_Chunks.Add(chunk);
        for (int i = kNodesPerChunk - 1; i >= 0; --i) m_FreeNodes.Add(chunk + i);
    }
    Node* node = m_FreeNodes.Last();
    m_FreeNodes.RemoveLast();
    return node;
}

CacheEntryList::Node* CacheEntryList::InsertBefore(Node* at, const CacheEntry& e) {
    Node* node = TakeNode();
    node->entry = e;
    node->next = at;
    node->prev = at ? at->prev : m_pTail;
    if (node->prev)
        node->prev->next = node;
    else
        m_pHead = node;
    if (at)
        at->prev = node;
    else
        m_pTail = node;
    ++m_iCount;
    return node;
}

void CacheEntryList::Remove(Node* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        m_pHead = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_pTail = node->prev;
    node->entry = CacheEntry{};
    m_FreeNodes.Add(node);
    --m_iCount;
}

void CacheEntryList::RemoveAll() {
    while (m_pHead) Remove(m_pHead);
}

// ---- CacheManager -------------------------------------------------------------------------------

CacheManager::CacheManager(void* base, unsigned int size) : CacheManager(AddressWord(base), size) {}

CacheManager::CacheManager(uint32_t base, unsigned int size) : m_dwSize(size), m_dwBase(base), m_dwUsed(0) {
    m_FreeList.Append(CacheEntry{base, size});
}

CacheManager::~CacheManager() {
    m_UsedList.RemoveAll();
    m_FreeList.RemoveAll();
    m_dwSize = 0;
    m_dwBase = CacheEntry::kNone;
}

uint32_t CacheManager::AllocateBlock(unsigned int size) {
    if (size > m_dwSize - m_dwUsed) return CacheEntry::kNone;
    for (auto* n = m_FreeList.Head(); n; n = n->next) {
        CacheEntry& e = n->entry;
        if (e.address == CacheEntry::kNone || e.size < size) continue;
        const uint32_t address = e.address;
        m_UsedList.Append(CacheEntry{address, size});
        if (e.size > size) {
            e.address += size;
            e.size -= size;
        } else {
            m_FreeList.Remove(n);
        }
        m_dwUsed += size;
        return address;
    }
    return CacheEntry::kNone;
}

uint32_t CacheManager::AllocateBlockAligned(unsigned int size, unsigned int alignment) {
    if (size > m_dwSize - m_dwUsed) return CacheEntry::kNone;
    const bool pow2 = (alignment & (alignment - 1)) == 0;
    auto roundUp = [&](uint32_t v) -> uint32_t {
        if (pow2) return (v + alignment - 1) & ~(alignment - 1);
        const uint32_t r = v % alignment;
        return r ? v + (alignment - r) : v;
    };
    const uint32_t rounded = roundUp(size);
    for (auto* n = m_FreeList.Head(); n; n = n->next) {
        CacheEntry& e = n->entry;
        if (e.address == CacheEntry::kNone || e.size < rounded) continue;
        const uint32_t start = roundUp(e.address);
        const uint32_t gap = start - e.address;
        if (static_cast<uint64_t>(gap) + rounded > e.size) continue;

        m_UsedList.Append(CacheEntry{start, rounded});
        const uint32_t after = e.size - gap - rounded;
        const uint32_t afterAddress = start + rounded;
        if (gap != 0) {
            e.size = gap;
            if (after != 0) m_FreeList.InsertBefore(n->next, CacheEntry{afterAddress, after});
        } else if (after != 0) {
            e.address = afterAddress;
            e.size = after;
        } else {
            m_FreeList.Remove(n);
        }
        m_dwUsed += rounded;
        return start;
    }
    return CacheEntry::kNone;
}

void CacheManager::FreeBlock(const void* address) { FreeBlock(AddressWord(address)); }

void CacheManager::FreeBlock(uint32_t address) {
    if (address == CacheEntry::kNone) return;
    CacheEntryList::Node* used = m_UsedList.Head();
    while (used && used->entry.address != address) used = used->next;
    if (!used) return;

    const uint32_t size = used->entry.size;
    CacheEntryList::Node* at = m_FreeList.Head();
    while (at && at->entry.address <= address) at = at->next;
    m_FreeList.InsertBefore(at, CacheEntry{address, size});
    m_dwUsed -= size;
    m_UsedList.Remove(used);
    Consolidate();
}

void CacheManager::FreeAll() {
    m_UsedList.RemoveAll();
    m_FreeList.RemoveAll();
    m_FreeList.Append(CacheEntry{m_dwBase, m_dwSize});
    m_dwUsed = 0;
}

void CacheManager::Consolidate() {
    if (m_FreeList.Count() < 2) return;
    CacheEntryList::Node* n = m_FreeList.Tail();
    while (n && n->prev) {
        CacheEntryList::Node* below = n->prev;
        if (below->entry.Join(n->entry)) m_FreeList.Remove(n);
        n = below;
    }
}
