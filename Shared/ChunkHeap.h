// Pools of fixed-size records handed out from chunks of N. A fresh chunk's records are all
// constructed at once and handed out from the highest address down; returned records go back on
// the free list and are handed out again first. Chunks are freed only when the pool is.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "Include/ThreadSafe.h"
#include "Shared/Dynarray.h"

template <class T, int N, bool kClear>
class ChunkHeapBase {
public:
    static_assert(N > 0, "a chunk holds at least one record");

    ChunkHeapBase() = default;
    ~ChunkHeapBase() { FreeAll(); }
    ChunkHeapBase(const ChunkHeapBase&) = delete;
    ChunkHeapBase& operator=(const ChunkHeapBase&) = delete;

    // Takes a record: the last of the free list, after a new chunk when the list is empty.
    T* Allocate() {
        if (m_FreeList.IsEmpty()) AddChunk();
        T* record = m_FreeList.Last();
        m_FreeList.RemoveLast();
        return record;
    }

    // Returns a record to the free list (it is not destroyed).
    void Free(T* record) { m_FreeList.Add(record); }

    int ChunkCount() const { return m_Chunks.Count(); }
    int FreeCount() const { return m_FreeList.Count(); }
    int RecordCount() const { return m_Chunks.Count() * N; }
    bool AllFree() const { return m_FreeList.Count() == RecordCount(); }

    // Destroys every record of every chunk and frees the chunks and both lists.
    void FreeAll() {
        ReleaseChunks();
        m_Chunks.Clear();
        m_FreeList.Clear();
    }

    // Destroys every record and frees the chunks; both lists are emptied but keep their storage,
    // so that filling the pool again (the next level's units) does not grow them anew.
    void ReleaseChunks() {
        for (T* chunk : m_Chunks) {
            if constexpr (!std::is_trivially_destructible_v<T>)
                for (int i = 0; i < N; ++i) chunk[i].~T();
            ThreadSafeFree(chunk);
        }
        m_Chunks.Empty();
        m_FreeList.Empty();
    }

private:
    void AddChunk() {
        T* chunk = static_cast<T*>(ThreadSafeMalloc(sizeof(T) * N));
        if constexpr (kClear) std::memset(static_cast<void*>(chunk), 0, sizeof(T) * N);
        for (int i = 0; i < N; ++i) new (chunk + i) T;
        m_Chunks.Add(chunk);
        // One growth of the free list for the whole chunk, the highest record last.
        const int first = m_FreeList.Grow(N);
        T** slots = m_FreeList.Data() + first;
        for (int i = 0; i < N; ++i) slots[i] = chunk + i;
    }

    DynamicArrayND<T*, 16> m_Chunks;
    DynamicArrayND<T*, N> m_FreeList;
};

template <class T, int N>
class ChunkHeap : public ChunkHeapBase<T, N, false> {};

// Chunks are filled with zero bytes before their records are constructed.
template <class T, int N>
class ChunkHeapClear : public ChunkHeapBase<T, N, true> {};
