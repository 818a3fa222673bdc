#include "Game/Nav/LineOfSight.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Include/ThreadSafe.h"

LineOfSight::AlphaObjectHandler LineOfSight::AlphaObjs;

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;

// The layer candidates of every query; emptied before each query returns, storage kept.
LayerGraphList g_daLGraph;
// The layer and object candidates of the object query, kept the same way: the queries never
// nest, and a list made and freed for every ray cost more than the walk over the objects.
LayerGraphList g_daCandidates;
// The objects of one layer that the object query examines, kept the same way.
std::vector<Object*> g_Near;
// How far along the tested ray the grid walk's current boundary lies.
float rPercent = 0.0f;

void Empty(LayerGraphList& list) { list.Empty(); }

void SortList(LayerGraphList& list) {
    const int n = list.Count();
    if (n > 16) {
        std::qsort(list.begin(), static_cast<size_t>(n), sizeof(LayerGraph), CompareLayerGraph);
        return;
    }
    // The usual few records: an insertion sort that, like the C library's merge sort with this
    // comparison, keeps equal distances in list order.
    LayerGraph* a = list.begin();
    for (int i = 1; i < n; ++i) {
        if (!(a[i].m_fDistanceSquared < a[i - 1].m_fDistanceSquared)) continue;
        const LayerGraph moving = a[i];
        int j = i;
        for (; j > 0 && moving.m_fDistanceSquared < a[j - 1].m_fDistanceSquared; --j) a[j] = a[j - 1];
        a[j] = moving;
    }
}

// Components of x and z too small for the boxes' slab tests are moved away from zero.
VECTOR3D Nudge(const VECTOR3D& delta) {
    VECTOR3D d = delta;
    for (float* c : {&d.x, &d.z}) {
        if (*c == 0.0f) *c = 0.01f;
        if (std::fabs(*c) < 6.0f) *c += *c > 0.0f ? 6.0f : -6.0f;
    }
    return d;
}

unsigned int ClassIdOf(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

// All six comparisons, then one branch: a ray passes most objects' boxes on one side or another
// that no predictor can guess, while the combined answer is nearly always "apart".
bool Overlap(const AlignedBoundingBox& a, const AlignedBoundingBox& b) {
    const int x = static_cast<int>(a.min.x <= b.max.x) & static_cast<int>(b.min.x <= a.max.x);
    const int y = static_cast<int>(a.min.y <= b.max.y) & static_cast<int>(b.min.y <= a.max.y);
    const int z = static_cast<int>(a.min.z <= b.max.z) & static_cast<int>(b.min.z <= a.max.z);
    return (x & y & z) != 0;
}

// The part of a ray inside one layer's box, arranged so that one object box is tested against it
// in two four-wide comparisons: the object box's six bounds, with those that must reach past the
// segment negated, each at most a segment bound (negated likewise). The same six comparisons as
// Overlap, so the same answers, NaN included.
class SegmentBounds {
public:
    explicit SegmentBounds(const AlignedBoundingBox& s) : box(s) {
#if defined(__SSE2__)
        hi0 = _mm_setr_ps(s.max.x, s.max.y, s.max.z, -s.min.x);
        hi1 = _mm_setr_ps(s.max.z, -s.min.x, -s.min.y, -s.min.z);
        flip0 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, INT32_MIN));
        flip1 = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, INT32_MIN, INT32_MIN));
#endif
    }
    bool Overlaps(const AlignedBoundingBox& b) const {
#if defined(__SSE2__)
        static_assert(sizeof(AlignedBoundingBox) == 24 && offsetof(AlignedBoundingBox, max) == 12,
                      "the two loads read the box's six floats");
        const __m128 lo = _mm_xor_ps(_mm_loadu_ps(&b.min.x), flip0);  // min.x min.y min.z -max.x
        const __m128 hi = _mm_xor_ps(_mm_loadu_ps(&b.min.z), flip1);  // min.z -max.x -max.y -max.z
        return _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(lo, hi0), _mm_cmple_ps(hi, hi1))) == 0xF;
#else
        return Overlap(b, box);
