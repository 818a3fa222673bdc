// LinkTableClass: the reference-counted entries object links point at. An entry holds its object
// (null once the object is freed), the number of links naming it and the class id of the object's
// template. Freed entries go on a last-in, first-out stack and are reused only at count 0.
#pragma once

#include "Shared/Dynarray.h"

class Object;

class LinkTableClass {
public:
    // A link is 16 bits and 1-based: entry 65,534 is the last one it can name.
    static constexpr int kMaxEntries = 0xFFFF;
    static constexpr unsigned short kMaxReferences = 0xFFFF;

    struct Entry {
        Object* pObject;
        unsigned short usReferences;
        unsigned int uiClassId;
    };

    LinkTableClass() = default;
    virtual ~LinkTableClass();
    LinkTableClass(const LinkTableClass&) = delete;
    LinkTableClass& operator=(const LinkTableClass&) = delete;

    // Moves entry `index` (1-based) to another object; every link naming it now names `object`.
    virtual void Swap(int index, Object* object);
    // Gives back one reference of a 1-based index: 1, or 0 for an index beyond the table.
    virtual int ReleaseStart(unsigned short index);
    // One more reference on the object's entry (made first when it has none); the 1-based index,
    // 0 for no object.
    virtual unsigned short AddLink(Object* object);
    virtual void SetObjectID(Object* object, int entry);

    // The 0-based entry for an object without one: the last freed slot, else a new one.
    int InsertObject(Object* object);
    // The object is freed: its entry keeps its references and reads as no object.
    void ReleaseEnd(unsigned short index);
    // Room for `objects` more objects' entries (free slots first) in one growth.
    void Reserve(int objects) { m_Entries.ReserveFor(objects - m_FreeSlots.Count()); }
    // Reports every entry still referenced, then empties the table.
    void FreeAll();

    int NumLinks() const { return m_Entries.Count(); }
    int NumFree() const { return m_FreeSlots.Count(); }
    Object* operator[](int index) const { return m_Entries[index - 1].pObject; }
    int GetReferenceCount(int index) const { return m_Entries[index - 1].usReferences; }
    unsigned int GetID(int index) const { return m_Entries[index - 1].uiClassId; }
    unsigned short FreeSlot(int i) const { return m_FreeSlots[i]; }
    // Storage reserved by both arrays, in bytes.
    int MemoryUsed() const;

private:
    DynamicArrayND<Entry, 64> m_Entries;
    DynamicArrayND<unsigned short, 16> m_FreeSlots;
};
