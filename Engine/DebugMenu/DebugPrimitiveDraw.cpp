// The debug primitives' drawing, the shared white texture and the game clock of the timed lines:
// the developer's view over the renderer, the landscape and the textures, which the debug
// service below them does not reach. The service itself queues the primitives.
#include <cmath>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/DebugPrimitive.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Texture/Texture.h"

namespace {

float GameStateTimeStep() { return g_GameState.GetTimeStep(); }

float (*s_pfnTimeStep)() = &GameStateTimeStep;

}  // namespace

float GetDebugTimeStep() { return s_pfnTimeStep(); }
void SetDebugTimeStepSource(float (*source)()) { s_pfnTimeStep = source ? source : &GameStateTimeStep; }

void DebugSphere::Render() const { g_pCoreRenderer->RenderSphere(m_vCentre, m_rRadius, m_Color); }

void DebugBox::Render() const { g_pCoreRenderer->RenderBox(m_vCorner, m_avEdges, m_Color); }

void DebugLine::Render() const { g_pCoreRenderer->RenderLine(m_avEnds, m_aColors); }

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
