#include "Game/Effects/DecalData.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Collide/CollideUtils.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Game/Core/RandomDraw.h"
#include "Engine/Core/RandomStream.h"

DecalData DecalData::s_ddNew;

namespace {

constexpr float kQuarterPi = 0.78539813f;
constexpr float kHalfPi = 1.5707963f;
constexpr float kNineQuarterPi = 7.068583f;
constexpr float kRootTwo = 1.4142135f;
constexpr float kElement = 2048.0f;

// The plane frame of a polygon from its world vertices: first edge, in-plane perpendicular, normal.
struct SurfacePlane {
    VECTOR3D a, c, n, origin;

    static SurfacePlane Of(const VECTOR3D* p, int k) {
        SurfacePlane f;
        f.a = (p[1] - p[0]).Normalized();
        f.n = (p[1] - p[0]).Cross(p[k - 1] - p[0]).Normalized();
        f.c = f.n.Cross(f.a).Normalized();
        f.origin = p[0];
        return f;
    }
    static SurfacePlane Of(const SimpleFrame& s) {
        return {s.GetAxis(0), s.GetAxis(1), s.GetAxis(2), s.position};
    }
    SimpleFrame AsFrame() const {
        SimpleFrame s;
        s.SetAxis(0, a);
        s.SetAxis(1, c);
        s.SetAxis(2, n);
        s.position = origin;
        return s;
    }
    VECTOR3D In(const VECTOR3D& q) const {
        const VECTOR3D d = q - origin;
        return VECTOR3D(d.Dot(a), d.Dot(c), d.Dot(n));
    }
};

// The size of the decal model for the fit: the farthest of vertices 1 to 3 from vertex 0.
float DiagonalOf(Model* decal) {
    const VECTOR3D* v = decal->GetVertices();
    const int n = decal->GetNumVertices();
    float r = 0.0f;
    for (int i = 1; i < 4 && i < n; ++i) r = std::fmax(r, (v[i] - v[0]).Mag());
    return r;
}

// The polygon's model-space normal as the neighbour test compares it.
VECTOR3D ModelNormal(const Model* m, const POLYGON& p) {
    const VECTOR3D* v = m->GetVertices();
    const int k = p.NumVertices();
    const VECTOR3D a = v[p.m_awVertex[0]];
    return (v[p.m_awVertex[1]] - a).Cross(v[p.m_awVertex[k - 1]] - a).Normalized();
}

bool Exact(const VECTOR3D& a, const VECTOR3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The first other polygon holding the edge (i0, i1), and that edge's index in it; -1 when none.
int NeighbourAcross(const Model* m, int self, int i0, int i1, int* edge) {
    const POLYGON* polygons = m->GetPolygons();
    for (int q = 0; q < m->GetNumPolygons(); ++q) {
        if (q == self) continue;
        const POLYGON& p = polygons[q];
        const int k = p.NumVertices();
        for (int j = 0; j < k; ++j) {
            const int a = p.m_awVertex[j], b = p.m_awVertex[(j + 1) % k];
            if ((a == i0 && b == i1) || (a == i1 && b == i0)) {
                *edge = j;
                return q;
            }
        }
    }
    return -1;
}

bool ValidPolygon(const Model* m, int polygon) {
    if (polygon < 0 || polygon >= m->GetNumPolygons() || !m->GetPolygons()) return false;
    const POLYGON& p = m->GetPolygons()[polygon];
    for (int i = 0; i < p.NumVertices(); ++i)
        if (p.m_awVertex[i] >= m->GetNumVertices()) return false;
    return true;
}

}  // namespace

DecalData* DecalData::Create(Model* decal, Model* target, SimpleFrame targetFrame, int polygon,
                             VECTOR3D position, float scale, float fallbackScale, int skipEdge,
                             float* rangeLo, float* rangeHi, SimpleFrame* planeFrame) {
    if (!decal || !target || !ValidPolygon(target, polygon) || decal->GetNumVertices() < 4) return nullptr;
    const float R = DiagonalOf(decal);
    const float h1 = R * scale * 0.5f;
    const float h2 = R * fallbackScale * 0.5f;
    const POLYGON& poly = target->GetPolygons()[polygon];
    const int k = poly.NumVertices();
    VECTOR3D world[4];
    for (int i = 0; i < k; ++i)
        world[i] = targetFrame.TransformPoint(target->GetVertices()[poly.m_awVertex[i]]);
    const SurfacePlane plane = planeFrame ? SurfacePlane::Of(*planeFrame) : SurfacePlane::Of(world, k);
    const VECTOR3D centre = plane.In(position);
    const VECTOR3D c2(centre.x, centre.y, 0.0f);
    VECTOR3D in[4];
    for (int i = 0; i < k; ++i) {
        const VECTOR3D p = plane.In(world[i]);
        in[i] = VECTOR3D(p.x, p.y, 0.0f);
    }

    float lo0 = -kQuarterPi, hi0 = kQuarterPi, lo1 = -kQuarterPi, hi1 = kQuarterPi;
    bool stopped = false;
    for (int e = 0; e < k && !stopped; ++e) {
        if (e == skipEdge) continue;
        const VECTOR3D& s = in[e];
        const VECTOR3D& t = in[(e + 1) % k];
        VECTOR3D delta;
        g_pCollideUtils->PointToLineSegmentDistance(s, t, c2, nullptr, nullptr, &delta);
        const float d = delta.Mag();
        if (d > h1) continue;
        if (d < h1 / kRootTwo) {
            // The edge cuts the decal at every turn: only a coplanar neighbour across it can take
            // the part that spills over.
            bool carried = false;
            if (skipEdge == -1) {
                int edge = -1;
                const int m =
                    NeighbourAcross(target, polygon, poly.m_awVertex[e], poly.m_awVertex[(e + 1) % k], &edge);
                if (m != -1) {
                    const VECTOR3D own = ModelNormal(target, poly);
                    const VECTOR3D other = ModelNormal(target, target->GetPolygons()[m]);
                    if (Exact(own, other) || Exact(own, other * -1.0f)) {
                        float nestedLo[2], nestedHi[2];
                        SimpleFrame frame = plane.AsFrame();
                        if (Create(decal, target, targetFrame, m, position, scale, 0.0f, edge, nestedLo,
                                   nestedHi, &frame)) {
                            lo0 = std::fmax(lo0, nestedLo[0]);
                            lo1 = std::fmax(lo1, nestedLo[1]);
                            hi0 = std::fmin(hi0, nestedHi[0]);
                            hi1 = std::fmin(hi1, nestedHi[1]);
                            carried = true;
                        }
                    }
                }
            }
            if (!carried) {
                if (d < h2 / kRootTwo) fallbackScale = 0.0f;
                stopped = true;
                break;
            }
        }
        const float dx = t.x - s.x, dy = t.y - s.y;
        const float eps = dx == 0.0f ? 0.0f : std::atan(dy / dx);
        const float kappa = kQuarterPi - std::acos(std::fmin(1.0f, d / h1));
        const float A = std::fmod(eps - kappa + kNineQuarterPi, kHalfPi) - kQuarterPi;
        const float B = std::fmod(eps + kappa + kNineQuarterPi, kHalfPi) - kQuarterPi;
        if (B < A) {
            hi0 = std::fmin(hi0, B);
            lo1 = std::fmax(lo1, A);
        } else {
            lo0 = std::fmax(lo0, A);
            lo1 = std::fmax(lo1, A);
            hi0 = std::fmin(hi0, B);
            hi1 = std::fmin(hi1, B);
        }
    }

    if (stopped || (hi0 < lo0 && hi1 < lo1)) {
        if (fallbackScale == 0.0f) return nullptr;
        return Create(decal, target, targetFrame, polygon, position, fallbackScale, 0.0f, -1, nullptr,
                      nullptr, nullptr);
    }
    if (skipEdge != -1 || rangeLo) {
        if (rangeLo) {
            rangeLo[0] = lo0;
            rangeLo[1] = lo1;
        }
        if (rangeHi) {
            rangeHi[0] = hi0;
            rangeHi[1] = hi1;
        }
        return &s_ddNew;
    }
    const bool has0 = hi0 >= lo0, has1 = hi1 >= lo1;
    const float w0 = has0 ? hi0 - lo0 : 0.0f;
    const float W = w0 + (has1 ? hi1 - lo1 : 0.0f);
    const float r = W * RandomUnit();
    float angle = has0 && r <= w0 ? lo0 + r : lo1 + (r - w0);
    angle += static_cast<float>(PresentationRand() % 4) * kHalfPi;
    s_ddNew.polygon = polygon;
    s_ddNew.u = centre.x;
    s_ddNew.v = centre.y;
    s_ddNew.angle = angle;
    s_ddNew.scale = scale;
    return &s_ddNew;
}

DecalData* DecalData::Create(DataUnitID model, Object* host, int polygon, VECTOR3D position, float scale,
                             float fallbackScale) {
    if (!host || host->GetActor() || host->GetCurLOD() != 0) return nullptr;
    Model* decal = g_pModeldb->GetModelFromId(model);
    Model* target = host->GetModel(0);
    DecalData* result = nullptr;
    if (decal && decal->IsValid() && target && target->IsValid())
        result = Create(decal, target, host->GetFrame(), polygon, position, scale, fallbackScale, -1, nullptr,
                        nullptr, nullptr);
    if (decal) decal->Release(0);
    if (target) target->Release(0);
    return result;
}

DecalData* DecalData::Create(DataUnitID model, int layer, VECTOR3D position, float scale,
                             float fallbackScale) {
    Layer* l = g_pLand ? g_pLand->GetLayer(layer) : nullptr;
    Model* decal = g_pModeldb->GetModelFromId(model);
    if (!l || !decal || !decal->IsValid()) {
        if (decal) decal->Release(0);
        return nullptr;
    }
    StaticModel* patch = g_pModeldb->CreateUniqueStaticModel(nullptr);
    if (!patch || patch->AllocateVertices(16) != 0 || patch->AllocatePolygons(9, true) != 0) {
        if (patch) patch->Release(0);
        decal->Release(0);
        return nullptr;
    }
    patch->SetNumVertices(16);
    patch->SetNumPolygons(9);
    const VECTOR3D O = l->GetOrigin();
    const VECTOR3D L = position - O;
    const int cx = static_cast<int>(L.x / kElement);
    const int cz = static_cast<int>(L.z / kElement);
    const int W = l->Width(), D = l->Height();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const int r = cz - 1 + i, q = cx - 1 + j;
            const bool inside = q >= 0 && q <= W && r >= 0 && r <= D;
            const float h =
                inside ? static_cast<float>(static_cast<int>(l->VertHeightInternal(q, r)) * 2 - 65536) : -O.y;
            patch->GetVertices()[4 * i + j] =
                VECTOR3D(static_cast<float>(q) * kElement, h, static_cast<float>(r) * kElement);
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const auto b = static_cast<uint16_t>(4 * i + j);
            patch->GetPolygons()[3 * i + j] = {
                {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 5), static_cast<uint16_t>(b + 4)},
                0,
                static_cast<uint16_t>(POLYGON::kFourVertex | POLYGON::kTwoSided)};
        }
    SimpleFrame at;
    at.position = O;
    DecalData* result =
        Create(decal, patch, at, 4, position, scale, fallbackScale, -1, nullptr, nullptr, nullptr);
    patch->Release(0);
    if (result) {
        result->polygon = -layer;
        result->u = L.x;
        result->v = L.z;
    }
    decal->Release(0);
    return result;
}

