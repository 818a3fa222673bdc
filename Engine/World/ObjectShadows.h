// ObjectShadows: the shadow an object's visibility pass asks for (Engine/Light/ShadowManager.h).
// The shadow manager implements it; the pass, which lies below the lights, reaches it here.
#pragma once

class Object;

class ObjectShadows {
public:
    // Registers the object's shadow (its map's size, where it is projected); 1 when it was added.
    virtual int AddShadow(Object* object, unsigned int size, unsigned int flags) = 0;

protected:
    ~ObjectShadows() = default;
};

// The shadow manager (g_Shadows); the lights define it.
ObjectShadows& TheObjectShadows();
