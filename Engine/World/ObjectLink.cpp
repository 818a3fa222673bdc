#include "Engine/World/ObjectLink.h"

#include <new>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/World/LinkManager.h"
#include "Engine/World/LinkTable.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldErrors.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Shared/DataResource.h"
#include "Include/ThreadSafe.h"
#include "Shared/TalvoDlls.h"

static LinkTableClass& Table() { return g_pObjectManager->GetLinkTable(); }

// ---- LinkTableClass ---------------------------------------------------------------------------------

LinkTableClass::~LinkTableClass() {
    // Links in static objects may be released after this; they then find no entries.
    m_Entries.SetSize(0);
    m_FreeSlots.SetSize(0);
}

int LinkTableClass::InsertObject(Object* object) {
    int entry;
    if (m_FreeSlots.Count() > 0) {
        entry = m_FreeSlots.Last();
        m_FreeSlots.RemoveLast();
    } else {
        // Past this a handle would wrap onto entry 0 and name a live object.
        if (m_Entries.Count() >= kMaxEntries)
            WorldFatal("Object link table is full: %d entries!", m_Entries.Count());
        entry = m_Entries.Grow(1);
        m_Entries[entry].uiClassId = 0;
    }
    m_Entries[entry].pObject = object;
    m_Entries[entry].usReferences = 0;
    object->SetLinkID(static_cast<unsigned short>(entry + 1));
    return entry;
}

unsigned short LinkTableClass::AddLink(Object* object) {
    if (!object) return 0;
    int entry = object->GetLinkID() - 1;
    if (entry < 0) entry = InsertObject(object);
    Entry& e = m_Entries[entry];
    if (e.usReferences == kMaxReferences) {
        // A saturated entry is pinned: it never goes back on the free stack.
        WorldError("Object link: %d has too many references!", entry + 1);
    } else {
        ++e.usReferences;
    }
    if (object->IsCreated()) SetObjectID(object, entry);
    return static_cast<unsigned short>(entry + 1);
}

void LinkTableClass::SetObjectID(Object* object, int entry) {
    if (object->GetTemplateIndex() >= g_Templatedb.Size()) return;
    if (const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex()))
        m_Entries[entry].uiClassId = row->GetClassId();
}

int LinkTableClass::ReleaseStart(unsigned short index) {
    if (index == 0) return 1;
    if (index > m_Entries.Count()) {
        WorldError("tried to release bad link ID: %d", index);
        return 0;
    }
    Entry& e = m_Entries[index - 1];
    if (e.usReferences == kMaxReferences || e.usReferences == 0) return 1;
    if (--e.usReferences == 0) {
        if (e.pObject) e.pObject->SetLinkID(0);
        e.pObject = nullptr;
        m_FreeSlots.Add(static_cast<unsigned short>(index - 1));
    }
    return 1;
}

void LinkTableClass::ReleaseEnd(unsigned short index) {
    if (index >= 1 && index <= m_Entries.Count()) m_Entries[index - 1].pObject = nullptr;
}

void LinkTableClass::Swap(int index, Object* object) {
    if (index < 1 || index > m_Entries.Count()) return;
    Entry& e = m_Entries[index - 1];
    if (e.pObject) e.pObject->SetLinkID(0);
    if (object) object->SetLinkID(static_cast<unsigned short>(index));
    e.pObject = object;
}

void LinkTableClass::FreeAll() {
    ServiceTrace::Record("LinkTableClass::FreeAll");
    Output* output = g_Debug.GetOutput();
    for (int i = 0; i < m_Entries.Count(); ++i) {
        const Entry& e = m_Entries[i];
        if (e.usReferences == 0) continue;
        const ObjectDefinition* def = e.uiClassId ? g_Templatedb.GetDefinition(e.uiClassId) : nullptr;
        if (!output) continue;
        if (def)
            output->Debug("Found %d unreleased link(s) to object %s!\n", e.usReferences, def->pszName);
        else
            output->Debug("Found %d unreleased link(s) to unknown OBJID %d!\n", e.usReferences,
                          static_cast<int>(e.uiClassId));
    }
    m_Entries.SetSize(0);
    m_FreeSlots.SetSize(0);
}

