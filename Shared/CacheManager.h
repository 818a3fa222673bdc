// CacheManager: the books of an address range it does not own and never touches. It hands out
// blocks first-fit, optionally aligned, and merges neighbouring free blocks when one is freed. The
// GS texture area and the scratchpad are both managed this way. 0xFFFFFFFF is the failure result
// of every allocation. One thread per instance.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

struct CacheEntry {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    uint32_t address = kNone;
    uint32_t size = 0;

    // Grows this entry by next when next begins exactly where this one ends.
    bool Join(const CacheEntry& next) {
        if (address + size != next.address) return false;
        size += next.size;
        return true;
    }
};

// A doubly linked list of entries whose nodes are recycled through a pool of 32-node chunks.
class CacheEntryList {
public:
    struct Node {
        CacheEntry entry;
        Node* prev;
        Node* next;
    };

    CacheEntryList() = default;
    CacheEntryList(const CacheEntryList&) = delete;
    CacheEntryList& operator=(const CacheEntryList&) = delete;
    ~CacheEntryList();

    int Count() const { return m_iCount; }
    Node* Head() const { return m_pHead; }
    Node* Tail() const { return m_pTail; }

    Node* Append(const CacheEntry& e) { return InsertBefore(nullptr, e); }
    // Inserts before `at`, or at the end when `at` is null.
    Node* InsertBefore(Node* at, const CacheEntry& e);
    void Remove(Node* node);
    void RemoveAll();

private:
    static constexpr int kNodesPerChunk = 32;

    Node* TakeNode();

    int m_iCount = 0;
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    DynamicArrayND<Node*, 16> m_Chunks;
    DynamicArrayND<Node*, 32> m_FreeNodes;
};

class CacheManager {
public:
    CacheManager(void* base, unsigned int size);
    CacheManager(uint32_t base, unsigned int size);
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;
    ~CacheManager();

    uint32_t AllocateBlock(unsigned int size);
    uint32_t AllocateBlockAligned(unsigned int size, unsigned int alignment);
    void FreeBlock(const void* address);
    void FreeBlock(uint32_t address);
    void FreeAll();
    void Consolidate();

    unsigned int GetSize() const { return m_dwSize; }
    uint32_t GetBase() const { return m_dwBase; }
    unsigned int GetUsed() const { return m_dwUsed; }
    const CacheEntryList& UsedList() const { return m_UsedList; }
    const CacheEntryList& FreeList() const { return m_FreeList; }

private:
    unsigned int m_dwSize;
    uint32_t m_dwBase;
    unsigned int m_dwUsed;
    CacheEntryList m_UsedList;
    CacheEntryList m_FreeList;
};
