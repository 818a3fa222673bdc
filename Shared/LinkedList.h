// Intrusive list nodes. Records derive from a node and put their own fields after it.
#pragma once

// A node of a null-terminated doubly linked list. The list's head pointer belongs to its owner.
struct DoubleLinkNode {
    DoubleLinkNode* next;
    DoubleLinkNode* prev;

    DoubleLinkNode() : next(nullptr), prev(nullptr) {}

    void InitLinks() {
        next = nullptr;
        prev = nullptr;
    }
    void Initialize() { InitLinks(); }

    // Links this node in after `node`.
    void InsertAfter(DoubleLinkNode* node) {
        prev = node;
        next = node->next;
        if (next) next->prev = this;
        node->next = this;
    }

    // Takes the node out; a head pointer that named it is the owner's to update.
    void Unlink() {
        if (prev) prev->next = next;
        if (next) next->prev = prev;
        InitLinks();
    }
};

// A node of a circular doubly linked list whose head is itself a node. An unlinked node and an
// empty head point to themselves.
struct CircularLinkNode {
    CircularLinkNode* next;
    CircularLinkNode* prev;

    CircularLinkNode() : next(this), prev(this) {}

    void InitLinks() {
        next = this;
        prev = this;
    }
    void Initialize() { InitLinks(); }

    // Links this node in as the first of `head`'s list: the newest comes first, the oldest is
    // head->prev.
    void InsertAfter(CircularLinkNode* head) {
        prev = head;
        next = head->next;
        head->next = this;
        next->prev = this;
    }

    void Unlink() {
        prev->next = next;
        next->prev = prev;
        InitLinks();
    }

    bool IsEmpty() const { return next == this; }  // as a head: no nodes
    bool IsLinked() const { return next != this; }
};
