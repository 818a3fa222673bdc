// The collider's landscape soup: the triangles of the 3 by 3 elements around the collider on the
// layers its layer sees, shared between the spheres through a per-gathering grid; the fake walls on
// the low edge of steep slopes and on the edge where a ceiling meets a floor; and the flat ground
// taken off the spheres again, since the floor logic handles it.
#include <cmath>

#include "Engine/Collide/CollideUtils.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/World/Object.h"

void Collider::AddLandscapeToPolySoup(SlopeRejectType reject, int layer) {
    Object* obj = m_ColliderObject.GetObject();
    if ((m_dwFlags & kModelPending) || layer == -1 || !obj) return;
    Layer* own = g_Land.GetLayer(layer);
    if (!own) return;
    m_eSlopeRejectType = reject;
    const float fx = obj->GetPosition().x / 2048.0f, fz = obj->GetPosition().z / 2048.0f;
    // A position no grid can index (not finite, or far beyond any layer) gathers no landscape.
    const bool onGrid = std::fabs(fx) < 1e6f && std::fabs(fz) < 1e6f;
    const int ex = onGrid ? static_cast<int>(fx) : 0;
    const int ez = onGrid ? static_cast<int>(fz) : 0;
    obj->SetParentMoved(true);
    obj->SetMovedAfterInitialization(true);
    obj->Moved();
    const BoundingSphere ws = obj->GetWorldSpaceBSphere();
    const float reach = ws.radius + m_fFrameMotionLength;
    const VECTOR3D lo = ws.center - VECTOR3D(reach, reach, reach);
    const VECTOR3D hi = ws.center + VECTOR3D(reach, reach, reach);
    const LayerVisibilitySet set = own->GetVisibilitySet();
    m_eSlopeRejectType = eSlopeRejectNone;
    for (int i = 0; onGrid && i < set.Count(); ++i) {
        const int index = set[i];
        Layer* l = g_Land.GetLayer(index);
        if (!l) continue;
        if (l->Type() == eLayerWater && !(m_dwFlags & kUseBetweenLayersAbove)) continue;
        const AlignedBoundingBox& b = l->GetABB();
        if (hi.x < b.min.x || lo.x > b.max.x || hi.y < b.min.y || lo.y > b.max.y || hi.z < b.min.z ||
            lo.z > b.max.z)
            continue;
        AddLayerToPolySoup(index, ex, ez);
    }
    m_eSlopeRejectType = reject;
    GenerateWallsFromLandWedges();
    ClearLandGrid();
}

void Collider::AddLayerToPolySoup(int layer, int ex, int ez) {
    Layer* l = g_Land.GetLayer(layer);
    if (!l) return;
    const int w = m_nLandGridWidth, h = w / 2;
    LeafSphereEntry* foot = GetFootSphereEntry();
    for (int dx = -h; dx <= w - h - 1; ++dx) {
        for (int dz = -h; dz <= w - h - 1; ++dz) {
            const int lx = ex + dx - l->GetXOrigin();
            const int lz = ez + dz - l->GetZOrigin();
            if (lx < 0 || lz < 0 || lx >= l->Width() || lz >= l->Height()) continue;
            const int cell = (dz + h) * w + (dx + h);
            for (int s = 0; s < m_daLeafSpheres.Count(); ++s) {
                LeafSphereEntry* sphere = &m_daLeafSpheres[s];
                if (sphere == foot && (m_dwFlags & kHorizontalResponse)) continue;
                AddLandElementToPolySoup(sphere, layer, cell, lx, lz);
            }
        }
    }
}

