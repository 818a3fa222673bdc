// The landscape elements a shadow covers: a scan-line flood fill from one covered element (the
// full search), the rows covered last time re-projected and widened or narrowed (the update), and
// the stored elements drawn again (the re-cast). Holes and layer edges hand the search on to the
// layer below or beside.
#include <algorithm>
#include <cstdlib>

#include "Engine/Land/Landscape.h"
#include "Engine/Light/ShadowManager.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Object.h"

namespace {

constexpr uint16_t kAnyHole = 0xF0;
constexpr float kRecastRaise = 5.0f;

// The layer below an element seen by a caster at height y, or -1. Through a hole the search
// starts inside the hole triangle and looks past hole triangles: from the element's centre, which
// lies on the diagonal, it would find the holed layer itself.
int LayerUnder(const Layer* layer, int startIndex, int X, int Z, float y, unsigned int searchFlags) {
    float fx = 0.5f, fz = 0.5f;
    const int x = X - layer->GetXOrigin(), z = Z - layer->GetZOrigin();
    if (x >= 0 && x < layer->Width() && z >= 0 && z < layer->Height()) {
        const uint16_t f = layer->Elem(x, z)->m_wFlags;
        const bool first = (f & 0x50) != 0, second = (f & 0xA0) != 0;
        if (first || second) searchFlags |= 0x1;
        if (first != second) {
            // The centroid of the hole triangle (corners 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1)).
            const bool diagonal = (f & 0x1) != 0;
            fx = first ? 1.0f / 3 : 2.0f / 3;
            fz = diagonal ? (first ? 2.0f / 3 : 1.0f / 3) : (first ? 1.0f / 3 : 2.0f / 3);
        }
    }
    return g_pLand->LayerBelow(startIndex, (static_cast<float>(X) + fx) * kLandElemSize, y,
                               (static_cast<float>(Z) + fz) * kLandElemSize, searchFlags);
}

int SearchReach(Object* caster) {
    const float radius = caster->GetBoundingSphere().radius / caster->GetFrame().invLength.x;
    return static_cast<int>(radius) > 2048 ? 5 : 3;
}

}  // namespace

LayerShadow& Shadow::LayerRecord(Layer* layer) {
    for (int i = 0; i < land.Count(); ++i)
        if (land[i].layer == layer) return land[i];
    LayerShadow& record = land[land.Grow(1)];
    record.layer = layer;
    return record;
}

int Shadow::CompareLandElements(const void* a, const void* b) {
    const auto* p = static_cast<const LandElem*>(a);
    const auto* q = static_cast<const LandElem*>(b);
    if (p->z != q->z) return p->z > q->z ? 1 : -1;
    return p->x > q->x ? 1 : -1;
}

int Shadow::LayerAndElementTest(int* layerIndex, int X, int Z, Object* caster, unsigned int searchFlags) {
    Layer* layer = g_pLand->GetLayer(*layerIndex);
    if (!layer) return 0;
    const int x = X - layer->GetXOrigin(), z = Z - layer->GetZOrigin();
    if (x >= 0 && x < layer->Width() && z >= 0 && z < layer->Height()) {
        const uint16_t f = layer->Elem(x, z)->m_wFlags;
        const bool first = (f & 0x50) != 0, second = (f & 0xA0) != 0;
        if (!first && !second) return CastShadowOnLayerElement(caster, layer, x, z, false);
        if (first != second) CastShadowOnLayerElement(caster, layer, x, z, false);
    }
    const int found = LayerUnder(layer, *layerIndex, X, Z, caster->GetFrame().position.y, searchFlags);
    Layer* below = g_pLand->GetLayer(found);
    if (!below) return 0;
    *layerIndex = found;
    return CastShadowOnLayerElement(caster, below, X - below->GetXOrigin(), Z - below->GetZOrigin(), false);
}

