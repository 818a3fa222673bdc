// ChunkIDmanager: blocks of N records shared by reference count, one per data unit they are made
// from (the warp fields of the heat textures). The entry list starts with room for 7 and doubles;
// an entry leaves by the last moving into its place, and the list's memory goes with its last entry.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Data/DataUnit.h"

template <class T, int N>
class ChunkIDmanager {
public:
    struct Entry {
        int references;
        DataUnitID id;
        T* data;
        int capacity;
        int count;
    };

    ChunkIDmanager() = default;
    ChunkIDmanager(const ChunkIDmanager&) = delete;
    ChunkIDmanager& operator=(const ChunkIDmanager&) = delete;
    ~ChunkIDmanager() {
        for (int i = 0; i < m_iCount; ++i) delete[] m_pEntries[i].data;
        std::free(m_pEntries);
    }

    // The entry of `id`, searched from the last, or null.
    Entry* Find(DataUnitID id) {
        for (int i = m_iCount - 1; i >= 0; --i)
            if (m_pEntries[i].id == id) return &m_pEntries[i];
        return nullptr;
    }
    // A new entry of one reference with a new block of N records.
    Entry* Add(DataUnitID id) {
        if (m_iCount == m_iCapacity) {
            const int capacity = m_iCapacity == 0 ? 7 : m_iCapacity * 2;
            void* grown = std::realloc(m_pEntries, sizeof(Entry) * static_cast<size_t>(capacity));
            if (!grown) return nullptr;
            m_pEntries = static_cast<Entry*>(grown);
            m_iCapacity = capacity;
        }
        Entry& e = m_pEntries[m_iCount++];
        e = Entry{1, id, new T[N](), N, N};
        return &e;
    }
    // One reference fewer to the entry of `id`; its block goes with the last.
    void Release(DataUnitID id) {
        Entry* e = Find(id);
        if (!e || --e->references > 0) return;
        delete[] e->data;
        *e = m_pEntries[--m_iCount];
        if (m_iCount == 0) {
            std::free(m_pEntries);
            m_pEntries = nullptr;
            m_iCapacity = 0;
        }
    }

    int Count() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }
    const Entry& operator[](int i) const { return m_pEntries[i]; }

private:
    Entry* m_pEntries = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
};