void Collider::AddLandElementToPolySoup(LeafSphereEntry* sphere, int layer, int cell, int lx, int lz) {
    const bool isFoot = sphere == GetFootSphereEntry();
    if (LayerGridEntry* known = GetLandGridEntry(layer, cell)) {
        const int made[2] = {known->m_bFirst ? known->m_iFirst : -1,
                             known->m_bSecond ? known->m_iSecond : -1};
        for (int idx : made) {
            if (idx < 0 || sphere->m_daSoupIndices.Find(idx) >= 0) continue;
            if (isFoot && DoesFootSphereRejectSlideablePoly(idx)) continue;
            sphere->m_daSoupIndices.Add(idx);
        }
        return;
    }
    Layer* l = g_Land.GetLayer(layer);
    VECTOR3D p00, p10, p01, p11;
    l->GetElemVerts(lx, lz, p00, p10, p01, p11);
    const uint16_t flags = l->Elem(lx, lz)->m_wFlags;
    const bool flip = l->Type() != eLayerFloor;
    LayerGridEntry entry = {0, 0, 0, 0};
    VECTOR3D t[4];
    if (!(flags & kElemNoTriangle1)) {
        if (flags & kElemDiagonal) {
            t[0] = p00, t[1] = p11, t[2] = p01;
        } else {
            t[0] = p10, t[1] = p01, t[2] = p00;
        }
        AddLandPolyToPolySoup(t, sphere, flip, true, &entry);
    }
    if (!(flags & kElemNoTriangle2)) {
        if (flags & kElemDiagonal) {
            t[0] = p00, t[1] = p10, t[2] = p11;
        } else {
            t[0] = p10, t[1] = p11, t[2] = p01;
        }
        AddLandPolyToPolySoup(t, sphere, flip, false, &entry);
    }
    AddLandGridEntry(layer, cell, entry);
}

void Collider::AddLandPolyToPolySoup(VECTOR3D* v, LeafSphereEntry* sphere, bool flip, bool first,
                                     LayerGridEntry* cell) {
    bool wall = false;
    Object* obj = m_ColliderObject.GetObject();
    if (!(m_dwFlags & kOnModel) && (m_dwFlags & kHorizontalResponse) &&
        static_cast<int>(flip) == m_bCeilingWalking && obj) {
        const float u = GetUpVector().y;
        VECTOR3D n = (v[1] - v[2]).Cross(v[0] - v[2]);
        n.Normalize();
        if (n.y < m_fWalkablePolySlope) {
            int H;
            if (v[2].y * u > v[0].y * u && v[2].y * u > v[1].y * u)
                H = 2;
            else if (v[1].y * u > v[0].y * u && v[1].y * u > v[2].y * u)
                H = 1;
            else
                H = 0;
            const VECTOR3D A = v[(H + 1) % 3], B = v[(H + 2) % 3];
            if (v[H].y * u > A.y * u && v[H].y * u > B.y * u) {
                const VECTOR3D e = B - A;
                const VECTOR3D d = obj->GetPosition() - A;
                if ((e.x * d.z - e.z * d.x) * u < 0.0f) {
                    const float h = (m_fHighestSphereTop - m_fLowestSphereBottom) * u;
                    v[0] = A;
                    v[1] = B;
                    v[2] = B + VECTOR3D(0.0f, h, 0.0f);
                    v[3] = A + VECTOR3D(0.0f, h, 0.0f);
                    wall = true;
                }
            }
        }
    }
    const int index = AddWorldPolyToSoup(wall, v, sphere, flip);
    if (index < 0) return;
    m_daPolySoup[index].m_dwFlags |= PolySoupEntry::kLandscape;
    if (first) {
        cell->m_bFirst = 1;
        cell->m_iFirst = index;
    } else {
        cell->m_bSecond = 1;
        cell->m_iSecond = index;
    }
}

void Collider::AddLandGridEntry(int layer, int cell, LayerGridEntry& entry) {
    if (!entry.m_bFirst && !entry.m_bSecond) return;
    int g = -1;
    for (int i = 0; i < m_daLandGrid.Count(); ++i)
        if (m_daLandGrid[i].m_iLayer == layer) g = i;
    if (g < 0) {
        LandGridLayer rec;
        rec.m_iLayer = layer;
        g = m_daLandGrid.Add(rec);
        m_daLandGrid[g].m_daCells.Grow(m_nLandGridCells);
    }
    if (cell >= 0 && cell < m_daLandGrid[g].m_daCells.Count()) m_daLandGrid[g].m_daCells[cell] = entry;
}

LayerGridEntry* Collider::GetLandGridEntry(int layer, int cell) {
    for (int i = 0; i < m_daLandGrid.Count(); ++i) {
        if (m_daLandGrid[i].m_iLayer != layer) continue;
        if (cell < 0 || cell >= m_daLandGrid[i].m_daCells.Count()) return nullptr;
        LayerGridEntry* e = &m_daLandGrid[i].m_daCells[cell];
        return (e->m_bFirst || e->m_bSecond) ? e : nullptr;
    }
    return nullptr;
}