void Shadow::SweepLandcapeForShadowProjection(Object* caster) {
    FreeLandList();
    objects.Clear();
    int home = caster->GetLayerIndex();
    if (!g_pLand || !g_pLand->GetLayer(home)) return;
    const int r = SearchReach(caster), h = r / 2;
    const VECTOR3D& at = caster->GetFrame().position;
    const int X0 = static_cast<int>(at.x / kLandElemSize), Z0 = static_cast<int>(at.z / kLandElemSize);
    int index = home;
    int Xs = X0, Zs = Z0;
    // The layer index carries over from test to test.
    auto scan = [&]() {
        for (int Z = Z0 - h; Z < Z0 + r; ++Z)
            for (int X = X0 - h; X < X0 + r; ++X) {
                if (LayerAndElementTest(&index, X, Z, caster, 4)) {
                    Xs = X;
                    Zs = Z;
                    return true;
                }
            }
        return false;
    };
    bool seeded = LayerAndElementTest(&index, X0, Z0, caster, 4) != 0;
    if (!seeded) seeded = scan();
    if (!seeded) {
        const int below = g_pLand->LayerBelow(home, at, 5);
        if (below < 0 || below == home) return;
        index = below;
        if (!scan()) return;
        home = below;
    }
    // The span of a row never narrows during the fill.
    int left = Xs, right = Xs;
    for (int X = Xs - 1; LayerAndElementTest(&index, X, Zs, caster, 4); --X) left = X;
    index = home;
    for (int X = Xs + 1; LayerAndElementTest(&index, X, Zs, caster, 4); ++X) right = X;
    for (int step : {1, -1})
        for (int Z = Zs + step;; Z += step) {
            bool hit = false;
            index = home;
            for (int X = left; X <= right; ++X) hit |= LayerAndElementTest(&index, X, Z, caster, 4) != 0;
            index = home;
            for (int X = left - 1; LayerAndElementTest(&index, X, Z, caster, 4); --X) {
                left = X;
                hit = true;
            }
            index = home;
            for (int X = right + 1; LayerAndElementTest(&index, X, Z, caster, 4); ++X) {
                right = X;
                hit = true;
            }
            if (!hit) break;
        }
}

void Shadow::HandleOutofLayer(Layer* layer, const Object* caster, int x, int z) {
    const int X = x + layer->GetXOrigin(), Z = z + layer->GetZOrigin();
    const int found = LayerUnder(layer, caster->GetLayerIndex(), X, Z, caster->GetFrame().position.y, 4);
    Layer* below = g_pLand->GetLayer(found);
    if (!below) return;
    for (int i = 0; i < land.Count(); ++i)
        if (land[i].layer == below) return;
    LayerShadow& record = land[land.Grow(1)];
    record.layer = below;
    record.elems.Add(LandElem{X - below->GetXOrigin(), Z - below->GetZOrigin()});
}

int Shadow::UpdateLine(Object* caster, Layer* layer, int z, int* left, int* right) {
    if (z < 0 || z >= layer->Height()) {
        for (int X = *left; X <= *right; ++X) HandleOutofLayer(layer, caster, X, z);
        return 0;
    }
    int newLeft = -1, newRight = -1;
    auto test = [&](int X) {
        if (layer->Elem(X, z)->m_wFlags & kAnyHole) HandleOutofLayer(layer, caster, X, z);
        return CastShadowOnLayerElement(caster, layer, X, z, true) != 0;
    };
    for (int X = *left; X <= *right; ++X)
        if (test(X)) {
            newRight = X;
            if (newLeft == -1) newLeft = X;
        }
    for (int X = *left - 1;; --X) {
        if (X < 0) {
            HandleOutofLayer(layer, caster, X, z);
            break;
        }
        if (!test(X)) break;
        newLeft = X;
        if (newRight == -1) newRight = X;
    }
    for (int X = *right + 1;; ++X) {
        if (X >= layer->Width()) {
            HandleOutofLayer(layer, caster, X, z);
            break;
        }
        if (!test(X)) break;
        newRight = X;
        if (newLeft == -1) newLeft = X;
    }
    *left = newLeft;
    *right = newRight;
    return newLeft >= 0 ? 1 : 0;
}