#endif
    }
    const AlignedBoundingBox box;

private:
#if defined(__SSE2__)
    __m128 hi0, hi1, flip0, flip1;
#endif
};

void Grow(AlignedBoundingBox& box, float by) {
    box.min -= VECTOR3D(by, by, by);
    box.max += VECTOR3D(by, by, by);
}

}  // namespace

int CompareLayerGraph(const void* a, const void* b) {
    const auto* A = static_cast<const LayerGraph*>(a);
    const auto* B = static_cast<const LayerGraph*>(b);
    return B->m_fDistanceSquared < A->m_fDistanceSquared ? 1 : -1;
}

LayerGraph* IntersectInsert(const AlignedBoundingBox& box, const VECTOR3D& start, const VECTOR3D& end,
                            LayerGraphList& list) {
    AlignedBoundingBox b = box;
    if (b.min.y == b.max.y) {
        b.min.y -= 1.0f;
        b.max.y += 1.0f;
    }
    VECTOR3D entry, exit;
    if (!b.SegmentIntersects(start, end, &entry, &exit)) return nullptr;
    LayerGraph& r = list[list.Add(LayerGraph{})];
    r.m_vEntry = entry;
    r.m_vExit = exit;
    r.m_fDistanceSquared = (entry - start).Mag2();
    return &r;
}

void LineOfSight::BuildRayLandscapeList(int layer, const VECTOR3D& start, const VECTOR3D& end,
                                        LayerGraphList& list, unsigned int flags, float grow) {
    const Layer* from = g_Land.GetLayer(layer);
    if (!from) return;
    const LayerVisibilitySet& set = from->GetVisibilitySet();
    for (int i = set.Count() - 1; i >= 0; --i) {
        const int k = set[i];
        const Layer* l = g_Land.GetLayer(k);
        if (!l) continue;
        if ((flags & kNoWater) && l->Type() == eLayerWater) continue;
        AlignedBoundingBox box =
            (l->GetLayerObjectList() && (flags & kCullBoxes)) ? l->GetABBForCull() : l->GetABB();
        if (grow != 0.0f) Grow(box, grow);
        if (LayerGraph* r = IntersectInsert(box, start, end, list)) {
            r->m_Target = static_cast<uintptr_t>(k);
            r->m_iKind = LayerGraph::kLayer;
        }
    }
    SortList(list);
}

LayerGraph* LineOfSight::ResolveLayerGraphImpactPoints(const VECTOR3D& start, const VECTOR3D& delta,
                                                       int first, float bestDistanceSquared, VECTOR3D* impact,
                                                       LayerGraphList& candidates, unsigned int flags,
                                                       LayerGraphList* hits, float tolerance) {
    VECTOR3D normal;
    VECTOR3D* normalArg = (flags & kNormals) ? &normal : nullptr;
    LayerGraph* best = nullptr;
    float bestD = bestDistanceSquared;
    const int count = candidates.Count();
    for (int i = first; i < count; ++i) {
        LayerGraph& c = candidates[i];
        if (!(c.m_fDistanceSquared < bestD) && !hits) break;
        VECTOR3D point;
        if (c.m_iKind == LayerGraph::kLayer) {
            const Layer* l = g_Land.GetLayer(c.Layer());
            if (!l || !l->DoesElemCollideRay(c.m_vEntry, c.m_vExit, &point, tolerance, normalArg)) continue;
        } else if (c.m_iKind == LayerGraph::kObject) {
            point = VECTOR3D::vZero;
            if (g_pCollide->DoesObjectBlockLineQFL(c.GetObject(), start, delta, &point,
                                                   (flags & kSkipStartInside) != 0, tolerance, nullptr,
                                                   normalArg) == -1)
                continue;
            if (point.Mag2() < kSmallestNormal) point = c.m_vEntry;
        } else {
            continue;
        }
        const float d = (point - start).Mag2();
        const bool tie = d == bestD && best != nullptr;
        if (d < bestD) {
            if (impact) *impact = point;
            bestD = d;
            best = &c;
            if (flags & kNormals) c.m_vNormal = normal;
        }
        if (hits) {
            LayerGraph copy = c;
            copy.m_vEntry = point;
            copy.m_fDistanceSquared = d;
            if (flags & kNormals) copy.m_vNormal = normal;
            if (tie && best != &c) {
                const float a = d + 0.000001f, b = d * (1.0f + 1.0f / 1048576.0f);
                copy.m_fDistanceSquared = a > b ? a : b;
            }
            hits->Add(copy);
        }
    }
    if (hits && hits->Count() > 0) SortList(*hits);
    return best;
}

