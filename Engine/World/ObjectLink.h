// ObjectLink: a 16-bit, 1-based handle into the object manager's link table; 0 is no object. A
// link holds a reference on its row; a link whose object is gone reads as no object and gives up
// its reference.
#pragma once

class Object;

class ObjectLink {
public:
    ObjectLink() : m_usLink(0) {}
    explicit ObjectLink(Object* object) : m_usLink(0) { SetObject(object); }
    ObjectLink(const ObjectLink& other);
    ObjectLink(ObjectLink&& other) noexcept : m_usLink(other.m_usLink) { other.m_usLink = 0; }
    ObjectLink& operator=(const ObjectLink& other);
    ObjectLink& operator=(ObjectLink&& other) noexcept;
    ObjectLink& operator=(Object* object) {
        SetObject(object);
        return *this;
    }
    ~ObjectLink() { ReleaseObject(); }

    void SetObject(Object* object);
    void ReleaseObject();
    Object* GetObject();
    unsigned short GetLinkValue() const { return m_usLink; }

private:
    unsigned short m_usLink;
};
