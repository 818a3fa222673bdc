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
    // Less ground extent than the walk pulls its ends in by (a steep segment cut to a flat
    // layer's box): the walk would start past its own end and miss the element. The elements
    // under the two ends are tested instead.
    if (std::fabs(d.x) < 0.002f && std::fabs(d.y) < 0.002f) {
        auto elemUnder = [this](const VECTOR3D& p, int& ex, int& ez) {
            ex = static_cast<int>(std::floor(p.x));
            ez = static_cast<int>(std::floor(p.z));
            if (ex > m_iWidth - 1) ex = m_iWidth - 1;
            if (ez > m_iHeight - 1) ez = m_iHeight - 1;
            return ex >= 0 && ez >= 0;
        };
        int ax = 0, az = 0, bx = 0, bz = 0;
        const bool aValid = elemUnder(a, ax, az), bValid = elemUnder(b, bx, bz);
        VECTOR3D h;
        if (aValid && ElemDivisionCheck(this, ls, le, ax, az, &h, expand, normal)) {
            if (hit) *hit = h + m_vOrigin;
            return true;
        }
        if (bValid && (bx != ax || bz != az) && ElemDivisionCheck(this, ls, le, bx, bz, &h, expand, normal)) {
            if (hit) *hit = h + m_vOrigin;
            return true;
        }
        return false;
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
    // The segment's height where it crosses a grid line, from its true ends: the pulled-in and
    // lengthened walk is for choosing columns and rows only. Heights from the walk's own
    // parameter are off by up to a few units, enough to pass over a crossing just before a
    // grid line and then test the next element, which the segment meets already below.
    const float ga[2] = {a.x, a.z}, gd[2] = {d.x, d.y};
    auto heightAt = [&](int axis, float line) { return a.y + dy * ((line - ga[axis]) / gd[axis]); };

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

    // Whether the segment meets the fold of element (colM, rowN) on the other side of the
    // terrain from its two edge crossings (side 2: above both, 0: below both). Each triangle's
    // surface is flat, so a segment above it where it enters and where it leaves stays above, and
    // only the diagonal can rise to it (or sink to one beneath): equal edge states alone do not
    // rule a crossing out.
    auto foldReaches = [&](int colM, int rowN, int side) {
        int e[2];
        e[M] = colM;
        e[N] = rowN;
        const int ex = e[0], ez = e[1];
        if (ex < 0 || ez < 0 || ex > maxElem[0] || ez > maxElem[1]) return false;
        const bool set = (Elem(ex, ez)->m_wFlags & kElemDiagonal) != 0;
        // The diagonal runs from P01 to P10 (x + z = ex + ez + 1), or from P00 to P11 when set.
        const float den = set ? d.x - d.y : d.x + d.y;
        if (den == 0.0f) return false;
        const float k = set ? static_cast<float>(ex - ez) : static_cast<float>(ex + ez + 1);
        const float t = (k - (set ? a.x - a.z : a.x + a.z)) / den;
        if (t < 0.0f || t > 1.0f) return false;
        const float f = a.x + d.x * t - static_cast<float>(ex);
        if (f < 0.0f || f > 1.0f) return false;
        const float h0 = set ? height(ex, ez) : height(ex, ez + 1);
        const float h1 = set ? height(ex + 1, ez + 1) : height(ex + 1, ez);
        const float ridge = h0 + (h1 - h0) * f;
        const float y = a.y + dy * t;
        return side == 2 ? y <= ridge : y >= ridge;
    };
    bool recorded = false;
    int state = 0, prevRow = 0;
    // Examines one edge, the exit of element (colM, rowN); true when that element must be tested.
    auto examine = [&](int s, int colM, int rowN) {
        if (!recorded) {
            recorded = true;
            state = s;
            return false;
        }
        if (s != 1 && s == state) return foldReaches(colM, rowN, s);
        state = s;
        return true;
    };
    for (int i = 0; i < steps; ++i) {
        const int c = c0 + i * sM;
        const float u = (static_cast<float>(c) - pa[M]) / step[M];
        const float q = pa[N] + step[N] * u;
        const float y = heightAt(M, static_cast<float>(c));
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
            // A segment with no minor extent crosses a row line only by the walk's widening.
            const float yr = gd[N] != 0.0f ? heightAt(N, static_cast<float>(line))
                                           : a.y + dy * ((static_cast<float>(line) - pa[N]) / step[N]);
            int v0[2], v1[2];
            v0[M] = elemCol;
            v1[M] = elemCol + 1;
            v0[N] = v1[N] = line;
            if (examine(edgeState(v0[0], v0[1], v1[0], v1[1], yr), elemCol, prevRow) &&
                testElem(elemCol, prevRow))
                return true;
        }
        if (rowInRange(row)) {
            int v0[2], v1[2];
            v0[M] = v1[M] = c;
            v0[N] = row;
            v1[N] = row + 1;
            if (examine(edgeState(v0[0], v0[1], v1[0], v1[1], y), elemCol, row) && i > 0 &&
                testElem(elemCol, row))
                return true;
        }
        prevRow = row;
    }
    return false;
}