int LinkTableClass::MemoryUsed() const {
    return m_Entries.Capacity() * static_cast<int>(sizeof(Entry)) +
           m_FreeSlots.Capacity() * static_cast<int>(sizeof(unsigned short));
}

// ---- ObjectLink -------------------------------------------------------------------------------------

void ObjectLink::Take(Object* object) {
    if (!object) return;
    LinkTableClass& table = Table();
    m_usLink = table.AddLink(object);
    if (m_usLink > table.NumLinks())
        WorldError("Object link: %d beyond array bounds!  Could crash!", m_usLink);
}

void ObjectLink::SetObject(Object* object) {
    ReleaseObject();
    Take(object);
}

void ObjectLink::ReleaseObject() {
    if (m_usLink != 0) Table().ReleaseStart(m_usLink);
    m_usLink = 0;
}

Object* ObjectLink::GetObject() {
    if (m_usLink == 0) return nullptr;
    LinkTableClass& table = Table();
    if (m_usLink > table.NumLinks()) {
        WorldError("Object link: %d beyond array bounds!  May exhibit odd behavior!", m_usLink);
        return nullptr;
    }
    Object* object = table[m_usLink];
    if (!object) ReleaseObject();
    return object;
}

Object* ObjectLink::GetObjectConst() const {
    if (m_usLink == 0) return nullptr;
    return Table()[m_usLink];
}

ObjectLink& ObjectLink::operator=(const ObjectLink& other) {
    Object* object = const_cast<ObjectLink&>(other).GetObject();
    ReleaseObject();
    Take(object);
    return *this;
}

// ---- LinkManager ------------------------------------------------------------------------------------

Object* LinkManager::GetObject(int index) {
    if (index < 0 || index >= m_iCount) return nullptr;
    Object* object = Data()[index].GetObject();
    if (!object) {
        Remove(index);
        m_iChanged = 1;
    }
    return object;
}

void LinkManager::GrowForOne() {
    if (m_iCount + 1 < m_iCapacity) return;
    GrowTo(m_iCapacity + kStep);
}

void LinkManager::Reserve(int count) {
    if (count < m_iCapacity) return;
    GrowTo((count / kStep + 1) * kStep);
}

void LinkManager::GrowTo(int capacity) {
    if (capacity <= kStep) {
        m_iCapacity = capacity;  // the first block: the list's own bytes
        return;
    }
    ObjectLink* from = Data();
    auto* block =
        static_cast<ObjectLink*>(ThreadSafeMalloc(static_cast<size_t>(capacity) * sizeof(ObjectLink)));
    for (int i = 0; i < m_iCount; ++i) {
        new (block + i) ObjectLink(std::move(from[i]));
        from[i].~ObjectLink();
    }
    if (!Inline()) ThreadSafeFree(m_Store.heap);
    m_Store.heap = block;
    m_iCapacity = capacity;
}

void LinkManager::Remove(int index) {
    ObjectLink* links = Data();
    for (int i = index; i + 1 < m_iCount; ++i) links[i] = std::move(links[i + 1]);
    links[--m_iCount].~ObjectLink();
}

void LinkManager::AddLink(Object* object) {
    GrowForOne();
    ObjectLink* slot = new (Data() + m_iCount) ObjectLink;
    ++m_iCount;
    slot->SetObject(object);
    m_iChanged = 1;
}

void LinkManager::RemoveAllLinks() {
    ObjectLink* links = Data();
    for (int i = 0; i < m_iCount; ++i) links[i].~ObjectLink();
    if (!Inline()) ThreadSafeFree(m_Store.heap);
    m_Store.heap = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
    m_iChanged = 1;
}
