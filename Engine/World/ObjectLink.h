// ObjectLink: a 16-bit, 1-based handle into the object manager's link table; 0 is no object. A link
// holds one reference on its entry; a link whose object is gone reads as no object and gives its
// reference back, and an entry is reused only once no link holds it, so a stale link never names
// another object.
#pragma once

class Object;
class DataResource;

class ObjectLink {
public:
    ObjectLink() : m_usLink(0) {}
    explicit ObjectLink(Object* object) : m_usLink(0) { SetObject(object); }
    ObjectLink(const ObjectLink& other) : m_usLink(0) { *this = other; }
    ObjectLink& operator=(const ObjectLink& other);
    // A move hands the reference over without touching the table: growing arrays of links move
    // them, and a copy there cost a table reference taken and given back per link.
    ObjectLink(ObjectLink&& other) noexcept : m_usLink(other.m_usLink) { other.m_usLink = 0; }
    ObjectLink& operator=(ObjectLink&& other) noexcept {
        if (this != &other) {
            ReleaseObject();
            m_usLink = other.m_usLink;
            other.m_usLink = 0;
        }
        return *this;
    }
    ObjectLink& operator=(Object* object) {
        SetObject(object);
        return *this;
    }
    ~ObjectLink() { ReleaseObject(); }

    void SetObject(Object* object);
    void ReleaseObject();
    // The object, or null; a link whose object was freed clears itself.
    Object* GetObject();
    // The entry's object without a bounds check and without giving back a dead reference.
    Object* GetObjectConst() const;
    unsigned short GetLinkValue() const { return m_usLink; }
    static int Compare(const ObjectLink& a, const ObjectLink& b) {
        return a.m_usLink < b.m_usLink ? -1 : (a.m_usLink > b.m_usLink ? 1 : 0);
    }

    // A link is saved as the object's index in the save's object table (-1 none).
    int Save(DataResource* res);
    int Load(DataResource* res);

private:
    void Take(Object* object);

    unsigned short m_usLink;
};

static_assert(sizeof(ObjectLink) == 2, "a link is one 16-bit handle");
