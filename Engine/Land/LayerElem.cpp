// Segment tests against a layer's triangles: a walk over the grid lines the segment's ground
// projection crosses, which runs the exact triangle test only on elements where the segment may
// pass from one side of the surface to the other.
#include <cmath>

#include "Engine/Land/LayerElem.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Triangle.h"
#include "Engine/Math/VECTOR2D.h"

int g_iLayerElemChecks = 0;

void TransformMatrix::InitMatrix(const VECTOR2D& d) {
    swap = std::fabs(d.x) < std::fabs(d.y);
    const float major = swap ? d.y : d.x, minor = swap ? d.x : d.y;
    negateMajor = major < 0.0f;
    negateMinor = minor < 0.0f;
}

bool ElemDivisionCheck(const Layer* layer, const VECTOR3D& start, const VECTOR3D& end, int x, int z,
                       VECTOR3D* hit, float expand, VECTOR3D* normal) {
    ++g_iLayerElemChecks;
    static VECTOR3D P00, P10, P01, P11;
    const float base = layer->GetYOrigin();
    const float x0 = static_cast<float>(x) * kLandElemSize, z0 = static_cast<float>(z) * kLandElemSize;
    P00 = VECTOR3D(x0, layer->VertHeight(x, z) - base, z0);
    P10 = VECTOR3D(x0 + kLandElemSize, layer->VertHeight(x + 1, z) - base, z0);
    P01 = VECTOR3D(x0, layer->VertHeight(x, z + 1) - base, z0 + kLandElemSize);
    P11 = VECTOR3D(x0 + kLandElemSize, layer->VertHeight(x + 1, z + 1) - base, z0 + kLandElemSize);
    const uint16_t flags = layer->Elem(x, z)->m_wFlags;
    const bool set = flags & kElemDiagonal;
    const bool ceiling = layer->Type() == eLayerCeiling;
    if (!(flags & kElemNoTriangle1)) {
        Triangle t(P00, P01, set ? P11 : P10);
        if (expand != 0.0f) t.Expand(expand, false);
        if (ceiling) std::swap(t.P1, t.P2);
        if (t.SegmentIntersectsMinimal(start, end, hit, nullptr, false)) {
            if (normal) t.ComputeNormal(*normal);
            return true;
        }
    }
    if (flags & kElemNoTriangle2) return false;
    Triangle t = set ? Triangle(P00, P11, P10) : Triangle(P01, P11, P10);
    if (ceiling) std::swap(t.P1, t.P2);
    if (t.SegmentIntersectsMinimal(start, end, hit, nullptr, false)) {
        if (normal) t.ComputeNormal(*normal);
        return true;
    }
    return false;
}

namespace {

// Cuts the segment's ground projection (layer-local element units) to the layer's rectangle.
bool ClipToRect(VECTOR3D& a, VECTOR3D& b, float w, float h) {
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.z - a.z};
    const float p[2] = {a.x, a.z};
    const float hi[2] = {w, h};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0f) {
            if (p[k] < 0.0f || p[k] > hi[k]) return false;
            continue;
        }
        float ta = (0.0f - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        if (ta > t0) t0 = ta;
        if (tb < t1) t1 = tb;
        if (t0 > t1) return false;
    }
    const VECTOR3D dd = b - a;
    const VECTOR3D na = a + dd * t0, nb = a + dd * t1;
    a = na;
    b = nb;
    return true;
}

}  // namespace