bool LineOfSight::IntersectRayLandscape(int layer, const VECTOR3D& start, const VECTOR3D& delta,
                                        VECTOR3D* impact, int* hitLayer, unsigned int flags,
                                        LayerGraphList* hits, float tolerance) {
    if (layer == -1) return false;
    const VECTOR3D d = Nudge(delta);
    const VECTOR3D end = start + d;
    BuildRayLandscapeList(layer, start, end, g_daLGraph, flags & ~kCullBoxes, 0.0f);
    if (g_daLGraph.Count() == 0) return false;
    LayerGraph* best =
        ResolveLayerGraphImpactPoints(start, d, 0, FLT_MAX, impact, g_daLGraph, flags, hits, tolerance);
    if (best && hitLayer) *hitLayer = best->Layer();
    Empty(g_daLGraph);
    return best != nullptr;
}

bool LineOfSight::IntersectRayLandscapeObj(int layer, const VECTOR3D& start, const VECTOR3D& delta,
                                           Object*& hitObject, VECTOR3D* impact, int* hitLayer,
                                           unsigned int flags, LayerGraphList* hits, float tolerance,
                                           const VECTOR3D& eyePoint, float fadeDistance) {
    if (layer == -1) return false;
    const VECTOR3D d = Nudge(delta);
    const VECTOR3D end = start + d;
    BuildRayLandscapeList(layer, start, end, g_daLGraph, flags | kCullBoxes, tolerance);
    if (g_daLGraph.Count() == 0) return false;
    const unsigned int S = static_cast<unsigned int>(g_GameState.IncrementUniqueCollisionNumber());
    LayerGraphList& candidates = g_daCandidates;
    CollideFilter& filter = g_pCollide->GetFilter();
    for (int i = g_daLGraph.Count() - 1; i >= 0; --i) {
        const LayerGraph rec = g_daLGraph[i];
        AlignedBoundingBox segmentBox;
        segmentBox.SetFromPoints(rec.m_vEntry, rec.m_vExit);
        const SegmentBounds segment(segmentBox);
        Layer* l = g_Land.GetLayer(rec.Layer());
        if (!l) continue;
        if (Overlap(l->GetABB(), segmentBox)) {
            if (LayerGraph* r = IntersectInsert(l->GetABB(), start, end, candidates)) {
                r->m_Target = static_cast<uintptr_t>(rec.Layer());
                r->m_iKind = LayerGraph::kLayer;
            }
        }
        // One object of the layer, met in the order of its list.
        const auto examine = [&](Object* o) {
            if ((flags & kFade) && o->DontOccludeCamera()) {
                VECTOR3D hit;
                bool inside = false;
                if (g_pCollide->DoesObjectBlockLineQFL(o, eyePoint, start - eyePoint, &hit, false, 0.0f,
                                                       &inside, nullptr) == -1)
                    return;
                const float fraction = inside ? 0.0f : (hit - eyePoint).Mag() / fadeDistance;
                if (fraction >= 1.0f) return;
                AlphaObjs.Fade(o, fraction);
                return;
            }
            if ((flags & kSight) && ClassIdOf(o) == kInvisibleStaticObject) {
                if (o->GetParams().Int(InvisibleStaticObjectDef::NPCsSeeThrough, 0) != 0) return;
            }
            if (o->GetCollisionStamp() == S) return;
            if (!o->IsMultiLinked()) o->SetCollisionStamp(S);
            // The box test rejects most objects a ray passes and reads less than the filter, so
            // it comes first; both must pass either way. The box is read where the object left
            // it: copying it whole straight after it was written stalls on the stores.
            AlignedBoundingBox grown;
            const AlignedBoundingBox* box = &o->GetABBFast();
            if (tolerance == 0.0f) {
                if (!segment.Overlaps(*box)) return;
            } else {
                grown = *box;
                Grow(grown, tolerance);
                box = &grown;
                if (!Overlap(*box, segmentBox)) return;
            }
            if (!filter.CheckFilter(o)) return;
            // A walker's collision proxy stands in for it: one left out of the query leaves its
            // proxy out too, so a sight test that lets its target through is not stopped by the
            // column of spheres around it.
            if (ClassIdOf(o) == ColliderDef::kClassId) {
                const auto* proxy = dynamic_cast<ColliderObject*>(o->GetQFLObjectUnchecked());
                if (Object* owner = proxy ? const_cast<ColliderObject*>(proxy)->GetOwner() : nullptr;
                    owner && owner->IsNotCollideable())
                    return;
            }
            if (o->IsMultiLinked()) o->SetCollisionStamp(S);
            if (LayerGraph* r = IntersectInsert(*box, start, end, candidates)) {
                r->m_Target = reinterpret_cast<uintptr_t>(o);
                r->m_iKind = LayerGraph::kObject;
            }
        };
        if (flags & kFade) {
            // Every object that must not hide the camera fades wherever it stands.
            for (LayerLinkNode* node = l->GetLayerObjectList(); node; node = node->m_pNext)
                if (node->m_pObject) examine(node->m_pObject);
        } else {
            // Only the objects the whole ray comes near can be entered by it; those the layer's
            // index leaves out would fail the box test below.
            l->GatherObjectsNear(start, end, tolerance, g_Near);
            for (Object* o : g_Near) examine(o);
        }
    }
    if (candidates.Count() == 0) {
        Empty(g_daLGraph);
        return false;
    }
    SortList(candidates);
    LayerGraph* best =
        ResolveLayerGraphImpactPoints(start, d, 0, FLT_MAX, impact, candidates, flags, hits, tolerance);
    if (best) {
        if (best->m_iKind == LayerGraph::kObject)
            hitObject = best->GetObject();
        else if (hitLayer)
            *hitLayer = best->Layer();
    }
    Empty(g_daLGraph);
    candidates.Empty();
    return best != nullptr;
}

