#include "Engine/Light/LightSource.h"

#include <cmath>

#include "Engine/Debug/DebugFlags.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frame.h"
#include "Engine/Render/CoreRenderer.h"
#include "Engine/Render/Display.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kElem = 2048.0f;
constexpr unsigned int kLayerSearch = 5;

struct LayerRect {
    int x0, z0, x1, z1;
};

LayerRect RectOf(const VECTOR3D& c, float r) {
    return {static_cast<int>(std::floor((c.x - r) / kElem)), static_cast<int>(std::floor((c.z - r) / kElem)),
            static_cast<int>(std::ceil((c.x + r) / kElem)), static_cast<int>(std::ceil((c.z + r) / kElem))};
}

// Touching counts.
bool Overlaps(const Layer& l, const LayerRect& r) {
    return r.z1 >= l.GetZOrigin() && r.x1 >= l.GetXOrigin() && l.GetZOrigin() + l.Height() >= r.z0 &&
           l.GetXOrigin() + l.Width() >= r.x0;
}

bool ValidLayer(int layer) { return g_pLand && layer >= 0 && layer < g_pLand->NumLayers(); }

void SaveVector(DataResource* s, const VECTOR3D& v) { v.Save(s); }
void LoadVector(DataResource* s, VECTOR3D& v) { v.Load(s); }

}  // namespace

// ---- LightSource ----------------------------------------------------------------------------------

LightSource::LightSource()
    : m_eType(eLightNone), m_afColor{1.0f, 1.0f, 1.0f}, m_iId(0), m_dwFlags(kShouldSave), m_iLayer(-1) {}

LightSource::~LightSource() = default;

void LightSource::SetColor(PackedColor c) {
    m_afColor[0] = static_cast<float>(c.Red()) * (1.0f / 255.0f);
    m_afColor[1] = static_cast<float>(c.Green()) * (1.0f / 255.0f);
    m_afColor[2] = static_cast<float>(c.Blue()) * (1.0f / 255.0f);
}

void LightSource::SetPosition(const Frame& frame) {
    const VECTOR3D& p = frame.Translation();
    if (!HasMoved() && (p.x != m_vPosition.x || p.y != m_vPosition.y || p.z != m_vPosition.z)) Moved(true);
    m_vPosition = p;
}

void LightSource::AddToLayers() {
    if (!ValidLayer(m_iLayer)) return;
    m_dwFlags |= kAssociated;
    const BoundingSphere& s = GetBoundingSphere();
    const LayerRect rect = RectOf(s.center, s.radius);
    const Layer* home = g_pLand->GetLayer(m_iLayer);
    const LayerVisibilitySet& set = home->GetVisibilitySet();
    for (int i = 0; i < set.Count(); ++i) {
        Layer* l = g_pLand->GetLayer(set[i]);
        if (l && Overlaps(*l, rect)) l->AddLightSource(this);
    }
}

void LightSource::RemoveFromLayers(int layer, const VECTOR3D& centre, float radius) {
    if (!ValidLayer(layer)) return;
    m_dwFlags &= ~kAssociated;
    const LayerRect rect = RectOf(centre, radius);
    const Layer* home = g_pLand->GetLayer(layer);
    const LayerVisibilitySet& set = home->GetVisibilitySet();
    for (int i = 0; i < set.Count(); ++i) {
        Layer* l = g_pLand->GetLayer(set[i]);
        if (l && Overlaps(*l, rect) && l->NumVisibleLights() > 0) l->RemoveLightSource(this);
    }
}

void LightSource::RemoveFromLayers() {
    const BoundingSphere s = GetBoundingSphere();
    RemoveFromLayers(m_iLayer, s.center, s.radius);
}

void LightSource::Save(DataResource* s) {
    s->Write(static_cast<int>(m_eType));
    s->Write(static_cast<unsigned int>(m_dwFlags));
    for (float c : m_afColor) s->Write(c);
    SaveVector(s, m_vPosition);
    s->Write(m_iId);
    s->Write(m_iLayer);
}

void LightSource::Load(DataResource* s) {
    unsigned int flags = 0;
    s->Read(&flags);
    m_dwFlags = flags | kShouldSave;
    for (float& c : m_afColor) s->Read(&c);
    LoadVector(s, m_vPosition);
    s->Read(&m_iId);
    s->Read(&m_iLayer);
}

LightSource* LightSource::LoadLightSource(DataResource* s) {
    int type = 0;
    s->Read(&type);
    switch (type) {
        case eLightPoint:
            return new PointLightSource(s);
        case eLightDynamicPoint:
            return new DynamicPointLightSource(s);
        case eLightSpot:
            return new SpotLightSource(s);
        case eLightDynamicSpot:
            return new DynamicSpotLightSource(s);
        default:
            return nullptr;
    }
}

