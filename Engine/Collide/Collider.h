// Collider and ModelWalking: the per-mover objects the collision service hands out. The mover
// response (sweeping spheres through a polygon soup) and walking on other objects' models are not
// built yet; these hold what the service itself sets up and frees.
#pragma once

#include "Engine/World/ObjectLink.h"

class Object;

class Collider {
public:
    Collider() = default;
    Collider(const Collider&) = delete;
    Collider& operator=(const Collider&) = delete;
    virtual ~Collider() = default;
};

// Where a model walk stands: the walked object and the index of its polygon (negative for none).
struct ModelWalkingArgs {
    Object* m_pObject = nullptr;
    int m_bQuad = 0;
    int m_bSlidingAllowed = 0;
    int m_iPolygon = -1;
};

class ModelWalking {
public:
    ModelWalking(Object* host, float walkableSlope, float slideableSlope)
        : m_fWalkableSlope(walkableSlope), m_fSlideableSlope(slideableSlope) {
        m_Host = host;
    }
    ModelWalking(const ModelWalking&) = delete;
    ModelWalking& operator=(const ModelWalking&) = delete;

    Object* GetObject() { return m_WalkedObject.GetObject(); }
    ModelWalkingArgs* GetModelWalkingArgs() { return &m_Args; }

    ObjectLink m_Host;
    ObjectLink m_WalkedObject;
    ModelWalkingArgs m_Args;
    float m_fWalkableSlope;
    float m_fSlideableSlope;
};
