#include "Engine/World/LinkManager.h"

Object* LinkManager::GetObject(int index) {
    Object* object = m_Links[static_cast<std::size_t>(index)].GetObject();
    if (!object) {
        m_Links.erase(m_Links.begin() + index);
        m_iChanged = 1;
    }
    return object;
}

void LinkManager::AddLink(Object* object) {
    m_Links.emplace_back(object);
    m_iChanged = 1;
}

void LinkManager::RemoveAllLinks() {
    m_Links.clear();
    m_Links.shrink_to_fit();
    m_iChanged = 1;
}
