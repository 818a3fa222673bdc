// GenericBounding: whichever of the three bounding volumes fits an object best, answering the
// common questions (centre, overlap, plane side, frustum culling) by its type.
#pragma once

#include <cstdint>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"

class Plane;
class Frustum;
class SimpleFrame;

enum eGenericBoundingType : int32_t {
    eGenericBoundingABB = 0,
    eGenericBoundingOBB = 1,
    eGenericBoundingSphere = 2,
};

class GenericBounding {
public:
    GenericBounding() : m_OBB(), m_eType(eGenericBoundingOBB) {}
    explicit GenericBounding(const AlignedBoundingBox& b) : m_OBB(), m_eType(eGenericBoundingABB) {
        m_ABB = b;
    }
    explicit GenericBounding(const BoundingBox& b) : m_OBB(b), m_eType(eGenericBoundingOBB) {}
    explicit GenericBounding(const BoundingSphere& s) : m_OBB(), m_eType(eGenericBoundingSphere) { m_BS = s; }
    GenericBounding(const GenericBounding& o) : m_OBB(o.m_OBB), m_eType(o.m_eType) {}
    GenericBounding& operator=(const GenericBounding& o) {
        m_OBB = o.m_OBB;
        m_eType = o.m_eType;
        return *this;
    }

    eGenericBoundingType GetType() const { return m_eType; }
    // Sets the raw type tag without converting (for code that fills the storage itself).
    void SetType(eGenericBoundingType t) { m_eType = t; }

    // The storage viewed as each volume, whatever the current type.
    AlignedBoundingBox* pABB() { return &m_ABB; }
    BoundingBox* pOBB() { return &m_OBB; }
    BoundingSphere* pBS() { return &m_BS; }
    const AlignedBoundingBox* pABB() const { return &m_ABB; }
    const BoundingBox* pOBB() const { return &m_OBB; }
    const BoundingSphere* pBS() const { return &m_BS; }

    AlignedBoundingBox GetABB() const;
    BoundingBox GetOBB() const;
    BoundingSphere GetSphere() const;
    void GetCenter(VECTOR3D& out) const;
    VECTOR3D GetCenter() const;
    void ChangeType(eGenericBoundingType t);
    void TransformUnscaled(const SimpleFrame& f);

    bool DoesIntersect(const AlignedBoundingBox& b) const;
    bool DoesIntersect(const BoundingSphere& s) const;
    bool DoesIntersect(const BoundingBox& b) const;
    bool DoesIntersect(const GenericBounding& g) const;
    int PlaneSide(const Plane& p) const;

    bool IsOutsideFrustum(const Frustum& f) const;
    bool IsOutsideFrustum(const Frustum& f, unsigned int& mask) const;
    bool IsOutsideFrustum(const Frustum& f, const BoundingSphere& s) const;

private:
    union {
        AlignedBoundingBox m_ABB;
        BoundingBox m_OBB;
        BoundingSphere m_BS;
    };
    eGenericBoundingType m_eType;
};

static_assert(sizeof(GenericBounding) == 52, "GenericBounding is an oriented box's room and a type");