PackedColor LightSource::DebugColour() const {
    PackedColor c;
    c.Set(static_cast<unsigned int>(m_afColor[0] * 255.0f), static_cast<unsigned int>(m_afColor[1] * 255.0f),
          static_cast<unsigned int>(m_afColor[2] * 255.0f), 255);
    c.a = 0x80;
    return c;
}

// ---- point lights ---------------------------------------------------------------------------------

void PointLightSource::Initialize() {
    m_eType = eLightPoint;
    m_fRadius = 2048.0f;
}

PointLightSource::PointLightSource(const Frame& frame) {
    Initialize();
    m_vPosition = frame.Translation();
}

PointLightSource::PointLightSource(DataResource* s) {
    Initialize();
    LightSource::Load(s);
    s->Read(&m_fRadius);
}

const BoundingSphere& PointLightSource::GetBoundingSphere() const {
    static BoundingSphere sphere;
    sphere = BoundingSphere(m_vPosition, m_fRadius);
    return sphere;
}

void PointLightSource::Save(DataResource* s) {
    LightSource::Save(s);
    s->Write(m_fRadius);
}

void PointLightSource::MarkChanged() {
    if (!g_pLand) return;
    m_iLayer = g_pLand->LayerBelow(m_iLayer, m_vPosition, kLayerSearch);
    if (m_iLayer == -1) return;
    AddToLayers();
    const VECTOR3D r(m_fRadius, m_fRadius, m_fRadius);
    g_pLand->UpdateVertexLighting(AlignedBoundingBox(m_vPosition - r, m_vPosition + r), m_iLayer);
}

void PointLightSource::DebugRender() const {
    if (!g_pDisplay ||
        g_pDisplay->GetWorldSpaceFrustum().SphereIsOutside(BoundingSphere(m_vPosition, m_fRadius)))
        return;
    g_pCoreRenderer->RenderSphere(m_vPosition, m_fRadius, DebugColour());
}

DynamicPointLightSource::DynamicPointLightSource(const Frame& frame)
    : PointLightSource(frame), m_fLastRadius(0.0f) {
    m_eType = eLightDynamicPoint;
    m_dwFlags |= kDynamic;
}

DynamicPointLightSource::DynamicPointLightSource(DataResource* s) : PointLightSource(s) {
    m_eType = eLightDynamicPoint;
    m_vLastPosition = m_vPosition;
    m_fLastRadius = m_fRadius;
}

DynamicPointLightSource::~DynamicPointLightSource() = default;

void DynamicPointLightSource::Save(DataResource* s) { PointLightSource::Save(s); }

void DynamicPointLightSource::RemoveFromLayers() {
    LightSource::RemoveFromLayers(m_iLayer, m_vLastPosition, m_fLastRadius);
}

void DynamicPointLightSource::MarkChanged() {
    if (!g_pLand) return;
    const int old = m_iLayer;
    m_iLayer = g_pLand->LayerBelow(old, m_vPosition, kLayerSearch);
    if (old != -1 || m_iLayer != -1) {
        LightSource::RemoveFromLayers(old, m_vLastPosition, m_fLastRadius);
        AddToLayers();
    }
    if (g_pDebugFlags->GetState(DEBUGFLAG_ENABLE_SHADOWS) &&
        (m_vPosition - camera.worldFrame.Translation()).Mag2() - m_fRadius * m_fRadius < rMaxShadowDist)
        g_Shadows.UpdateShadowsWithLight(this);
    m_vLastPosition = m_vPosition;
    m_fLastRadius = m_fRadius;
}

// ---- spot lights ----------------------------------------------------------------------------------

SpotLightSource::SpotLightSource(const Frame& frame, float length, float startRadius, float endRadius)
    : m_f1_R(0.0f), m_f1_Lp(0.0f), m_fLs(0.0f), m_fL(length), m_fR0(startRadius), m_fR1(endRadius) {
    m_eType = eLightSpot;
    if (!(m_fR1 > m_fR0)) m_fR1 = m_fR0 + 0.1f;
    ComputeCone();
    SpotLightSource::SetPosition(frame);
}

SpotLightSource::SpotLightSource(DataResource* s)
    : m_f1_R(0.0f), m_f1_Lp(0.0f), m_fLs(0.0f), m_fL(0.0f), m_fR0(0.0f), m_fR1(0.0f) {
    m_eType = eLightSpot;
    LightSource::Load(s);
    LoadVector(s, m_vDirection);
    s->Read(&m_f1_Lp);
    s->Read(&m_f1_R);
    s->Read(&m_fLs);
    s->Read(&m_fL);
    s->Read(&m_fR0);
    s->Read(&m_fR1);
}