void Shadow::AdaptPreProcessedShadow(Object* caster) {
    objects.Clear();
    bool any = false;
    // Records that HandleOutofLayer appends meanwhile are processed in the same pass; the list
    // may move as it grows, so each record is reached by its index.
    for (int i = 0; i < land.Count(); ++i) {
        if (land[i].elems.Count() == 0) continue;
        Layer* layer = land[i].layer;
        BuildViewFrame(layer, kRecastRaise);
        DynamicArrayND<LandElem, 4> old = land[i].elems;
        std::qsort(old.Data(), static_cast<size_t>(old.Count()), sizeof(LandElem), &CompareLandElements);
        DynamicArrayND<LandElem, 4> fresh;
        auto appendSpan = [&](int z, int l, int r) {
            for (int X = l; X <= r; ++X) fresh.Add(LandElem{X, z});
        };
        int k = 0;
        const int z0 = old[0].z;
        int runEnd = k;
        while (runEnd + 1 < old.Count() && old[runEnd + 1].z == z0) ++runEnd;
        const int firstLeft = old[0].x, firstRight = old[runEnd].x;
        int left = firstLeft, right = firstRight;
        if (UpdateLine(caster, layer, z0, &left, &right)) {
            any = true;
            appendSpan(z0, left, right);
        } else {
            left = firstLeft;
            right = firstRight;
        }
        for (int z = z0 - 1; UpdateLine(caster, layer, z, &left, &right); --z) {
            any = true;
            appendSpan(z, left, right);
        }
        int z1 = z0;
        for (k = runEnd + 1; k < old.Count(); k = runEnd + 1) {
            const int z = old[k].z;
            runEnd = k;
            while (runEnd + 1 < old.Count() && old[runEnd + 1].z == z) ++runEnd;
            left = old[k].x;
            right = old[runEnd].x;
            const int storedLeft = left, storedRight = right;
            if (UpdateLine(caster, layer, z, &left, &right)) {
                any = true;
                appendSpan(z, left, right);
            } else {
                left = storedLeft;
                right = storedRight;
            }
            z1 = z;
        }
        if (z1 == z0) {
            left = firstLeft;
            right = firstRight;
        }
        for (int z = z1 + 1; UpdateLine(caster, layer, z, &left, &right); ++z) {
            any = true;
            appendSpan(z, left, right);
        }
        land[i].elems = fresh;
    }
    if (!any) {
        SweepLandcapeForShadowProjection(caster);
        return;
    }
    for (int i = 0; i < land.Count();)
        if (land[i].elems.Count() == 0)
            land.RemoveSwapLast(i);
        else
            ++i;
}

void Shadow::CastPreProcessedShadows(Object* caster) {
    for (int i = 0; i < land.Count(); ++i) {
        BuildViewFrame(land[i].layer, kRecastRaise);
        if (!IsLayerShadowVisible(i)) continue;
        const LayerShadow& record = land[i];
        for (const LandElem& e : record.elems) CastShadowOnLayerElement(caster, record.layer, e.x, e.z, true);
    }
}

int Shadow::IsLayerShadowVisible(int index) {
    const LayerShadow& record = land[index];
    VECTOR3D lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f), hi = lo * -1.0f;
    for (const LandElem& e : record.elems) {
        VECTOR3D corners[4];
        Landscape::GetActualElementVerts(record.layer, e.x, e.z, corners);
        for (const VECTOR3D& c : corners) {
            lo = VECTOR3D(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
            hi = VECTOR3D(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
        }
    }
    uint32_t all = ~0u;
    for (int c = 0; c < 8; ++c) {
        const VECTOR3D p =
            view.TransformPoint(VECTOR3D(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z));
        const float d = -p.z;
        uint32_t f = 0;
        if (d < 32.0f) f |= 0x10;
        if (d < p.x) f |= 0x1;
        if (d < -p.x) f |= 0x2;
        if (d < -p.y) f |= 0x4;
        if (d < p.y) f |= 0x8;
        all &= f;
    }
    return all == 0 ? 1 : 0;
}

int Shadow::ObjectCanBeRejected(Object*, Object* receiver, const VECTOR3D& point, const VECTOR3D& direction) {
    const BoundingBox& box = receiver->GetBoundingBox();
    const float lo[3] = {box.corner.x, box.corner.y, box.corner.z};
    const float size[3] = {box.edge[0].x, box.edge[1].y, box.edge[2].z};
    const float p[3] = {point.x, point.y, point.z};
    float o[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        if (p[k] < lo[k])
            o[k] = lo[k] - p[k];
        else if (p[k] > lo[k] + size[k])
            o[k] = lo[k] + size[k] - p[k];
        else
            o[k] = 0.0f;
        if (o[k] != 0.0f) inside = false;
    }
    if (inside) return 0;
    return direction.x * o[0] + direction.y * o[1] + direction.z * o[2] > 0.0f ? 1 : 2;
}