void Collider::GenerateWallsFromLandWedges() {
    for (int c = 0; c < m_daLandGrid.Count(); ++c) {
        Layer* cl = g_Land.GetLayer(m_daLandGrid[c].m_iLayer);
        if (!cl || cl->Type() != eLayerCeiling) continue;
        for (int cell = 0; cell < m_daLandGrid[c].m_daCells.Count(); ++cell) {
            const LayerGridEntry ce = m_daLandGrid[c].m_daCells[cell];
            if (!ce.m_bFirst && !ce.m_bSecond) continue;
            for (int f = 0; f < m_daLandGrid.Count(); ++f) {
                Layer* fl = g_Land.GetLayer(m_daLandGrid[f].m_iLayer);
                if (!fl || fl->Type() != eLayerFloor) continue;
                if (cell >= m_daLandGrid[f].m_daCells.Count()) continue;
                const LayerGridEntry fe = m_daLandGrid[f].m_daCells[cell];
                VECTOR3D edge[2], offset;
                if (fe.m_bFirst && ce.m_bFirst &&
                    DoPolysShareEdge(&m_daPolySoup[fe.m_iFirst], &m_daPolySoup[ce.m_iFirst], 1.0f, edge,
                                     &offset))
                    BuildFakeWallPoly(edge, offset);
                if (fe.m_bSecond && ce.m_bSecond &&
                    DoPolysShareEdge(&m_daPolySoup[fe.m_iSecond], &m_daPolySoup[ce.m_iSecond], 1.0f, edge,
                                     &offset))
                    BuildFakeWallPoly(edge, offset);
            }
        }
    }
    bool all = m_daPolySoup.Count() > 0;
    for (int i = 0; i < m_daPolySoup.Count(); ++i) {
        PolySoupEntry& e = m_daPolySoup[i];
        if ((e.m_dwFlags & PolySoupEntry::kLandscape) && IsWalkablePolyRejected(e.GetPlane().normal.y))
            DeletePolySoupEntry(i);
        else
            all = false;
    }
    if (all) ClearPolySoup();
}

bool Collider::DoPolysShareEdge(PolySoupEntry* a, PolySoupEntry* b, float tolerance, VECTOR3D* edge,
                                VECTOR3D* offset) {
    int matches = 0;
    bool used[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if ((a->m_avVertices[i] - b->m_avVertices[j]).Mag2() >= tolerance) continue;
            edge[matches++] = a->m_avVertices[i];
            used[j] = true;
            if (matches == 2) {
                int other = 0;
                while (other < 3 && used[other]) ++other;
                if (other >= 3) other = 0;
                g_CollideUtils.PointToLineSegmentDistance(edge[0], edge[1], b->m_avVertices[other], nullptr,
                                                          nullptr, offset);
                return true;
            }
        }
    }
    return false;
}

void Collider::BuildFakeWallPoly(VECTOR3D* edge, const VECTOR3D& offset) {
    LeafSphereEntry* foot = GetFootSphereEntry();
    Object* obj = m_ColliderObject.GetObject();
    if (!foot || !obj) return;
    const float top = foot->m_vOffset.y + foot->m_fRadius;
    if (!m_bCeilingWalking && edge[0].y > top && edge[1].y > top) return;
    if (m_bCeilingWalking && edge[0].y < top && edge[1].y < top) return;
    const VECTOR3D E0 = edge[0] + obj->GetPosition(), E1 = edge[1] + obj->GetPosition();
    VECTOR3D quad[4] = {E0 + VECTOR3D(0, 300, 0), E1 + VECTOR3D(0, 300, 0), E1 - VECTOR3D(0, 300, 0),
                        E0 - VECTOR3D(0, 300, 0)};
    const VECTOR3D e = E0 - E1;
    const bool flip = e.z * offset.x + (-e.x) * offset.z < 0.0f;
    int index = -1;
    for (int s = 0; s < m_daLeafSpheres.Count(); ++s) {
        LeafSphereEntry* sphere = &m_daLeafSpheres[s];
        if (sphere == foot) continue;
        if (index < 0) {
            VECTOR3D q[4] = {quad[0], quad[1], quad[2], quad[3]};
            index = AddWorldPolyToSoup(true, q, sphere, flip);
            if (index < 0) return;
        } else {
            sphere->m_daSoupIndices.Add(index);
        }
    }
}
