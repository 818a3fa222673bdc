// LinkManager: an object's list of links to other objects (its designer links). Reading a link
// whose object is gone removes it: the later links move up and the changed flag is set.
//
// The list grows by 4 links at a time. Its first block (capacity 4, so up to 3 links) lives in the
// list itself, in the place of the block pointer: most objects have a few links, and a level's
// load would otherwise make one heap block per object.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class LinkManager {
public:
    LinkManager() = default;
    ~LinkManager() { RemoveAllLinks(); }
    LinkManager(const LinkManager&) = delete;
    LinkManager& operator=(const LinkManager&) = delete;

    // The object of link `index`; an empty or dead link is released and removed, and null returned.
    Object* GetObject(int index);
    ObjectLink& GetLink(int index) { return Data()[index]; }
    void AddLink(Object* object);
    // Room for `count` links and a spare: the smallest multiple of 4 above the count.
    void Reserve(int count);
    void RemoveAllLinks();
    int GetCount() const { return m_iCount; }
    int GetCapacity() const { return m_iCapacity; }
    int GetChanged() const { return m_iChanged; }
    void SetChanged(int changed) { m_iChanged = changed; }

private:
    static constexpr int kStep = 4;

    bool Inline() const { return m_iCapacity <= kStep; }
    ObjectLink* Data() { return Inline() ? reinterpret_cast<ObjectLink*>(m_Store.inlined) : m_Store.heap; }
    // Room for one more link, keeping a spare one as every growable array does.
    void GrowForOne();
    void GrowTo(int capacity);
    void Remove(int index);

    int m_iChanged = 0;
    int m_iCapacity = 0;
    int m_iCount = 0;
    union Store {
        ObjectLink* heap;
        alignas(ObjectLink) unsigned char inlined[kStep * sizeof(ObjectLink)];
    } m_Store{};
};

static_assert(sizeof(ObjectLink) * 4 <= sizeof(ObjectLink*), "the first block fits in the pointer's place");
