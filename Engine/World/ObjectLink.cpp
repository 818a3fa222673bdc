#include "Engine/World/ObjectLink.h"

#include "Engine/Debug/Debug.h"
#include "Engine/World/ObjectManager.h"

ObjectLink::ObjectLink(const ObjectLink& other) : m_usLink(0) {
    if (other.m_usLink != 0 && g_ObjectManager.GetLinkTable().AddReference(other.m_usLink - 1))
        m_usLink = other.m_usLink;
}

ObjectLink& ObjectLink::operator=(const ObjectLink& other) {
    if (this != &other) {
        ObjectLink copy(other);
        ReleaseObject();
        m_usLink = copy.m_usLink;
        copy.m_usLink = 0;
    }
    return *this;
}

ObjectLink& ObjectLink::operator=(ObjectLink&& other) noexcept {
    if (this != &other) {
        ReleaseObject();
        m_usLink = other.m_usLink;
        other.m_usLink = 0;
    }
    return *this;
}

void ObjectLink::SetObject(Object* object) {
    ReleaseObject();
    if (object) m_usLink = static_cast<unsigned short>(g_ObjectManager.GetLinkTable().AddLink(object) + 1);
}

void ObjectLink::ReleaseObject() {
    if (m_usLink != 0) g_ObjectManager.GetLinkTable().ReleaseStart(static_cast<unsigned short>(m_usLink - 1));
    m_usLink = 0;
}

Object* ObjectLink::GetObject() {
    if (m_usLink == 0) return nullptr;
    LinkTableClass& table = g_ObjectManager.GetLinkTable();
    int row = m_usLink - 1;
    if (row >= table.GetNumRows()) {
        // The system would read past the table here; report it and read as no object.
        g_Debug.GetOutput()->Error("Object link: %d beyond array bounds!  May exhibit odd behavior!",
                                   m_usLink);
        return nullptr;
    }
    Object* object = table.GetRowObject(row);
    if (!object) ReleaseObject();
    return object;
}
