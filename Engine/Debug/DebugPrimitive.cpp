#include "Engine/Debug/DebugPrimitive.h"

#include "Engine/Render/CoreRenderer.h"

#include <cmath>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Texture/Texture.h"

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

Texture* DebugPolygon::GetWhiteTexture() {
    if (sm_ptxWhite) return sm_ptxWhite;
    auto* white = new Texture(0);
    white->Create(8, 8, 16, 0x210000, nullptr);
    unsigned char* surface = nullptr;
    if (white->SoftwareLock(&surface, 2) && surface) {
        std::memset(surface, 0xFF, 8 * 8 * 2);
        white->SoftwareUnlock();
    }
    white->Validate();
    if (white->CheckHardwareValid()) {
        sm_ptxWhite = white;
        return white;
    }
    delete white;
    return nullptr;
}

void DebugPolygon::Render() const {
    // Fewer than three points would make the drawing read past the copy.
    if (!sm_ptxWhite || m_Points.Count() < 3) return;
    g_pCoreRenderer->SetTexture(sm_ptxWhite);
    const int n = m_Points.Count();
    DebugColorArray colours;
    for (int i = 0; i < n; ++i) colours.Add(m_Color);
    g_pCoreRenderer->TransformAndRenderPoly(m_Points.Data(), colours.Data(), n, true, true);
}

void DebugShowLU::Render() const {
    const int index = g_pLand->GetLayerIndexFromId(static_cast<unsigned int>(m_iLayerId));
    const Layer* layer = g_pLand->GetLayer(index);
    if (!layer || m_iX < 0 || m_iZ < 0 || m_iX >= layer->Width() || m_iZ >= layer->Height()) return;
    // The outline floats 80 units above the ground so that it is not hidden by it.
    auto corner = [&](int dx, int dz) {
        return VECTOR3D(static_cast<float>(m_iX + dx + layer->GetXOrigin()) * kLandElemSize,
                        layer->VertHeight(m_iX + dx, m_iZ + dz) + 80.0f,
                        static_cast<float>(m_iZ + dz + layer->GetZOrigin()) * kLandElemSize);
    };
    const VECTOR3D p00 = corner(0, 0), p10 = corner(1, 0), p01 = corner(0, 1), p11 = corner(1, 1);
    const uint16_t flags = layer->Elem(m_iX, m_iZ)->m_wFlags;
    const bool set = flags & kElemDiagonal;
    PackedColor colours[4];
    for (int i = 0; i < 4; ++i)
        colours[i] =
            m_Colors.Count() == 0 ? PackedColor() : m_Colors[i < m_Colors.Count() ? i : m_Colors.Count() - 1];
    if (!(flags & (kElemNoTriangle1 | 0x10))) {
        const VECTOR3D t[4] = {p00, p01, set ? p11 : p10, p00};
        g_pCoreRenderer->RenderPolyLine(t, colours, 4);
    }
    if (!(flags & (kElemNoTriangle2 | 0x20))) {
        const VECTOR3D t[4] = {set ? p00 : p01, p11, p10, set ? p00 : p01};
        g_pCoreRenderer->RenderPolyLine(t, colours, 4);
    }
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
