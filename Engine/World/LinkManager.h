// LinkManager: an object's growable list of object links (its designer links, or its children).
// Reading a link whose object is gone removes it: the later links move down and the changed mark
// is set.
#pragma once

#include <cstddef>
#include <vector>

#include "Engine/World/ObjectLink.h"

class LinkManager {
public:
    // The object of link `index`; a dead link is released and removed and null returned.
    Object* GetObject(int index);
    // The link itself, without removing it when its object is gone.
    ObjectLink& GetLink(int index) { return m_Links[static_cast<std::size_t>(index)]; }
    void AddLink(Object* object);
    void RemoveAllLinks();
    int GetCount() const { return static_cast<int>(m_Links.size()); }
    int GetChanged() const { return m_iChanged; }
    void SetChanged(int changed) { m_iChanged = changed; }

private:
    int m_iChanged = 0;
    std::vector<ObjectLink> m_Links;
};