bool LineOfSight::ShootRay(int layer, const VECTOR3D& start, const VECTOR3D& delta, SimpleFrame& frame,
                           Object*& hitObject, bool refine, int* polygonResult, int* hitLayer, int*,
                           unsigned int flags) {
    const float length = delta.Mag();
    const VECTOR3D dir = length > 0.0f ? delta / length : delta;
    g_pCollide->GetFilter().SetTestByType(9, false);
    g_pCollide->GetFilter().SetTestByType(10, false);
    hitObject = nullptr;
    VECTOR3D impact;
    if (!IntersectRayLandscapeObj(layer, start, delta, hitObject, &impact, hitLayer, flags, nullptr, 0.0f,
                                  VECTOR3D::vZero, 0.0f)) {
        frame.position = start + dir * (50.0f * 2048.0f);
        return false;
    }
    if (hitObject && refine) {
        SimpleFrame local;
        const int r = FindLinePolyIntersection(hitObject, start, delta, local, 0.0f, nullptr, nullptr);
        if (polygonResult) *polygonResult = r;
        if (r != -1) {
            frame = local;
            return true;
        }
    }
    frame.position = impact;
    return true;
}

int LineOfSight::FindLinePolyIntersection(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                          SimpleFrame& frame, float tolerance, bool* flag, VECTOR3D* vector) {
    return g_pCollide->FindLinePolyIntersection(object, start, delta, frame, tolerance, nullptr, 0, flag,
                                                vector, 1.0f);
}

LOSList::LOSList(int layer, const VECTOR3D& start, const VECTOR3D& delta, VECTOR3D* impact, int* hitLayer,
                 unsigned int flags, float tolerance) {
    LineOfSight::IntersectRayLandscape(layer, start, delta, impact, hitLayer, flags, &m_daHits, tolerance);
}

