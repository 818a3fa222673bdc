// The landscape: its layers, the point queries on a layer, the layer searches, and the links that
// keep objects on the layers under them.
#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Object.h"
#include "Include/ThreadSafe.h"

Landscape g_Land;
Landscape* g_pLand = &g_Land;

ObjectLandLinks* ActiveObjectLandLinks() { return g_pLand; }
ObjectLandLinks& TheObjectLandLinks() { return g_Land; }

int CameraLayerBelow(int layer, float x, float y, float z, unsigned int flags) {
    return g_pLand ? g_pLand->LayerBelow(layer, x, y, z, flags) : layer;
}

namespace {

// A position beyond the int range of elements, or not a number, lies in no element: it is held at
// the range's low end, the value the conversion gave such positions on this host, instead of
// converting out of range.
int ElemOf(float v) {
    const float e = v / kLandElemSize;
    if (!(e > -2147483648.0f) || e >= 2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(e);
}

}  // namespace

Landscape::Landscape()
    : m_uWidth(0),
      m_uHeight(0),
      m_iPreMoveQuadrant(0),
      m_iPreMoveElemX(0),
      m_iPreMoveElemZ(0),
      m_aiPreMovePair{0, 0},
      m_aiPreMoveSaved{0, 0},
      m_iLayerWalkNumber(0) {
    m_abbWorld.SetInvalid();
}

Landscape::~Landscape() { FreeLayers(); }

void Landscape::FreeLayers() {
    Layer::FreeWaterHeightField();
    m_daLayers.Clear();
    m_LayerHeap.FreeAll();
    m_LandMaterials.Free();
}

void Landscape::Reset() {
    ServiceTrace::Record("Landscape::Reset");
    FreeLayers();
}

int Landscape::SetSize(unsigned int width, unsigned int height) {
    if (width > kLandMaxElems || height > kLandMaxElems) return 1;
    m_uWidth = width;
    m_uHeight = height;
    return 0;
}

int Landscape::GetLayerIndexFromId(unsigned int id) const {
    for (int i = 0; i < m_daLayers.Count(); ++i)
        if (static_cast<unsigned int>(m_daLayers[i]->GetID()) == id) return i;
    return -1;
}

Layer* Landscape::GetLayerById(unsigned int id, int* index) const {
    const int i = GetLayerIndexFromId(id);
    if (i < 0) return nullptr;
    if (index) *index = i;
    return m_daLayers[i];
}

Layer* Landscape::TakeLayer() {
    Layer* layer = m_LayerHeap.Allocate();
    layer->m_pLand = this;
    return layer;
}

void Landscape::ReturnLayer(Layer* layer) {
    layer->~Layer();
    m_LayerHeap.Free(layer);
    new (layer) Layer;
}

int Landscape::AddLayer(unsigned int width, unsigned int height, const VECTOR3D& origin) {
    Layer* layer = TakeLayer();
    if (layer->Allocate(width, height) != 0) {
        ReturnLayer(layer);
        return 1;
    }
    m_daLayers.Add(layer);
    layer->m_vOrigin = origin;
    layer->m_iXOrigin = ElemOf(origin.x);
    layer->m_iZOrigin = ElemOf(origin.z);
    layer->m_eType = eLayerFloor;
    layer->m_GlobalLighting.m_vDirection = VECTOR3D(-0.5773503f, 0.5773503f, -0.5773503f);
    layer->m_GlobalLighting.m_vColor = VECTOR3D(0.5625f, 0.5625f, 0.5625f);
    layer->m_GlobalLighting.m_vAmbient = VECTOR3D(0.4375f, 0.4375f, 0.4375f);
    layer->m_GlobalLighting.m_dwWord = 0;
    return 0;
}

void Landscape::DeleteLayer(int i) {
    ReturnLayer(m_daLayers[i]);
    m_daLayers.Remove(i);
}

void Landscape::MoveLayerBefore(int from, int before) {
    m_daLayers.Grow(1);
    for (int k = m_daLayers.Count() - 1; k > before; --k) m_daLayers[k] = m_daLayers[k - 1];
    m_daLayers[before] = nullptr;
    const int src = from >= before ? from + 1 : from;
    m_daLayers[before] = m_daLayers[src];
    m_daLayers.Remove(src);
}

void Landscape::AddABB(const AlignedBoundingBox& box) {
    for (int k = 0; k < 3; ++k) {
        if (box.min[k] < m_abbWorld.min[k]) m_abbWorld.min[k] = box.min[k];
        if (box.max[k] > m_abbWorld.max[k]) m_abbWorld.max[k] = box.max[k];
    }
}

void Landscape::SavePreMove() {
    m_aiPreMoveSaved[0] = m_aiPreMovePair[0];
    m_aiPreMoveSaved[1] = m_aiPreMovePair[1];
    m_aiPreMovePair[1] = 0;
}

void Landscape::RestorePreMove() {
    m_aiPreMovePair[0] = m_aiPreMoveSaved[0];
    m_aiPreMovePair[1] = m_aiPreMoveSaved[1];
}

int Landscape::TextureIndexOf(DataUnitID id) {
    const int found = m_LandMaterials.GetMaterialByTextureId(id);
    if (found >= 0) return found;
    return m_LandMaterials.AddTextureNoDuplicates(id);
}

void GetWorldRect(const AlignedBoundingBox& box, RECT& r) {
    r.left = static_cast<int>(box.min.x / kLandElemSize);
    r.top = static_cast<int>(box.min.z / kLandElemSize);
    r.right = static_cast<int>((box.max.x + 1024.0f) / kLandElemSize);
    r.bottom = static_cast<int>((box.max.z + 1024.0f) / kLandElemSize);
}

// ---- element and triangle rules ---------------------------------------------------------------

float Landscape::InterpolateQuad(float u, float v, const float* h, const LandElement* e) {
    const bool first = ElemTriangle(e, u, v) == 1;
    if (e->m_wFlags & kElemDiagonal) {
        if (first) return h[2] + (h[3] - h[2]) * u + (h[0] - h[2]) * (1.0f - v);
        return h[1] + (h[0] - h[1]) * (1.0f - u) + (h[3] - h[1]) * v;
    }
    if (first) return h[0] + (h[1] - h[0]) * u + (h[2] - h[0]) * v;
    return h[3] + (h[2] - h[3]) * (1.0f - u) + (h[1] - h[3]) * (1.0f - v);
}

int Landscape::GetTriangle(int, int, float x, float z, const LandElement* e) {
    const float fx = x / kLandElemSize - static_cast<float>(ElemOf(x));
    const float fz = z / kLandElemSize - static_cast<float>(ElemOf(z));
    return ElemTriangle(e, fx, fz);
}

int Landscape::GetQuadrant(int, int, float x, float z, const LandElement*) {
    const float fx = x / kLandElemSize - static_cast<float>(ElemOf(x));
    const float fz = z / kLandElemSize - static_cast<float>(ElemOf(z));
    if (fz <= 1.0f - fx) return fz < fx ? 1 : 2;
    return fz >= fx ? 3 : 4;
}

LandElement* Landscape::Element(int layer, const VECTOR3D& p) {
    const int ex = ElemOf(p.x), ez = ElemOf(p.z);
    if (ex < 0 || ez < 0 || ex >= static_cast<int>(m_uWidth) || ez >= static_cast<int>(m_uHeight))
        return nullptr;
    if (layer == -1) layer = LayerBelow(-1, p.x, p.y, p.z, kLayerGround);
    const Layer* l = GetLayer(layer);
    if (!l || !l->IsElemInLayerRect(ex, ez)) return nullptr;  // a point off the layer has no element
    return l->Elem(ex - l->m_iXOrigin, ez - l->m_iZOrigin);
}

int Landscape::GetElemTriangle(int layer, const VECTOR3D& p) {
    const Layer* l = GetLayer(layer);
    return l ? l->GetElemTriangle(p) : 0;
}

DataUnitID Landscape::ElemTexture(int layer, const VECTOR3D& p) {
    if (GetElemTriangle(layer, p) == 0) return 0;
    const LandElement* e = Element(layer, p);
    if (!e) return 0;
    const int16_t index = static_cast<int16_t>(e->m_wTexture);
    if (index < 0 || index >= m_LandMaterials.Size()) return 0;
    return m_LandMaterials.GetTextureId(index);
}

float Landscape::VertHeight(int layer, const VECTOR3D& p) const {
    const int vx = ElemOf(p.x + 1024.0f), vz = ElemOf(p.z + 1024.0f);
    if (vx < 0 || vz < 0 || vx >= static_cast<int>(m_uWidth) || vz >= static_cast<int>(m_uHeight))
        return 0.0f;
    if (layer == -1) layer = LayerBelow(-1, p.x, p.y, p.z, kLayerGround);
    const Layer* l = GetLayer(layer);
    if (!l || !l->IsVertInLayerRect(vx, vz)) return 0.0f;
    return l->VertHeight(vx - l->m_iXOrigin, vz - l->m_iZOrigin);
}

unsigned int Landscape::VertFlag(int layer, const VECTOR3D& p) const {
    const int vx = ElemOf(p.x + 1024.0f), vz = ElemOf(p.z + 1024.0f);
    if (vx < 0 || vz < 0 || vx >= static_cast<int>(m_uWidth) || vz >= static_cast<int>(m_uHeight)) return 0;
    if (layer == -1) layer = LayerBelow(-1, p.x, p.y, p.z, kLayerGround);
    const Layer* l = GetLayer(layer);
    if (!l || !l->IsVertInLayerRect(vx, vz)) return 0;
    return l->VertFlag(vx - l->m_iXOrigin, vz - l->m_iZOrigin);
}

VECTOR3D Landscape::CommonVertexPosition(int layer, float x, float z) {
    const Layer* l = GetLayer(layer);
    const int ex = ElemOf(x), ez = ElemOf(z);
    if (!l || !l->IsElemInLayerRect(ex, ez)) return VECTOR3D();
    const int lx = ex - l->m_iXOrigin, lz = ez - l->m_iZOrigin;
    const bool set = l->Elem(lx, lz)->m_wFlags & kElemDiagonal;
    const int cx = set ? lx : lx + 1;
    return VECTOR3D(static_cast<float>(ex + (set ? 0 : 1)) * kLandElemSize, l->VertHeight(cx, lz),
                    static_cast<float>(ez) * kLandElemSize);
}

VECTOR3D Landscape::VertexPosition(int layer, float x, float, float z, int corner) {
    if (x < 0.0f || z < 0.0f || x > WorldWidth() || z > WorldHeight()) return VECTOR3D();
    const Layer* l = GetLayer(layer);
    const int ex = ElemOf(x), ez = ElemOf(z);
    if (!l || !l->IsElemInLayerRect(ex, ez) || corner < 0 || corner > 2) return VECTOR3D();
    const int lx = ex - l->m_iXOrigin, lz = ez - l->m_iZOrigin;
    const LandElement* e = l->Elem(lx, lz);
    const int tri = GetTriangle(ex, ez, x, z, e);
    // Corner offsets (X, Z) by diagonal and triangle, numbered as the triangle table lists them.
    static const int kCorners[2][2][3][2] = {
        {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {1, 1}}},
        {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
    };
    const int* c = kCorners[(e->m_wFlags & kElemDiagonal) ? 1 : 0][tri - 1][corner];
    return VECTOR3D(static_cast<float>(ex + c[0]) * kLandElemSize, l->VertHeight(lx + c[0], lz + c[1]),
                    static_cast<float>(ez + c[1]) * kLandElemSize);
}

void Landscape::GetActualElementVerts(const Layer* layer, int lx, int lz, VECTOR3D* out) {
    const float base = layer->GetYOrigin();
    const float x0 = static_cast<float>(lx) * kLandElemSize, z0 = static_cast<float>(lz) * kLandElemSize;
    out[0] = VECTOR3D(x0, layer->VertHeight(lx, lz) - base, z0);
    out[1] = VECTOR3D(x0 + kLandElemSize, layer->VertHeight(lx + 1, lz) - base, z0);
    out[2] = VECTOR3D(x0 + kLandElemSize, layer->VertHeight(lx + 1, lz + 1) - base, z0 + kLandElemSize);
    out[3] = VECTOR3D(x0, layer->VertHeight(lx, lz + 1) - base, z0 + kLandElemSize);
}

VECTOR3D Landscape::FindLowestPolyEdge(int layer, float x, float y, float z, VECTOR3D* corner) {
    const VECTOR3D c0 = VertexPosition(layer, x, y, z, 0), c1 = VertexPosition(layer, x, y, z, 1),
                   c2 = VertexPosition(layer, x, y, z, 2);
    if (c1.y < c0.y && c2.y < c0.y) {
        if (corner) *corner = c1;
        return c2 - c1;
    }
    if (corner) *corner = c0;
    if (c0.y < c1.y && c2.y < c1.y) return c2 - c0;
    return c1 - c0;
}

float Landscape::ActualHeightAndNormal(int layer, float x, float y, float z, VECTOR3D* normal,
                                       unsigned int flags, unsigned int searchFlags) {
    if (layer < 0) {
        if (normal) *normal = VECTOR3D(0.0f, 1.0f, 0.0f);
        return 0.0f;
    }
    if (x < 0.0f || z < 0.0f || x > WorldWidth() || z > WorldHeight()) return 0.0f;
    const Layer* l = GetLayer(layer);
    if (!l) {
        if (normal) *normal = VECTOR3D(0.0f, 1.0f, 0.0f);
        return 0.0f;
    }
    const int ex = ElemOf(x), ez = ElemOf(z);
    const int lx = ex - l->m_iXOrigin, lz = ez - l->m_iZOrigin;
    if (lx < 0 || lz < 0 || lx >= l->m_iWidth || lz >= l->m_iHeight) {
        const int found = (flags & 2) ? LayerBelow(layer, x, y, z, searchFlags ? searchFlags : 5)
                                      : NearestLayer(layer, x, y, z, searchFlags ? searchFlags : 0x11);
        // The found layer may not hold the point either; a layer holding it is the only answer.
        const Layer* f = GetLayer(found);
        if (!f || !f->IsElemInLayerRect(ex, ez)) {
            if (normal) *normal = VECTOR3D(0.0f, 1.0f, 0.0f);
            return 0.0f;
        }
        return ActualHeightAndNormal(found, x, y, z, normal, flags, searchFlags);
    }
    const float fx = x / kLandElemSize - static_cast<float>(ex),
                fz = z / kLandElemSize - static_cast<float>(ez);
    float h;
    VECTOR3D n(0.0f, 1.0f, 0.0f);
    if (l->IsFlat()) {
        h = l->VertHeight(0, 0);
    } else {
        const float hh[4] = {l->VertHeight(lx, lz), l->VertHeight(lx + 1, lz), l->VertHeight(lx, lz + 1),
                             l->VertHeight(lx + 1, lz + 1)};
        const LandElement* e = l->Elem(lx, lz);
        h = InterpolateQuad(fx, fz, hh, e);
        if (!normal) return h;
        const bool set = e->m_wFlags & kElemDiagonal;
        const bool first = ElemTriangle(e, fx, fz) == 1;
        if (!set)
            n = first ? VECTOR3D(hh[0] - hh[1], kLandElemSize, hh[0] - hh[2])
                      : VECTOR3D(hh[2] - hh[3], kLandElemSize, hh[1] - hh[3]);
        else
            n = first ? VECTOR3D(hh[2] - hh[3], kLandElemSize, hh[0] - hh[2])
                      : VECTOR3D(hh[0] - hh[1], kLandElemSize, hh[1] - hh[3]);
        if (!(flags & 1)) n.Normalize();
    }
    if (!normal) return h;
    if (l->m_eType == eLayerCeiling || (l->m_eType == eLayerWater && !(y - h > 0.0f))) n = -n;
    *normal = n;
    return h;
}

void Landscape::ConstrainToGround(Object* object) {
    // Until models give bounds, the lowest point of the object is its bounding-sphere centre.
    const VECTOR3D c = object->GetWorldSpaceBSphere().center;
    const float b = 0.0f;
    const float h = ActualHeightAndNormal(object->GetLayerIndex(), c.x, c.y + b, c.z, nullptr, 0, 0);
    VECTOR3D p = object->GetPosition();
    p.y = h - b;
    object->GetFrameDirty().SetPosition(p);
}

bool Landscape::InProximity(const Object* a, const Object* b, float distanceSquared) const {
    const Layer* la = GetLayer(a->GetLayerIndex());
    if (!la) return false;
    if ((a->GetPosition() - b->GetPosition()).Mag2() > distanceSquared) return false;
    if (la->m_VisibilitySet.IsEmpty()) return false;
    const uint16_t want = static_cast<uint16_t>(b->GetLayerIndex());
    if (b->GetLayerIndex() < 0) return false;
    for (uint16_t i : la->m_VisibilitySet)
        if (i == want) return true;
    return false;
}

// ---- layer search -----------------------------------------------------------------------------

bool Landscape::TriangleAbsent(const Layer* l, int lx, int lz, float fx, float fz) const {
    const LandElement* e = l->Elem(lx, lz);
    return (e->m_wFlags & (ElemTriangle(e, fx, fz) == 1 ? kElemNoTriangle1 : kElemNoTriangle2)) != 0;
}

int Landscape::Classify(const Layer* c, float x, float y, float z, float* h, bool* hKnown) const {
    const int ex = ElemOf(x), ez = ElemOf(z);
    const int lx = ex - c->m_iXOrigin, lz = ez - c->m_iZOrigin;
    if (lx < 0 || lz < 0 || lx >= c->m_iWidth || lz >= c->m_iHeight) return -1;
    const float hh[4] = {c->VertHeight(lx, lz), c->VertHeight(lx + 1, lz), c->VertHeight(lx, lz + 1),
                         c->VertHeight(lx + 1, lz + 1)};
    *hKnown = false;
    if (hh[0] > y && hh[1] > y && hh[2] > y && hh[3] > y) return 1;
    if (hh[0] <= y && hh[1] <= y && hh[2] <= y && hh[3] <= y) return 0;
    const float fx = x / kLandElemSize - static_cast<float>(ex),
                fz = z / kLandElemSize - static_cast<float>(ez);
    *h = InterpolateQuad(fx, fz, hh, c->Elem(lx, lz));
    *hKnown = true;
    return y < *h ? 1 : 0;
}

namespace {

// The surface height of layer c at (x, z) (the point lies in c).
float SurfaceAt(const Layer* c, float x, float z) {
    const int ex = ElemOf(x), ez = ElemOf(z);
    const int lx = ex - c->m_iXOrigin, lz = ez - c->m_iZOrigin;
    const float hh[4] = {c->VertHeight(lx, lz), c->VertHeight(lx + 1, lz), c->VertHeight(lx, lz + 1),
                         c->VertHeight(lx + 1, lz + 1)};
    return Landscape::InterpolateQuad(x / kLandElemSize - static_cast<float>(ex),
                                      z / kLandElemSize - static_cast<float>(ez), hh, c->Elem(lx, lz));
}

bool StrictlyInside(const Layer* l, float x, float z) {
    const float ux = x / kLandElemSize, uz = z / kLandElemSize;
    return static_cast<float>(l->m_iXOrigin) < ux && ux < static_cast<float>(l->m_iXOrigin + l->m_iWidth) &&
           static_cast<float>(l->m_iZOrigin) < uz && uz < static_cast<float>(l->m_iZOrigin + l->m_iHeight);
}

}  // namespace

int Landscape::LayerBelow(int S, float x, float y, float z, unsigned int F) const {
    if (x < 0.0f || z < 0.0f || x > WorldWidth() || z > WorldHeight()) return -1;
    const Layer* start = GetLayer(S);
    if (S >= 0 && !start) S = -1;  // a start index that names no layer searches every layer
    const bool narrow = (F & 0x1C) != 0;
    int R = -1, H = -1;
    bool belowFound = false, aboveFound = false;
    float bestBelow = -3.4028235e38f, firstAbove = 0.0f, highAbove = 0.0f;
    const int ex = ElemOf(x), ez = ElemOf(z);

    // Candidate order: for S >= 0 the upward run over the visibility set from S's position, then
    // the downward run; for S < 0 every layer from the highest index down.
    int n = 0, b = 0, upEnd = 0, downEnd = 0;
    if (start) {
        n = start->m_VisibilitySet.Count();
        b = start->m_iVisSetIndex;
        const bool inside = StrictlyInside(start, x, z);
        upEnd = n;
        downEnd = -1;
        if (inside && narrow) {
            if (!((F & 2) && (F & 4)))
                upEnd = start->m_usLastOverlap + 1 < n ? start->m_usLastOverlap + 1 : n;
            downEnd = start->m_usFirstOverlap == 0xFFFF ? n : start->m_usFirstOverlap - 1;
        }
    }
    auto candidate = [&](int pos) { return S < 0 ? pos : static_cast<int>(start->m_VisibilitySet[pos]); };
    // 0 next candidate, 1 finish, 2 end this run (start the downward run).
    auto visit = [&](int c, bool downward) -> int {
        const Layer* C = GetLayer(c);
        if (!C) return 0;
        if (narrow && C->m_eType == eLayerWater) return 0;
        float h = 0.0f;
        bool known = false;
        const int cls = Classify(C, x, y, z, &h, &known);
        if (cls < 0) return 0;
        if (F & 1) {
            const float fx = x / kLandElemSize - static_cast<float>(ex),
                        fz = z / kLandElemSize - static_cast<float>(ez);
            if (TriangleAbsent(C, ex - C->m_iXOrigin, ez - C->m_iZOrigin, fx, fz)) {
                H = c;
                return 0;
            }
        }
        const bool ceiling = C->m_eType == eLayerCeiling;
        if (cls == 1) {
            if ((ceiling && (F & 0x20)) || (!ceiling && (F & 0x8))) return 0;
            if (S < 0) {
                R = c;
                return 0;
            }
            if (!known) h = SurfaceAt(C, x, z);
            if (narrow) {
                aboveFound = true;
                if (F & 2) {
                    R = c;
                    return 1;
                }
                if (belowFound) return 1;
                if (!(F & 0x40)) R = c;
            } else if (aboveFound) {
                if (h >= highAbove) {
                    highAbove = h;
                } else {
                    if ((F & 2) && h < firstAbove) R = c;
                    return 1;
                }
            } else {
                firstAbove = highAbove = h;
                aboveFound = true;
                if (F & 2)
                    R = c;
                else if (!(F & 0x40)) {
                    if (belowFound) return 0;
                    R = c;
                }
            }
            if (belowFound) return 0;
            return downward ? 0 : 2;
        }
        if (((F & 4) && C->m_eType != eLayerFloor) || ((F & 0x20) && ceiling)) return 0;
        if (S < 0) {
            if (F & 2) {
                if (R == -1) R = c;
            } else {
                R = c;
            }
            return 1;
        }
        if (narrow) {
            R = c;
            if (downward) return 1;
            belowFound = true;
            return 0;
        }
        if (!known) h = SurfaceAt(C, x, z);
        if (h > bestBelow) {
            bestBelow = h;
            R = c;
            if (downward) return 1;
            belowFound = true;
        }
        return 0;
    };

    bool finished = false;
    if (S < 0) {
        for (int c = NumLayers() - 1; c >= 0 && !finished; --c) finished = visit(c, true) == 1;
    } else {
        bool downwardNow = false;
        for (int pos = b; pos < upEnd; ++pos) {
            const int r = visit(candidate(pos), false);
            if (r == 1) {
                finished = true;
                break;
            }
            if (r == 2) {
                downwardNow = true;
                break;
            }
        }
        if (!finished && !downwardNow) {
            if (F & 2) return aboveFound ? R : -1;
            if (R >= 0) finished = true;
        }
        if (!finished)
            for (int pos = b - 1; pos > downEnd && pos >= 0; --pos)
                if (visit(candidate(pos), true) == 1) break;
    }
    if (R != -1) return R;
    if (H == -1) return -1;
    return LayerBelow(S, x, y, z, F & ~1u);
}

int Landscape::NearestLayer(int S, float x, float y, float z, unsigned int F) {
    if (x < 0.0f || z < 0.0f || x > WorldWidth() || z > WorldHeight()) return -1;
    const Layer* start = GetLayer(S);
    if (S >= 0 && !start) S = -1;
    int Rb = -1, Ra = -1;
    bool belowFound = false;
    const int ex = ElemOf(x), ez = ElemOf(z);
    // 0 next, 1 finish, 2 end the upward run.
    auto visit = [&](int c, bool downward) -> int {
        const Layer* C = GetLayer(c);
        if (!C) return 0;
        if (C->m_eType == eLayerWater && (F & 0x1C)) return 0;
        if (C->m_eType == eLayerFloor && (F & 0x8)) return 0;
        if (C->m_eType == eLayerCeiling && (F & 0x4)) return 0;
        float h = 0.0f;
        bool known = false;
        const int cls = Classify(C, x, y, z, &h, &known);
        if (cls < 0) return 0;
        if (F & 1) {
            const float fx = x / kLandElemSize - static_cast<float>(ex),
                        fz = z / kLandElemSize - static_cast<float>(ez);
            if (TriangleAbsent(C, ex - C->m_iXOrigin, ez - C->m_iZOrigin, fx, fz)) return 0;
        }
        if (cls == 1) {
            Ra = c;
            if (S < 0) return 0;
            if (belowFound) return 1;
            return downward ? 0 : 2;
        }
        Rb = c;
        if (downward || S < 0) return 1;
        belowFound = true;
        return 0;
    };
    bool finished = false;
    if (S < 0) {
        for (int c = NumLayers() - 1; c >= 0 && !finished; --c) finished = visit(c, true) == 1;
    } else {
        const int n = start->m_VisibilitySet.Count(), b = start->m_iVisSetIndex;
        const bool inside = StrictlyInside(start, x, z);
        const int upEnd = inside ? (start->m_usLastOverlap + 1 < n ? start->m_usLastOverlap + 1 : n) : n;
        const int downEnd =
            inside ? (start->m_usFirstOverlap == 0xFFFF ? n : start->m_usFirstOverlap - 1) : -1;
        bool downwardNow = false;
        for (int pos = b; pos < upEnd; ++pos) {
            const int r = visit(start->m_VisibilitySet[pos], false);
            if (r == 1) {
                finished = true;
                break;
            }
            if (r == 2) {
                downwardNow = true;
                break;
            }
        }
        if (!finished && !downwardNow && Rb >= 0) return Rb;
        if (!finished) {
            for (int pos = b - 1; pos > downEnd && pos >= 0; --pos)
                if (visit(start->m_VisibilitySet[pos], true) == 1) {
                    finished = true;
                    break;
                }
            if (!finished) return Ra;
        }
    }
    if (Ra == -1) return Rb;
    if (Rb == -1) return Ra;
    const float ha = ActualHeightAndNormal(Ra, x, y, z, nullptr, 0, 0);
    const float hb = ActualHeightAndNormal(Rb, x, y, z, nullptr, 0, 0);
    return ha - y < y - hb ? Ra : Rb;
}

// ---- object links -----------------------------------------------------------------------------

void Landscape::PreMove(Object* object) {
    object->SetPreMoved(true);
    if (!object->IsAssociatedToLandscape()) return;
    if (object->GetLayerIndex() == -1) {
        object->SetIsAssociatedToLandscape(false);
        return;
    }
    const VECTOR3D c = object->GetWorldSpaceBSphere().center;
    m_iPreMoveElemX = ElemOf(c.x);
    m_iPreMoveElemZ = ElemOf(c.z);
    m_iPreMoveQuadrant = GetQuadrant(m_iPreMoveElemX, m_iPreMoveElemZ, c.x, c.z, nullptr);
    Layer* layer = GetLayer(object->GetLayerIndex());
    if (!object->IsMultiLinked()) {
        if (layer) layer->RemoveObject(object);
    } else if (CreateMultipleLayerLinks(object, false) == 0) {
        object->SetMultiLinked(false);
        if (layer) layer->RemoveObject(object);
    }
}

void Landscape::PostMove(Object* object) {
    object->SetPreMoved(false);
    object->Moved();
    int index = object->GetLayerIndex();
    if (index == -1) return;
    const VECTOR3D c = object->GetWorldSpaceBSphere().center;
    const int ex = ElemOf(c.x), ez = ElemOf(c.z);
    const Layer* layer = GetLayer(index);
    const bool keep =
        ex == m_iPreMoveElemX && ez == m_iPreMoveElemZ && layer && layer->IsElemInLayerRect(ex, ez) &&
        GetQuadrant(ex, ez, c.x, c.z, nullptr) == m_iPreMoveQuadrant && !object->IsForcePostMoveLayerCheck();
    if (!keep) {
        index = LayerBelow(index, c.x, c.y, c.z, kLayerGround);
        object->SetLayerIndex(index);
    }
    Layer* now = GetLayer(index);
    if (!now) return;
    if (!object->IsMultiLinked()) {
        now->AddObject(object);
    } else if (CreateMultipleLayerLinks(object, true) == 0) {
        object->SetMultiLinked(false);
        now->AddObject(object);
    }
}

void Landscape::AssociateObjectToLayers(Object* object, int start) {
    if (object->GetLayerIndex() != -1 && object->IsAssociatedToLandscape()) return;
    object->Moved();
    const VECTOR3D c = object->GetWorldSpaceBSphere().center;
    int index = LayerBelow(start, c.x, c.y, c.z, kLayerGround);
    if (index == -1 && start != -1) index = LayerBelow(-1, c.x, c.y, c.z, kLayerGround);
    object->SetLayerIndex(index);
    Layer* layer = GetLayer(index);
    if (!layer) return;
    if (CreateMultipleLayerLinks(object, true) == 0) layer->AddObject(object);
    if (object->HasModel() && object->GetLightingMode() != 0) object->RecalculateLighting();
}

void Landscape::DisassociateObjectFromLayers(Object* object) {
    if (object->GetLayerIndex() == -1) return;
    if (Layer* layer = GetLayer(object->GetLayerIndex()))
        if (CreateMultipleLayerLinks(object, false) == 0) layer->RemoveObject(object);
    object->SetLayerIndex(-1);
}

int Landscape::CreateMultipleLayerLinks(Object* object, bool add) {
    if (object->IsCharacter() && !object->IsMultiLinked()) return 0;
    if (!object->HasModel()) return 0;
    if (!add && !object->IsMultiLinked()) return 0;
    if (object->IsSingleLayerLinksOnly()) return 0;
    const BoundingBox box = object->GetWorldSpaceBoundingBox();
    const VECTOR3D d = box.edge[0] + box.edge[1] + box.edge[2];
    if (d.x * d.x + d.z * d.z < 15518925.0f) return 0;
    const VECTOR3D c = object->GetWorldSpaceBSphere().center;
    if (add) {
        int index = LayerBelow(object->GetLayerIndex(), c, kLayerGround);
        if (index == -1) index = LayerBelow(-1, c, kLayerGround);
        object->SetLayerIndex(index);
    }
    const int own = object->GetLayerIndex();
    if (own == -1) return 0;
    Layer* M = GetLayer(own);
    const AlignedBoundingBox abb = box;
    const int x0 = ElemOf(abb.min.x), z0 = ElemOf(abb.min.z);
    int x1 = ElemOf(abb.max.x + 1024.0f), z1 = ElemOf(abb.max.z + 1024.0f);
    if (x0 == x1) x1 = x0 + 1;
    if (z0 == z1) z1 = z0 + 1;
    DynamicArrayND<int, 8> found;
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x) {
            const VECTOR3D p(static_cast<float>(x) * kLandElemSize + 1024.0f, c.y,
                             static_cast<float>(z) * kLandElemSize + 1024.0f);
            int i = LayerBelow(own, p, kLayerGround);
            if (i == -1) i = LayerBelow(-1, p, kLayerGround);
            if (i != -1 && i != own && found.Find(i) < 0) found.Add(i);
        }
    for (int i : found) {
        Layer* l = GetLayer(i);
        if (!l) continue;
        if (add)
            l->AddObject(object);
        else
            l->RemoveObject(object);
    }
    if (M) {
        if (add)
            M->AddObject(object);
        else
            M->RemoveObject(object);
    }
    object->SetMultiLinked(true);
    return 1;
}

