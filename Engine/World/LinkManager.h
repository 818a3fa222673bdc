// LinkManager: an object's list of links to other objects (its designer links). Reading a link
// whose object is gone removes it: the later links move up and the changed flag is set.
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
    ObjectLink& GetLink(int index) { return m_Links[index]; }
    void AddLink(Object* object);
    void RemoveAllLinks();
    int GetCount() const { return m_Links.Count(); }
    int GetCapacity() const { return m_Links.Capacity(); }
    int GetChanged() const { return m_iChanged; }
    void SetChanged(int changed) { m_iChanged = changed; }

private:
    int m_iChanged = 0;
    DynamicArray<ObjectLink, 4> m_Links;
};