bool LOSList::GetEntry(LayerGraph*& entry, int index) {
    if (index < 0 || index >= m_daHits.Count()) {
        entry = nullptr;
        return false;
    }
    entry = &m_daHits[index];
    return true;
}

LOSListObj::LOSListObj(int layer, const VECTOR3D& start, const VECTOR3D& delta, Object*& hitObject,
                       VECTOR3D* impact, int* hitLayer, unsigned int flags, float tolerance) {
    LineOfSight::IntersectRayLandscapeObj(layer, start, delta, hitObject, impact, hitLayer, flags, &m_daHits,
                                          tolerance, VECTOR3D::vZero, 0.0f);
}

bool LOSListObj::GetEntry(const LayerGraph*& entry, int index) {
    if (index < 0 || index >= m_daHits.Count()) {
        entry = nullptr;
        return false;
    }
    entry = &m_daHits[index];
    return true;
}

// ---- Visibility ---------------------------------------------------------------------------------

bool LineOfSight::IsPointVisible(int layer, const VECTOR3D& eye, const VECTOR3D& target,
                                 const VECTOR3D& viewDirection, float cosineLimit, unsigned int flags,
                                 float tolerance) {
    if (layer == -1) return false;
    const VECTOR3D d = target - eye;
    bool visible = true;
    bool restore = (flags & kRevertFilter) != 0;
    if (!(d.Mag2() < kSmallestNormal)) {
        visible = false;
        const VECTOR3D unit = d / d.Mag();
        if (unit.Dot(viewDirection) > cosineLimit) {
            Object* hit = nullptr;
            if (!IntersectRayLandscapeObj(layer, eye, d, hit, nullptr, nullptr, flags, nullptr, tolerance,
                                          VECTOR3D::vZero, 0.0f)) {
                visible = true;
                restore = false;
            }
        }
    }
    if (restore) g_pCollide->GetFilter().RevertToDefaults();
    return visible;
}

LineOfSight::AlphaObjectHandler::~AlphaObjectHandler() {
    for (int i = 0; i < m_iCount; ++i) m_pEntries[i].~Entry();
    ThreadSafeFree(m_pEntries);
}

void LineOfSight::AlphaObjectHandler::RemoveObject(int index) {
    if (index < 0 || index >= m_iCount) return;
    m_pEntries[index].m_Object.ReleaseObject();
    const int last = m_iCount - 1;
    if (index != last) {
        m_pEntries[index].m_Object = m_pEntries[last].m_Object;
        m_pEntries[index].m_fStoredAlpha = m_pEntries[last].m_fStoredAlpha;
        m_pEntries[index].m_fTimer = m_pEntries[last].m_fTimer;
    }
    m_pEntries[last].~Entry();
    --m_iCount;
}

void LineOfSight::AlphaObjectHandler::Destroy() {
    while (m_iCount > 0) RemoveObject(m_iCount - 1);
}

void LineOfSight::AlphaObjectHandler::Fade(Object* object, float fraction) {
    int found = -1;
    for (int i = m_iCount - 1; i >= 0; --i) {
        Object* o = m_pEntries[i].m_Object.GetObject();  // a dead link clears itself
        if (o == object) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        if (m_iCount + 1 >= m_iCapacity) {
            int capacity = m_iCapacity;
            while (m_iCount + 1 >= capacity) capacity = capacity == 0 ? 9 : capacity * 2;
            auto* entries =
                static_cast<Entry*>(ThreadSafeMalloc(static_cast<size_t>(capacity) * sizeof(Entry)));
            for (int i = 0; i < m_iCount; ++i) {
                new (&entries[i]) Entry();
                entries[i].m_Object = m_pEntries[i].m_Object;
                entries[i].m_fStoredAlpha = m_pEntries[i].m_fStoredAlpha;
                entries[i].m_fTimer = m_pEntries[i].m_fTimer;
                m_pEntries[i].~Entry();
            }
            ThreadSafeFree(m_pEntries);
            m_pEntries = entries;
            m_iCapacity = capacity;
        }
        found = m_iCount++;
        new (&m_pEntries[found]) Entry();
        m_pEntries[found].m_Object = object;
        m_pEntries[found].m_fStoredAlpha = object->GetAlphaModulate();
    }
    m_pEntries[found].m_fTimer = 1.0f;
    object->SetAlphaModulate(fraction * m_pEntries[found].m_fStoredAlpha);
}