bool DecalData::ComputeWorldFrame(SimpleFrame& out, Object* host) const {
    Model* m = host ? host->GetModel(0) : nullptr;
    if (!m || !m->IsValid() || !ValidPolygon(m, polygon)) {
        if (m) m->Release(0);
        return false;
    }
    const POLYGON& p = m->GetPolygons()[polygon];
    const int k = p.NumVertices();
    VECTOR3D world[4];
    for (int i = 0; i < k; ++i) world[i] = host->GetFrame().TransformPoint(m->GetVertices()[p.m_awVertex[i]]);
    m->Release(0);
    const SurfacePlane plane = SurfacePlane::Of(world, k);
    CreateWorldFrame(out, plane.origin + plane.a * u + plane.c * v, plane.a, plane.c, plane.n);
    return true;
}

void DecalData::ComputeWorldFrame(SimpleFrame& out, int layer) const {
    const Layer* l = g_pLand->GetLayer(layer);
    const VECTOR3D O = l ? l->GetOrigin() : VECTOR3D();
    const float x = O.x + u, z = O.z + v;
    VECTOR3D m(0.0f, 1.0f, 0.0f);
    const float y = g_pLand->ActualHeightAndNormal(layer, x, O.y, z, &m, 0, 0);
    const VECTOR3D N = m * -1.0f;
    const VECTOR3D X = N.Cross(VECTOR3D(0.0f, 0.0f, -1.0f));
    const VECTOR3D Y = N.Cross(X);
    CreateWorldFrame(out, VECTOR3D(x, y, z), X, Y, N);
}

void DecalData::CreateWorldFrame(SimpleFrame& out, VECTOR3D position, VECTOR3D xAxis, VECTOR3D yAxis,
                                 VECTOR3D normal) const {
    xAxis.Rotate(angle, normal);
    yAxis.Rotate(angle, normal);
    xAxis = xAxis * scale;
    yAxis = yAxis * scale;
    normal = normal * scale;
    out.position = position - normal * 5.0f;
    out.SetAxis(0, xAxis);
    out.SetAxis(1, yAxis);
    out.SetAxis(2, normal);
}