bool Layer::DoesElemCollideRay(const VECTOR3D& start, const VECTOR3D& end, VECTOR3D* hit, float expand,
                               VECTOR3D* normal) const {
    // Ground projection in layer-local element units (y stays in world units).
    VECTOR3D a(start.x / kLandElemSize - static_cast<float>(m_iXOrigin), start.y,
               start.z / kLandElemSize - static_cast<float>(m_iZOrigin));
    VECTOR3D b(end.x / kLandElemSize - static_cast<float>(m_iXOrigin), end.y,
               end.z / kLandElemSize - static_cast<float>(m_iZOrigin));
    // A segment reaching beyond the layer is cut to it: the walk reads only the layer's own grid.
    if (!ClipToRect(a, b, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight))) return false;
    const VECTOR3D ws(a.x * kLandElemSize, a.y, a.z * kLandElemSize);
    const VECTOR3D we(b.x * kLandElemSize, b.y, b.z * kLandElemSize);
    const VECTOR3D localStart = ws, localEnd = we;  // layer-local frame: the origin's y below
    const VECTOR3D ls(localStart.x, localStart.y - m_vOrigin.y, localStart.z);
    const VECTOR3D le(localEnd.x, localEnd.y - m_vOrigin.y, localEnd.z);

    VECTOR2D d(b.x - a.x, b.z - a.z);
    if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f) {
        // No ground extent: the one element under the segment.
        int ex = static_cast<int>(std::floor(a.x)), ez = static_cast<int>(std::floor(a.z));
        if (ex > m_iWidth - 1) ex = m_iWidth - 1;
        if (ez > m_iHeight - 1) ez = m_iHeight - 1;
        if (ex < 0 || ez < 0) return false;
        VECTOR3D h;
        if (!ElemDivisionCheck(this, ls, le, ex, ez, &h, expand, normal)) return false;
        if (hit) *hit = h + m_vOrigin;
        return true;
    }
    TransformMatrix m;
    m.InitMatrix(d);
    const float sx = d.x < 0.0f ? -1.0f : 1.0f, sz = d.y < 0.0f ? -1.0f : 1.0f;
    const float pa[2] = {a.x + 0.001f * sx, a.z + 0.001f * sz};
    const float pb[2] = {b.x - 0.001f * sx, b.z - 0.001f * sz};
    const float step[2] = {d.x + 0.002f * sx, d.y + 0.002f * sz};
    const int M = m.swap ? 1 : 0, N = 1 - M;
    const int sM = step[M] < 0.0f ? -1 : 1, sN = step[N] < 0.0f ? -1 : 1;
    const float dy = b.y - a.y;

    auto rowOf = [&](float q) {
        return sN > 0 ? static_cast<int>(std::floor(q)) : static_cast<int>(std::ceil(q)) - 1;
    };
    auto height = [&](int vx, int vz) {
        if (vx < 0) vx = 0;
        if (vz < 0) vz = 0;
        if (vx > m_iWidth) vx = m_iWidth;
        if (vz > m_iHeight) vz = m_iHeight;
        return VertHeight(vx, vz);
    };
    // 0: neither vertex below the segment, 1: split, 2: both below.
    auto edgeState = [&](int ux0, int uz0, int ux1, int uz1, float y) {
        const int below = (height(ux0, uz0) < y) + (height(ux1, uz1) < y);
        return below == 2 ? 2 : below == 1 ? 1 : 0;
    };
    const int maxElem[2] = {m_iWidth - 1, m_iHeight - 1};
    auto testElem = [&](int colM, int rowN) {
        int e[2];
        e[M] = colM;
        e[N] = rowN;
        if (e[0] < 0 || e[1] < 0 || e[0] > maxElem[0] || e[1] > maxElem[1]) return false;
        VECTOR3D h;
        if (!ElemDivisionCheck(this, ls, le, e[0], e[1], &h, expand, normal)) return false;
        if (hit) *hit = h + VECTOR3D(m_vOrigin.x, m_vOrigin.y, m_vOrigin.z);
        return true;
    };

    const int c0 = sM > 0 ? static_cast<int>(std::floor(pa[M])) : static_cast<int>(std::ceil(pa[M]));
    const int c1 = sM > 0 ? static_cast<int>(std::ceil(pb[M])) : static_cast<int>(std::floor(pb[M]));
    const int steps = std::abs(c1 - c0) + 1;
    const int firstRow = rowOf(pa[N]), lastRow = rowOf(pb[N]);
    auto rowInRange = [&](int r) {
        return sN > 0 ? r >= firstRow && r <= lastRow : r <= firstRow && r >= lastRow;
    };
    auto rowStarted = [&](int r) { return sN > 0 ? r >= firstRow : r <= firstRow; };

    bool recorded = false;
    int state = 0, prevRow = 0;
    // Examines one edge; true when the element just crossed must be tested.
    auto examine = [&](int s) {
        if (!recorded) {
            recorded = true;
            state = s;
            return false;
        }
        if (s != 1 && s == state) return false;
        state = s;
        return true;
    };
    for (int i = 0; i < steps; ++i) {
        const int c = c0 + i * sM;
        const float u = (static_cast<float>(c) - pa[M]) / step[M];
        const float q = pa[N] + step[N] * u;
        const float y = a.y + dy * u;
        // The row stays within the rows the segment covers: extrapolated to the first and last
        // column, the line would otherwise leave the start's or the end's element untested.
        int row = rowOf(q);
        if (sN > 0)
            row = row < firstRow ? firstRow : row > lastRow ? lastRow : row;
        else
            row = row > firstRow ? firstRow : row < lastRow ? lastRow : row;
        const int prevCol = c - sM, elemCol = sM > 0 ? prevCol : c;
        if (i > 0 && row != prevRow && rowStarted(prevRow)) {
            // The row line crossed between the last column and this one.
            const int line = sN > 0 ? row : prevRow;
            const float ur = (static_cast<float>(line) - pa[N]) / step[N];
            const float yr = a.y + dy * ur;
            int v0[2], v1[2];
            v0[M] = elemCol;
            v1[M] = elemCol + 1;
            v0[N] = v1[N] = line;
            if (examine(edgeState(v0[0], v0[1], v1[0], v1[1], yr)) && testElem(elemCol, prevRow)) return true;
        }
        if (rowInRange(row)) {
            int v0[2], v1[2];
            v0[M] = v1[M] = c;
            v0[N] = row;
            v1[N] = row + 1;
            if (examine(edgeState(v0[0], v0[1], v1[0], v1[1], y)) && i > 0 && testElem(elemCol, row))
                return true;
        }
        prevRow = row;
    }
    return false;
}
