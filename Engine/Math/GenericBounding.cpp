#include "Engine/Math/GenericBounding.h"

#include "Engine/Math/Frustum.h"
#include "Engine/Math/Plane.h"
#include "Engine/Math/SimpleFrame.h"

AlignedBoundingBox GenericBounding::GetABB() const {
    AlignedBoundingBox a;
    switch (m_eType) {
        case eGenericBoundingABB:
            a = m_ABB;
            break;
        case eGenericBoundingOBB:
            a = m_OBB;
            break;
        case eGenericBoundingSphere:
            a = m_BS;
            break;
    }
    return a;
}

BoundingBox GenericBounding::GetOBB() const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return static_cast<BoundingBox>(m_ABB);
        case eGenericBoundingOBB:
            return m_OBB;
        case eGenericBoundingSphere:
            return static_cast<BoundingBox>(m_BS);
    }
    return BoundingBox();
}

BoundingSphere GenericBounding::GetSphere() const {
    BoundingSphere s;
    switch (m_eType) {
        case eGenericBoundingABB:
            s = m_ABB;
            break;
        case eGenericBoundingOBB:
            s = m_OBB;
            break;
        case eGenericBoundingSphere:
            s = m_BS;
            break;
    }
    return s;
}

void GenericBounding::GetCenter(VECTOR3D& out) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            m_ABB.GetCenter(out);
            break;
        case eGenericBoundingOBB:
            m_OBB.GetCenter(out);
            break;
        case eGenericBoundingSphere:
            out = m_BS.center;
            break;
    }
}

VECTOR3D GenericBounding::GetCenter() const {
    VECTOR3D c;
    GetCenter(c);
    return c;
}

void GenericBounding::ChangeType(eGenericBoundingType t) {
    if (t == m_eType) return;
    switch (t) {
        case eGenericBoundingABB: {
            const AlignedBoundingBox a = GetABB();
            m_ABB = a;
            break;
        }
        case eGenericBoundingOBB: {
            const BoundingBox b = GetOBB();
            m_OBB = b;
            break;
        }
        case eGenericBoundingSphere: {
            const BoundingSphere s = GetSphere();
            m_BS = s;
            break;
        }
        default:
            return;
    }
    m_eType = t;
}

void GenericBounding::TransformUnscaled(const SimpleFrame& f) {
    ChangeType(eGenericBoundingSphere);
    if (m_eType == eGenericBoundingSphere) m_BS.center = f.TransformPoint(m_BS.center);
}

bool GenericBounding::DoesIntersect(const AlignedBoundingBox& b) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return m_ABB.Overlaps(b);
        case eGenericBoundingOBB:
            return static_cast<AlignedBoundingBox>(m_OBB).Overlaps(b);
        case eGenericBoundingSphere:
            return b.DoesIntersect(m_BS);
    }
    return false;
}

bool GenericBounding::DoesIntersect(const BoundingSphere& s) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return m_ABB.DoesIntersect(s);
        case eGenericBoundingOBB:
            return static_cast<AlignedBoundingBox>(m_OBB).DoesIntersect(s);
        case eGenericBoundingSphere:
            return s.DoesIntersect(m_BS);
    }
    return false;
}

bool GenericBounding::DoesIntersect(const BoundingBox& b) const {
    return DoesIntersect(static_cast<AlignedBoundingBox>(b));
}

bool GenericBounding::DoesIntersect(const GenericBounding& g) const {
    switch (g.m_eType) {
        case eGenericBoundingOBB:
            return DoesIntersect(g.m_OBB);
        case eGenericBoundingABB:
            return DoesIntersect(g.m_ABB);
        case eGenericBoundingSphere:
            return DoesIntersect(g.m_BS);
    }
    return false;
}

int GenericBounding::PlaneSide(const Plane& p) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return p.BoxSide(m_ABB, 0.0f);
        case eGenericBoundingOBB:
            return p.OrientedBoxSide(m_OBB, 0.0f);
        case eGenericBoundingSphere: {
            const float d = p.normal.Dot(m_BS.center) - p.d;
            if (d > m_BS.radius) return 0;
            if (d < -m_BS.radius) return 1;
            return 2;
        }
    }
    return 2;
}

bool GenericBounding::IsOutsideFrustum(const Frustum& f) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return f.BBoxIsOutside(m_ABB);
        case eGenericBoundingOBB:
            return f.OrientedBoxIsOutside(m_OBB);
        case eGenericBoundingSphere:
            return f.SphereIsOutside(m_BS);
    }
    return false;
}

bool GenericBounding::IsOutsideFrustum(const Frustum& f, unsigned int& mask) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return f.BBoxIsOutside(m_ABB, mask);
        case eGenericBoundingOBB:
            return f.OrientedBoxIsOutside(m_OBB, mask);
        case eGenericBoundingSphere:
            return f.SphereIsOutside(m_BS, mask);
    }
    return false;
}

bool GenericBounding::IsOutsideFrustum(const Frustum& f, const BoundingSphere& s) const {
    switch (m_eType) {
        case eGenericBoundingABB:
            return f.BBoxIsOutside(m_ABB);
        case eGenericBoundingOBB:
            return f.OrientedBoxIsOutside(m_OBB, s);
        case eGenericBoundingSphere:
            return f.SphereIsOutside(m_BS);
    }
    return false;
}