void LineOfSight::AlphaObjectHandler::Update() {
    for (int i = m_iCount - 1; i >= 0; --i) {
        Entry& e = m_pEntries[i];
        if (e.m_fTimer == 0.0f) {
            RemoveObject(i);
            continue;
        }
        Object* o = e.m_Object.GetObject();
        if (!o) {
            RemoveObject(i);
            continue;
        }
        e.m_fTimer -= g_GameState.GetTimeStep();
        if (e.m_fTimer < 0.0f) e.m_fTimer = 0.0f;
        const float alpha = o->GetAlphaModulate();
        o->SetAlphaModulate(alpha + (e.m_fStoredAlpha - alpha) * (1.0f - e.m_fTimer));
    }
}

// ---- Grid walk over the element boundaries ------------------------------------------------------

LayerIntersection* AddIntersection(LayerIntersectionList* list, int layer, const VECTOR3D& point) {
    LayerIntersection& r = (*list)[list->Add(LayerIntersection{})];
    r.m_iLayer = layer;
    r.m_fPercent = rPercent;
    r.m_vPoint = point;
    return &r;
}

int ClosestIntersectionIndex(LayerIntersectionList* list) {
    int best = 0;
    float fraction = 1.0f;
    for (int i = 0; list && i < list->Count(); ++i)
        if ((*list)[i].m_fPercent < fraction) {
            fraction = (*list)[i].m_fPercent;
            best = i;
        }
    return best;
}

bool LineOfSight::DivisionLineCollide(int layer, const VECTOR3D& eye, const VECTOR3D& point, float slope,
                                      float inverseDelta, float deltaY, bool xBoundary, VECTOR3D* crossing) {
    const Layer* l = g_Land.GetLayer(layer);
    if (!l) return false;
    const float x0 = static_cast<float>(static_cast<int>(point.x / 2048.0f)) * 2048.0f;
    const float z0 = static_cast<float>(static_cast<int>(point.z / 2048.0f)) * 2048.0f;
    const float c = (point.z - z0) - slope * (point.x - x0);
    const int ex = static_cast<int>(x0 / 2048.0f) - l->GetXOrigin();
    const int ez = static_cast<int>(z0 / 2048.0f) - l->GetZOrigin();
    // An element outside the layer has no dividing line of this layer.
    if (ex < 0 || ez < 0 || ex >= l->Width() || ez >= l->Height()) return false;
    const bool first = (l->Elem(ex, ez)->m_wFlags & kElemDiagonal) != 0;
    float u;
    if (first)
        u = slope == 1.0f ? 1024.0f : c / (1.0f - slope);
    else
        u = slope == -1.0f ? 1024.0f : (2048.0f - c) / (slope + 1.0f);
    if (u < 0.0f || u > 2048.0f) return false;
    const float x = x0 + u;
    const float z = first ? z0 + u : z0 + 2048.0f - u;
    const float y =
        xBoundary ? eye.y + deltaY * (x - eye.x) * inverseDelta : eye.y + deltaY * (z - eye.z) * inverseDelta;
    const float h = g_Land.ActualHeightAndNormal(layer, x, y, z, nullptr, 0, 0);
    const bool beyond = l->Type() == eLayerCeiling ? h < y : y < h;
    if (!beyond) return false;
    if (crossing) *crossing = VECTOR3D(x, y, z);
    return true;
}

