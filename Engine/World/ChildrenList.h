// ChildrenListNode: one parent's list of child objects, a node of the object manager's chain of
// children lists. The links say who the children are; a node whose parent or children are all gone
// is released by the frame update.
#pragma once

#include "Engine/World/LinkManager.h"
#include "Engine/World/ObjectLink.h"

class DataResource;

class ChildrenListNode {
public:
    ChildrenListNode() = default;
    ChildrenListNode(const ChildrenListNode&) = delete;
    ChildrenListNode& operator=(const ChildrenListNode&) = delete;

    // Unlinked, no parent, no children, reserved value 0.
    void Initialize();
    Object* GetParent() { return m_Parent.GetObject(); }
    void SetParent(Object* parent) { m_Parent.SetObject(parent); }
    LinkManager& GetChildren() { return m_Children; }
    unsigned int GetReserved() const { return m_dwReserved; }
    void SetReserved(unsigned int value) { m_dwReserved = value; }
    // Moves the children onto a parent that has moved, dropping the links of children that are
    // gone; false once the list has become empty.
    bool UpdateChildrenFrames();

    // The list part of an object's child-list record: parent, count, children, reserved value.
    // A child that no longer exists is saved as -1 and loads as an empty link.
    int Save(DataResource* res);
    int Load(DataResource* res);

    ChildrenListNode* m_pPrev = nullptr;
    ChildrenListNode* m_pNext = nullptr;

private:
    ObjectLink m_Parent;
    LinkManager m_Children;
    unsigned int m_dwReserved = 0;
};