void Landscape::ReleaseAllObjects() {
    for (Layer* layer : m_daLayers) layer->ReleaseAllObjects(false, nullptr);
}

// ---- reports ----------------------------------------------------------------------------------

namespace {
int KB(unsigned int bytes) { return static_cast<int>((bytes + 512) / 1024); }
}  // namespace

int Landscape::MemoryUsage() {
    unsigned int basic = sizeof(Landscape) + 4u * static_cast<unsigned int>(m_LandMaterials.Capacity());
    unsigned int verts = 0, elems = 0, splat = 0, normals = 0, links = 0, light = 0;
    for (const Layer* l : m_daLayers) {
        basic += sizeof(Layer) + 2u * static_cast<unsigned int>(l->m_VisibilitySet.Capacity()) +
                 4u * static_cast<unsigned int>(l->m_iNumTouchingVerts + l->m_iNumTouchingLayers) +
                 4u * static_cast<unsigned int>(l->m_daConnectingLayers.Capacity());
        verts += 2u * static_cast<unsigned int>(l->m_daVertHeights.Capacity() + l->m_daVertFlags.Capacity());
        elems += 4u * static_cast<unsigned int>(l->m_iWidth * l->m_iHeight);
        if (l->m_pNormals)
            normals += l->AreNormalsUniform() ? 4u : 4u * static_cast<unsigned int>(l->NumVertices());
        if (l->ObjectsPresent()) links += 4u * static_cast<unsigned int>(l->m_iWidth * l->m_iHeight);
        light += 4u * static_cast<unsigned int>(l->m_daVisibleLights.Capacity());
    }
    links += sizeof(Layer::LinkNodeHeap) +
             static_cast<unsigned int>(Layer::LinkNodeHeap.ChunkCount()) * 128u * sizeof(LayerLinkNode);
    if (Output* out = g_Debug.GetOutput()) {
        out->Debug("Layer Totals: (%d layers)", NumLayers());
        out->Debug("  Basic Usage:  %d", KB(basic));
        out->Debug("  Verts Usage:  %d", KB(verts));
        out->Debug("  Elems Usage:  %d", KB(elems));
        out->Debug("  Splat Usage:  %d", KB(splat));
        out->Debug("  Normal Usage: %d", KB(normals));
        out->Debug("  Links Usage:  %d", KB(links));
        out->Debug("  Light Usage:  %d", KB(light));
    }
    return static_cast<int>(basic + verts + elems + splat + normals + links + light);
}