bool LineOfSight::CheckNewPointForVisibility(int layer, const VECTOR3D& eye, const VECTOR3D& step,
                                             VECTOR3D point, float slope, float inverseDelta, float deltaY,
                                             bool xBoundary, bool nearestMode, LayerIntersectionList* list,
                                             bool noRetreat, bool* goOn) {
    int hint1 = layer, hint2 = layer;
    int L1 = -1, L2 = -1;
    // A point with no surface under it steps back along the ray; a landscape is finite, so the
    // retreat is bounded by its size.
    for (int tries = 0; tries < 4096; ++tries) {
        L1 = nearestMode ? g_Land.NearestLayer(hint1, point, 0x11) : g_Land.LayerBelow(hint1, point, 0x1);
        L2 = g_Land.LayerBelow(hint2, point, 0xB);
        if (L1 != -1) break;
        if (!nearestMode || noRetreat) {
            *goOn = false;
            return true;
        }
        point -= step * 2.0f;
        hint1 = -1;
        hint2 = L2;
    }
    if (L1 == -1) {
        *goOn = false;
        return true;
    }
    auto recordAndStop = [&]() {
        point -= step * 2.0f;
        L1 = g_Land.NearestLayer(L1, point, 0x11);
        L2 = g_Land.LayerBelow(L2, point, 0xB);
        if (L1 != -1) AddIntersection(list, L1, point);
        if (L2 != -1) AddIntersection(list, L2, point);
        *goOn = false;
        return true;
    };
    auto blockedBy = [&](int index) {
        const Layer* l = g_Land.GetLayer(index);
        const float h = g_Land.ActualHeightAndNormal(index, point, nullptr, 0, 0);
        if (l->Type() == eLayerCeiling) return h < point.y;
        if (l->Type() == eLayerFloor) return point.y < h;
        return false;
    };
    if (blockedBy(L1)) {
        if (!nearestMode) return false;
        return recordAndStop();
    }
    VECTOR3D crossing;
    if (DivisionLineCollide(L1, eye, point, slope, inverseDelta, deltaY, xBoundary, &crossing)) {
        point = crossing;
        if (!nearestMode) return false;
        if (!list) return true;
        return recordAndStop();
    }
    if (L2 == -1) return true;
    const float h2 = g_Land.ActualHeightAndNormal(L2, point, nullptr, 0, 0);
    if (h2 < point.y) {
        if (!nearestMode) return false;
        return recordAndStop();
    }
    if (!DivisionLineCollide(L2, eye, point, slope, inverseDelta, deltaY, xBoundary, &crossing)) return true;
    point = crossing;
    if (!nearestMode) return false;
    return recordAndStop();
}

bool LineOfSight::IsPointVisibleThroughTerrain(int layer, const VECTOR3D& eye, const VECTOR3D& delta,
                                               const VECTOR3D& step, unsigned int flags,
                                               LayerIntersectionList* list, bool noRetreat) {
    if (layer == -1) return false;
    const VECTOR3D end = eye + delta;
    bool xGoOn = true, zGoOn = true;
    const bool nearest = (flags & kNearestLayer) != 0;
    float X =
        (static_cast<float>(static_cast<int>(eye.x / 2048.0f)) + (delta.x > 0.0f ? 1.0f : 0.0f)) * 2048.0f;
    const float xStep = delta.x > 0.0f ? 2048.0f : (delta.x < 0.0f ? -2048.0f : 0.0f);
    while ((delta.x > 0.0f && X < end.x) || (delta.x < 0.0f && X > end.x)) {
        const float t = (X - eye.x) / delta.x;
        rPercent = t;
        const VECTOR3D p = VECTOR3D(X, eye.y + t * delta.y, eye.z + t * delta.z) + step;
        if (!CheckNewPointForVisibility(layer, eye, step, p, step.z / step.x, 1.0f / delta.x, delta.y, true,
                                        nearest, list, noRetreat, &xGoOn))
            return false;
        if (!xGoOn) break;
        X += xStep;
    }
    float Z =
        (static_cast<float>(static_cast<int>(eye.z / 2048.0f)) + (delta.z > 0.0f ? 1.0f : 0.0f)) * 2048.0f;
    const float zStep = delta.z > 0.0f ? 2048.0f : (delta.z < 0.0f ? -2048.0f : 0.0f);
    while ((delta.z > 0.0f && Z < end.z) || (delta.z < 0.0f && Z > end.z)) {
        const float t = (Z - eye.z) / delta.z;
        rPercent = t;
        const VECTOR3D p = VECTOR3D(eye.x + t * delta.x, eye.y + t * delta.y, Z) + step;
        if (!CheckNewPointForVisibility(layer, eye, step, p, step.z / step.x, 1.0f / delta.z, delta.y, false,
                                        nearest, list, noRetreat, &zGoOn))
            return false;
        if (!zGoOn) break;
        Z += zStep;
    }
    return xGoOn && zGoOn;
}

