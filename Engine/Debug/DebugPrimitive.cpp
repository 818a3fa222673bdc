#include "Engine/Debug/DebugPrimitive.h"

#include "Engine/Render/CoreRenderer.h"

#include "Engine/Core/GameState.h"

namespace {

float GameStateTimeStep() { return g_GameState.GetTimeStep(); }

float (*s_pfnTimeStep)() = &GameStateTimeStep;

}  // namespace

float GetDebugTimeStep() { return s_pfnTimeStep(); }
void SetDebugTimeStepSource(float (*source)()) { s_pfnTimeStep = source ? source : &GameStateTimeStep; }

// ---- Primitives -----------------------------------------------------------------------------------

void DebugSphere::Render() const { g_pCoreRenderer->RenderSphere(m_vCentre, m_rRadius, m_Color); }

DebugBox::DebugBox(const VECTOR3D& corner, const VECTOR3D* edges, PackedColor colour)
    : m_vCorner(corner), m_avEdges{edges[0], edges[1], edges[2]}, m_Color(colour) {}

void DebugBox::Render() const { g_pCoreRenderer->RenderBox(m_vCorner, m_avEdges, m_Color); }

DebugLine::DebugLine(const VECTOR3D* ends, const PackedColor* colours)
    : m_avEnds{ends[0], ends[1]}, m_aColors{colours[0], colours[1]} {}

void DebugLine::Render() const { g_pCoreRenderer->RenderLine(m_avEnds, m_aColors); }

bool DebugLineTimed::ShouldDelete() {
    m_rTimeLeft -= GetDebugTimeStep();
    return m_rTimeLeft <= 0.0f;
}

DebugPolyLine::DebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours)
    : m_Points(points), m_Colors(colours) {
    while (m_Colors.Count() < m_Points.Count()) m_Colors.Add(PackedColor());
}

void DebugPolyLine::Render() const {
    g_pCoreRenderer->RenderPolyLine(m_Points.Data(), m_Colors.Data(), m_Points.Count());
}

Texture* DebugPolygon::sm_ptxWhite = nullptr;

// The texture database does not exist yet: polygons are filled untextured until it does.
Texture* DebugPolygon::GetWhiteTexture() { return sm_ptxWhite; }

void DebugPolygon::Render() const {
    g_pCoreRenderer->RenderPolygon(m_Points.Data(), m_Points.Count(), m_Color, sm_ptxWhite);
}

// No landscape layers exist yet, so no layer is ever found and nothing is drawn.
void DebugShowLU::Render() const {}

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

void DebugPrimitiveList::AddDebugWideSegment(const VECTOR3D& from, const VECTOR3D& to, PackedColor colour,
                                             float width) {
    // A square tube around the segment: side offsets across it horizontally and vertically.
    const VECTOR3D along = to - from;
    VECTOR3D side = along.Cross(VECTOR3D::vUnitAxisY);
    if (side.Normalize() == 0.0f) side = VECTOR3D::vUnitAxisX;
    VECTOR3D up = side.Cross(along);
    if (up.Normalize() == 0.0f) up = VECTOR3D::vUnitAxisY;
    const float half = width * 0.5f;
    side *= half;
    up *= half;

    const VECTOR3D offsets[4] = {side + up, side - up, -side - up, -side + up};
    for (int face = 0; face < 4; ++face) {
        const VECTOR3D& a = offsets[face];
        const VECTOR3D& b = offsets[(face + 1) % 4];
        DebugPointArray quad;
        quad.Add(from + a);
        quad.Add(to + a);
        quad.Add(to + b);
        quad.Add(from + b);
        Add(new DebugPolygon(quad, colour));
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