void SpotLightSource::ComputeCone() {
    const float d = m_fR1 - m_fR0;
    m_f1_R = m_fL / d;
    m_fLs = m_fR0 * m_fL / d;
    m_f1_Lp = 1.0f / (m_fR1 * m_fL / d);
}

void SpotLightSource::SetPosition(const Frame& frame) {
    Moved(true);
    const VECTOR3D axis = frame.GetAxis(2);
    m_vDirection = -(axis * frame.invLength.z);
    m_vPosition = frame.Translation() - m_vDirection * m_fLs;
    if (g_pLand) m_iLayer = g_pLand->LayerBelow(m_iLayer, frame.Translation(), kLayerSearch);
}

const BoundingSphere& SpotLightSource::GetBoundingSphere() const {
    static BoundingSphere sphere;
    const float lp = 1.0f / m_f1_Lp;
    const float r = (m_fR1 * m_fR1 + lp * lp) / (2.0f * lp);
    sphere = BoundingSphere(m_vPosition + m_vDirection * r, r);
    return sphere;
}

void SpotLightSource::Save(DataResource* s) {
    LightSource::Save(s);
    SaveVector(s, m_vDirection);
    s->Write(m_f1_Lp);
    s->Write(m_f1_R);
    s->Write(m_fLs);
    s->Write(m_fL);
    s->Write(m_fR0);
    s->Write(m_fR1);
}

void SpotLightSource::DebugRender() const {
    if (!g_pDisplay || g_pDisplay->GetWorldSpaceFrustum().SphereIsOutside(GetBoundingSphere())) return;
    static float cosines[13], sines[13];
    static bool tables = false;
    if (!tables) {
        for (int i = 0; i < 13; ++i) {
            const double a = i * 30.0 * 3.14159265358979323846 / 180.0;
            cosines[i] = static_cast<float>(std::cos(a));
            sines[i] = static_cast<float>(std::sin(a));
        }
        tables = true;
    }
    const VECTOR3D ref = m_vDirection.y == 1.0f ? VECTOR3D(0, 0, 1) : VECTOR3D(0, 1, 0);
    const VECTOR3D u = m_vDirection.Cross(ref).Normalized();
    const VECTOR3D v = m_vDirection.Cross(u);
    const PackedColor c = DebugColour();
    const PackedColor colours[2] = {c, c};
    const VECTOR3D start = m_vPosition + m_vDirection * m_fLs;
    const VECTOR3D end = start + m_vDirection * m_fL;
    auto point = [&](const VECTOR3D& centre, float radius, int i) {
        return centre + (u * cosines[i] + v * sines[i]) * radius;
    };
    auto line = [&](const VECTOR3D& a, const VECTOR3D& b) {
        const VECTOR3D ends[2] = {a, b};
        g_pCoreRenderer->RenderLine(ends, colours);
    };
    for (int i = 0; i < 12; ++i) {
        line(start, point(start, m_fR0, i));
        line(point(start, m_fR0, i), point(start, m_fR0, i + 1));
        line(point(start, m_fR0, i), point(end, m_fR1, i));
        line(end, point(end, m_fR1, i));
        line(point(end, m_fR1, i), point(end, m_fR1, i + 1));
    }
}

DynamicSpotLightSource::DynamicSpotLightSource(const Frame& frame, float length, float startRadius,
                                               float endRadius)
    : SpotLightSource(frame, length, startRadius, endRadius) {
    m_eType = eLightDynamicSpot;
    m_dwFlags |= kDynamic;
}

DynamicSpotLightSource::DynamicSpotLightSource(DataResource* s) : SpotLightSource(s) {
    m_eType = eLightDynamicSpot;
}

DynamicSpotLightSource::~DynamicSpotLightSource() = default;

void DynamicSpotLightSource::SetPosition(const Frame& frame) {
    RemoveFromLayers();
    SpotLightSource::SetPosition(frame);
    AddToLayers();
}

void DynamicSpotLightSource::ResetPosition() {
    Moved(true);
    const float oldLs = m_fLs;
    ComputeCone();
    m_vPosition += m_vDirection * (oldLs - m_fLs);
    if (g_pLand) m_iLayer = g_pLand->LayerBelow(m_iLayer, m_vPosition, kLayerSearch);
    AddToLayers();
}

void DynamicSpotLightSource::ResetLength(float length) {
    RemoveFromLayers();
    // A cone of no length has no bounds (its sphere's radius divides by the length): the shortest
    // is a tenth of a world unit, as the end radius keeps a tenth above the start's.
    m_fL = length > 0.1f ? length : 0.1f;
    ResetPosition();
}

void DynamicSpotLightSource::ResetEndRadius(float radius) {
    RemoveFromLayers();
    m_fR1 = radius > m_fR0 + 0.1f ? radius : m_fR0 + 0.1f;
    ResetPosition();
}