bool LineOfSight::DoesLineIntersectLandElem(int layer, int elementX, int elementZ, const VECTOR3D& start,
                                            const VECTOR3D& delta, VECTOR3D* normal, VECTOR3D* impact,
                                            unsigned int) {
    const Layer* l = g_Land.GetLayer(layer);
    if (!l) return false;
    int ex = elementX - l->GetXOrigin(), ez = elementZ - l->GetZOrigin();
    if (ex < 0 || ez < 0 || ex >= l->Width() || ez >= l->Height()) {
        layer = g_Land.NearestLayer(layer, static_cast<float>(elementX) * 2048.0f + 1024.0f,
                                    start.y + delta.y / 2.0f,
                                    static_cast<float>(elementZ) * 2048.0f + 1024.0f, 0x11);
        l = g_Land.GetLayer(layer);
        if (!l) return false;
        ex = elementX - l->GetXOrigin();
        ez = elementZ - l->GetZOrigin();
        if (ex < 0 || ez < 0 || ex >= l->Width() || ez >= l->Height()) return false;
    }
    const float x0 = static_cast<float>(elementX) * 2048.0f, z0 = static_cast<float>(elementZ) * 2048.0f;
    const VECTOR3D c00(x0, l->VertHeight(ex, ez), z0), c10(x0 + 2048.0f, l->VertHeight(ex + 1, ez), z0);
    const VECTOR3D c01(x0, l->VertHeight(ex, ez + 1), z0 + 2048.0f);
    const VECTOR3D c11(x0 + 2048.0f, l->VertHeight(ex + 1, ez + 1), z0 + 2048.0f);
    const uint16_t f = l->Elem(ex, ez)->m_wFlags;
    const bool diagonal = (f & kElemDiagonal) != 0;
    // Triangle 1 holds corner (x0, z0); the diagonal decides the other corners.
    const VECTOR3D tri[2][3] = {
        {c00, diagonal ? c11 : c01, diagonal ? c01 : c10},
        {diagonal ? c00 : c10, diagonal ? c10 : c01, c11},
    };
    const bool test[2] = {(f & (0x40 | 0x10)) == 0, (f & (0x80 | 0x20)) == 0};
    for (int k = 0; k < 2; ++k) {
        if (!test[k]) continue;
        VECTOR3D n = (tri[k][1] - tri[k][0]).Cross(tri[k][2] - tri[k][0]);
        n.Normalize();
        const bool up = l->Type() != eLayerCeiling;
        if ((up && n.y < 0.0f) || (!up && n.y > 0.0f)) n = -n;
        if (normal) *normal = n;
        // The segment crosses the triangle's plane inside its three edges.
        const float d0 = (start - tri[k][0]).Dot(n), d1 = (start + delta - tri[k][0]).Dot(n);
        if (d0 * d1 > 0.0f || d0 == d1) continue;
        const float t = d0 / (d0 - d1);
        const VECTOR3D p = start + delta * t;
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const VECTOR3D& a = tri[k][e];
            const VECTOR3D& b = tri[k][(e + 1) % 3];
            const VECTOR3D& c = tri[k][(e + 2) % 3];
            const VECTOR3D edge = b - a;
            if (edge.Cross(p - a).Dot(n) * edge.Cross(c - a).Dot(n) < 0.0f) inside = false;
        }
        if (inside) {
            if (impact) *impact = p;
            return true;
        }
    }
    return false;
}
