#include "Engine/Light/TransformedLight.h"

#include <cstring>

#include "Engine/Debug/DebugFlags.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frame.h"

namespace {

// A direction in the frame's unit axes (scale ignored).
VECTOR3D InUnitAxes(const Frame& f, const VECTOR3D& d) {
    return VECTOR3D(d.Dot(f.GetAxis(0) * f.invLength.x), d.Dot(f.GetAxis(1) * f.invLength.y),
                    d.Dot(f.GetAxis(2) * f.invLength.z));
}

ActiveLightEntry& TakeEntry(ActiveLightList& list) {
    list.iCount =
        list.iCount + 1 < ActiveLightList::kMaxLights ? list.iCount + 1 : ActiveLightList::kMaxLights;
    ActiveLightEntry& e = list.aLights[list.iCount - 1];
    e = ActiveLightEntry{};
    return e;
}

void GiveBack(ActiveLightList& list) { --list.iCount; }

float Mag2(const float* c) { return c[0] * c[0] + c[1] * c[1] + c[2] * c[2]; }

}  // namespace

namespace TransformedLight {

DynamicArrayND<BrightLights, 16>& BrightestLights() {
    static DynamicArrayND<BrightLights, 16> daBrightestLights;
    return daBrightestLights;
}

void FindBrightestLights(DynamicArrayND<BrightLights, 16>& out, const VisibleLights& visible,
                         const BoundingSphere& sphere, const AlignedBoundingBox& box, bool dynamicOnly,
                         bool rechoose, unsigned char* cache) {
    out.SetSize(0);
    if (!rechoose) {
        if (!cache) return;
        for (int k = 0; k < 8; ++k) {
            const int i = cache[k];
            if (i == 255 || i >= visible.Count()) continue;
            LightSource* l = visible[i];
            out.Add({(sphere.center - l->GetPosition()).Mag2(), l, i});
        }
        return;
    }
    if (cache) std::memset(cache, 255, 8);
    for (int i = 0; i < visible.Count(); ++i) {
        LightSource* l = visible[i];
        if (dynamicOnly && !l->IsDynamic()) continue;
        const BoundingSphere& ls = l->GetBoundingSphere();
        if (!ls.DoesIntersect(sphere) || !box.DoesIntersect(ls)) continue;
        const float d2 = (sphere.center - l->GetPosition()).Mag2();
        int at = out.Count();
        for (int k = 0; k < out.Count(); ++k)
            if (out[k].fDistance2 > d2) {
                at = k;
                break;
            }
        out.Grow(1);
        for (int k = out.Count() - 1; k > at; --k) out[k] = out[k - 1];
        out[at] = {d2, l, i};
    }
}

void BuildActiveLights(ActiveLightList& list, const GlobalLighting& global, const VisibleLights& visible,
                       bool dynamicOnly, bool pointsAsDirectional, const BoundingSphere& sphere,
                       const AlignedBoundingBox& box, const Frame* frame, bool rechoose,
                       unsigned char* cache) {
    const bool specular = list.iSpecular != 0;
    if (!dynamicOnly) {
        ActiveLightEntry& e = TakeEntry(list);
        e.iType = eLightDirectional;
        e.vVector = frame ? InUnitAxes(*frame, global.m_vDirection) : global.m_vDirection;
        for (int c = 0; c < 3; ++c) e.afColor[c] = global.m_vColor[c];
        if (specular) {
            e.vHalfVector = (list.vEye + e.vVector).Normalized();
            e.iSpecular = Mag2(e.afColor) >= 0.005f ? 1 : 0;
        }
        for (int c = 0; c < 3; ++c) list.afAmbient[c] = global.m_vAmbient[c];
    }
    if (visible.Count() == 0) return;

    const float s = frame ? frame->invLength.x : 1.0f;
    const float s1 = 1.0f / s;
    VECTOR3D centre = sphere.center;
    const float radius = sphere.radius * s;
    if (frame) centre = frame->TransformVectorToFrame(sphere.center - frame->Translation());

    DynamicArrayND<BrightLights, 16>& candidates = BrightestLights();
    FindBrightestLights(candidates, visible, sphere, box, dynamicOnly, rechoose, cache);
    const bool approximate = g_pDebugFlags->GetState(DEBUGFLAG_APPROXIMATE_POINT_LIGHTS) != 0;

    int n = 0;
    for (int k = 0; k < candidates.Count() && list.iCount < ActiveLightList::kMaxLights; ++k) {
        LightSource* l = candidates[k].pLight;
        if (dynamicOnly && !l->IsDynamic()) continue;
        const float r = l->GetBoundingSphere().radius * s;
        const VECTOR3D pos =
            frame ? frame->TransformVectorToFrame(l->GetPosition() - frame->Translation()) : l->GetPosition();
        bool added = false;
        if (l->IsSpotLight()) {
            // An instanced receiver takes directional lights only: a spot light has no directional
            // form, so it is left out rather than handed on half filled.
            if (pointsAsDirectional) continue;
            const SpotLightSource* spot = static_cast<const SpotLightSource*>(l);
            ActiveLightEntry& e = TakeEntry(list);
            for (int c = 0; c < 3; ++c) e.afColor[c] = l->GetColor()[c];
            e.iType = l->GetType();
            e.vVector = pos;
            e.vSpotDirection = frame ? InUnitAxes(*frame, spot->GetDirection()) : spot->GetDirection();
            e.fC = spot->GetLs() * s;
            e.fB = spot->Get1_Lp() * spot->Get1_Lp() * s1 * s1;
            e.fA = 1.0f / e.fB;
            e.fD = spot->Get1_R() * spot->Get1_R();
            added = true;
        } else if (l->IsPointLight()) {
            ActiveLightEntry& e = TakeEntry(list);
            for (int c = 0; c < 3; ++c) e.afColor[c] = l->GetColor()[c];
            e.fA = r;
            e.fB = 1.0f / (r * r);
            const VECTOR3D to = pos - centre;
            const float dist = to.Mag();
            const VECTOR3D dir = to / dist;
            const float rad2 = radius * radius;
            const bool small = rad2 < (1024.0f * s) * (1024.0f * s);
            const bool asDirectional =
                pointsAsDirectional || (approximate && small &&
                                        (dist * dist > 8.0f * rad2 ||
                                         static_cast<double>(rad2) <= static_cast<double>(r) * r / 4.0));
            if (!asDirectional) {
                e.iType = l->GetType();
                e.vVector = pos;
                added = true;
            } else if (r * r < dist * dist) {
                GiveBack(list);
            } else {
                const float a = 1.0f - dist * dist / (r * r);
                if (a <= 0.1f) {
                    GiveBack(list);
                } else {
                    e.iType = eLightDirectional;
                    e.vVector = dir;
                    for (float& c : e.afColor) c *= a;
                    added = true;
                }
            }
        }
        if (!added) continue;
        ActiveLightEntry& e = list.aLights[list.iCount - 1];
        if (cache) cache[n] = static_cast<unsigned char>(candidates[k].iIndex & 0xFF);
        ++n;
        e.vWorldPosition = l->GetPosition();
        if (specular) {
            if (Mag2(e.afColor) >= 0.0004f) {
                e.iSpecular = 1;
                if (e.iType == eLightDirectional) e.vHalfVector = (list.vEye + e.vVector).Normalized();
            } else {
                e.iSpecular = 0;
            }
        }
    }
}

}  // namespace TransformedLight
