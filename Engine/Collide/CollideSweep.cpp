// Sweeps: the objects linked to the layers around a detector, gathered once per frame into a
// cache region that later sweeps inside the same region reuse, then tested one by one.
#include <cmath>

#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Model/Model.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

DynamicArrayND<CollideSweepCacheEntry*, 16> g_daCollideSweepCache;

namespace {

unsigned int ClassIdOf(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

unsigned int Pass() { return static_cast<unsigned int>(g_GameState.GetUniqueCollisionNumber()); }

}  // namespace

void Collide::ClearCollideSweepCache() {
    ServiceTrace::Record("Collide::ClearCollideSweepCache");
    for (int i = 0; i < g_daCollideSweepCache.Count(); ++i) delete g_daCollideSweepCache[i];
    g_daCollideSweepCache.Clear();
}

int Collide::CollideSweep(Object const* detector, CollideList& list, unsigned int flags, int cells,
                          int layer) {
    bool pending = false;
    return CollideSweep(detector, list, pending, flags, cells, layer);
}

int Collide::CollideSweep(Object const* detector, CollideList& list, bool& pending, unsigned int flags,
                          int cells, int layer) {
    auto* D = const_cast<Object*>(detector);
    if (layer == -1) layer = D->GetLayerIndex();
    if (g_Land.GetLayer(layer)) {
        bool go = true;
        if (flags & kNoDetectorModel) {
            m_pDetector = D;
        } else if (D->GetModelID() == 0) {
            go = false;
        } else {
            m_pDetector = D;
            m_pDetectorModel = D->GetModel(1);
            if (!m_pDetectorModel) {
                go = false;
            } else if (!m_pDetectorModel->IsValid()) {
                pending = true;
                go = false;
            }
        }
        if (go) {
            g_GameState.IncrementUniqueCollisionNumber();
            m_fSweepRadius = static_cast<float>(cells) * 1024.0f;
            const float R = static_cast<float>(cells / 2) * 2048.0f;
            const BoundingSphere animated = D->GetWorldAnimatedSphere();
            int entry = -1;
            for (int i = 0; i < g_daCollideSweepCache.Count(); ++i) {
                const CollideSweepCacheEntry* e = g_daCollideSweepCache[i];
                if (e->m_Sphere.ContainsSphere(animated) && std::fabs(R - e->m_Sphere.radius) < 0.1f &&
                    e->m_nLayer == layer) {
                    entry = i;
                    break;
                }
            }
            if (entry < 0) {
                auto* e = new CollideSweepCacheEntry();
                e->m_Sphere = BoundingSphere(D->GetPosition(), R);
                e->m_nLayer = layer;
                entry = g_daCollideSweepCache.Add(e);
                BuildObjectCache(layer, cells, entry);
                g_GameState.IncrementUniqueCollisionNumber();
            }
            TestObjectAgainstCache(entry, list, pending, flags, flags);
        }
    }
    m_Filter.RevertToDefaults();
    ReleaseDetectorModel();
    return list.Count() > 0 ? 1 : 0;
}

void Collide::BuildObjectCache(int layer, int cells, int entry) {
    DynamicArrayND<int, 16> layers;
    layers.Add(layer);
    const VECTOR3D& p = m_pDetector->GetPosition();
    const int cx = static_cast<int>(p.x / 2048.0f);
    const int cz = static_cast<int>(p.z / 2048.0f);
    const int width = static_cast<int>(g_Land.GetWidth());
    const int height = static_cast<int>(g_Land.GetHeight());
    const int x0 = cx - cells / 2, z0 = cz - cells / 2;
    for (int z = z0; z < z0 + cells; ++z) {
        if (z < 0 || z >= height) continue;
        for (int x = x0; x < x0 + cells; ++x) {
            if (x < 0 || x >= width) continue;
            const int below = g_Land.LayerBelow(layer, static_cast<float>(x) * 2048.0f + 1024.0f, p.y,
                                                static_cast<float>(z) * 2048.0f + 1024.0f, 5);
            if (below != -1) layers.Add(below);
        }
    }
    const unsigned int pass = Pass();
    for (int i = 0; i < layers.Count(); ++i) {
        Layer* l = g_Land.GetLayer(layers[i]);
        if (!l || !l->ObjectsPresent()) continue;
        if (l->WalkIfUnique(pass)) BuildLayerObjectCache(l, entry);
    }
}

void Collide::BuildLayerObjectCache(Layer* layer, int entry) {
    layer->ClearLayerLinksChanged();
    const VECTOR3D c = m_pDetector->GetWorldAnimatedSphere().center;
    const unsigned int pass = Pass();
    CollideSweepCacheEntry* e = g_daCollideSweepCache[entry];
    for (LayerLinkNode* node = layer->GetLayerObjectList(); node; node = node->m_pNext) {
        Object* o = node->m_pObject;
        if (!o || o->GetCollisionStamp() == pass) continue;
        o->SetCollisionStamp(pass);
        if (o->IsNeverCollideable()) continue;
        const BoundingSphere s = o->GetWorldSpaceBSphere();
        const float reach = m_fSweepRadius + s.radius;
        if ((s.center - c).Mag2() <= reach * reach) {
            e->m_Links.AddLink(o);
            e->m_Links.SetChanged(1);
        }
    }
}

void Collide::TestObjectAgainstCache(int entry, CollideList& list, bool& pending, unsigned int flags,
                                     unsigned int testFlags) {
    CollideSweepCacheEntry* e = g_daCollideSweepCache[entry];
    Object* D = m_pDetector;
    const bool sweepOnly = (flags & kNoDetectorModel) != 0;
    const bool proximityWanted = (flags & (kNoDetectorModel | kProximity)) != 0;
    for (int i = 0; i < e->m_Links.GetCount(); ++i) {
        // A dead link is dropped by the read; the next link takes its place.
        Object* O = e->m_Links.GetObject(i);
        while (!O && i < e->m_Links.GetCount()) O = e->m_Links.GetObject(i);
        if (!O) break;
        if (O == D || O->IsNotCollideable()) continue;
        const uint8_t f = m_Filter.Current(ClassIdOf(O));
        if (!O->IsVisible() && !(f & CollideFilter::kGhost)) continue;
        const bool test = (f & CollideFilter::kTest) != 0;
        const bool proximity = (f & CollideFilter::kProximity) != 0;
        const bool hasModel = O->GetModelID() != 0;
        if (!proximityWanted) {
            if (!hasModel || !test) continue;
        } else if (!((!sweepOnly && hasModel && test) || proximity)) {
            continue;
        }
        int result = -1;
        if (test && !sweepOnly) {
            const BoundingSphere os = O->GetWorldSpaceBSphere();
            D->UpdateWorldSpaceBoundingSphere();
            const BoundingSphere ds = D->GetWorldSpaceBSphere();
            if (DoSpheresIntersect(os, ds)) {
                D->UpdateWorldSpaceBoundingBox();
                const AlignedBoundingBox& da = D->GetABB();
                const AlignedBoundingBox& oa = O->GetABB();
                if (da.Overlaps(oa)) {
                    unsigned int t = testFlags & ~kMultiSphere;
                    if (f & CollideFilter::kMultiSphere) t |= kMultiSphere;
                    DoObjectsCollide(O, pending, t);
                    if (pending && (t & kStopOnLoading)) return;
                    const int before = list.Count();
                    if (GenerateCollideList(D, O, list)) result = before;
                }
            }
        }
        if (proximityWanted && proximity) {
            if (result >= 0) {
                list[result].m_nKind |= CollideListData::kProximity;
            } else {
                CollideListData& data = list[list.Add(CollideListData())];
                data.m_nKind = CollideListData::kProximity;
                data.m_pOther = O;
                O->SetCollisionStamp(Pass());
            }
        }
    }
}
