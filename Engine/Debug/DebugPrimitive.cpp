#include "Engine/Debug/DebugPrimitive.h"

#include <cmath>

// ---- Primitives -----------------------------------------------------------------------------------

DebugBox::DebugBox(const VECTOR3D& corner, const VECTOR3D* edges, PackedColor colour)
    : m_vCorner(corner), m_avEdges{edges[0], edges[1], edges[2]}, m_Color(colour) {}

DebugLine::DebugLine(const VECTOR3D* ends, const PackedColor* colours)
    : m_avEnds{ends[0], ends[1]}, m_aColors{colours[0], colours[1]} {}

bool DebugLineTimed::ShouldDelete() {
    m_rTimeLeft -= GetDebugTimeStep();
    return m_rTimeLeft <= 0.0f;
}

DebugPolyLine::DebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours)
    : m_Points(points), m_Colors(colours) {
    while (m_Colors.Count() < m_Points.Count()) m_Colors.Add(PackedColor());
}

// ---- DebugPrimitiveList ---------------------------------------------------------------------------

DebugPrimitiveList::~DebugPrimitiveList() { Clear(); }

void DebugPrimitiveList::Clear() {
    for (DebugPrimitive* primitive : m_Primitives) delete primitive;
    m_Primitives.Clear();
}

void DebugPrimitiveList::AddDebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours,
                                          float width) {
    if (width > 0.0f) {
        for (int i = 0; i + 1 < points.Count(); ++i) {
            const PackedColor colour = i < colours.Count() ? colours[i] : PackedColor();
            AddDebugWideSegment(points[i], points[i + 1], colour, width);
        }
        return;
    }
    Add(new DebugPolyLine(points, colours));
}

void DebugPrimitiveList::AddDebugWideSegment(const VECTOR3D& a, const VECTOR3D& b, PackedColor colour,
                                             float width) {
    const VECTOR3D d = b - a;
    const float length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (length2 <= 1e-5f) return;
    const VECTOR3D e = d * (1.0f / std::sqrt(length2));
    const VECTOR3D& axis = (e.x == 0.0f && e.z == 0.0f) ? VECTOR3D::vUnitAxisX : VECTOR3D::vUnitAxisY;
    VECTOR3D u = axis.Cross(e);
    u.Normalize();
    const VECTOR3D v = u.Cross(e);
    const float h = width * 0.5f;
    DebugPolygon::GetWhiteTexture();
    // Two crossed quads, two triangles each, keep the segment visible from every side.
    for (const VECTOR3D& side : {u * h, v * h}) {
        const VECTOR3D triangles[2][3] = {{a + side, a - side, b - side}, {b - side, a + side, b + side}};
        for (const auto& t : triangles) {
            DebugPointArray points;
            for (const VECTOR3D& p : t) points.Add(p);
            Add(new DebugPolygon(points, colour));
        }
    }
}

void DebugPrimitiveList::RenderAll() const {
    for (const DebugPrimitive* primitive : m_Primitives) primitive->Render();
}

void DebugPrimitiveList::DeleteFinished() {
    for (int i = m_Primitives.Count() - 1; i >= 0; --i) {
        DebugPrimitive* primitive = m_Primitives[i];
        if (primitive->ShouldDelete()) {
            delete primitive;
            m_Primitives.RemoveSwapLast(i);
        }
    }
}
