// The lights on the land: a layer vertex lit by the global light and the layer's visible light
// sources, and the brightest of them on a layer or on an object standing there. The layers list
// their lights (Engine/Land/Layer.h); what a light source is and gives is the lights' own.
#include "Engine/Land/Landscape.h"

#include <cmath>

#include "Engine/Light/LightSource.h"
#include "Engine/World/Object.h"

PackedColor Layer::LightVertex(const VECTOR3D& n, const VECTOR3D& p) const {
    VECTOR3D c = m_GlobalLighting.m_vAmbient;
    const float d0 = n.Dot(m_GlobalLighting.m_vDirection);
    if (d0 > 0.0f) c += m_GlobalLighting.m_vColor * d0;
    for (int i = 0; i < m_daVisibleLights.Count(); ++i) {
        const LightSource* l = m_daVisibleLights[i];
        switch (l->GetType()) {
            case eLightPoint:
            case eLightDynamicPoint: {
                const float radius = static_cast<const PointLightSource*>(l)->GetRadius();
                const VECTOR3D L = l->GetPosition() - p;
                const float r2 = radius * radius, l2 = L.Mag2();
                const float nl = n.Dot(L);
                if (r2 <= l2 || nl <= 0.0f) break;
                float att = 0.05f * r2 / l2;
                if (att > 2.0f) att = 2.0f;
                c += l->GetColorVector() * (nl / std::sqrt(l2) * att);
                break;
            }
            case eLightSpot:
            case eLightDynamicSpot: {
                const SpotLightSource* spot = static_cast<const SpotLightSource*>(l);
                const VECTOR3D& axis = spot->GetDirection();
                const VECTOR3D v = p - l->GetPosition();
                const float a = axis.Dot(v);
                if (a < spot->GetLs()) break;
                const VECTOR3D u = v.Normalized();
                float d = -(u.Dot(n));
                if (d <= 0.0f) break;
                d *= 1.0f - a * a * spot->Get1_Lp() * spot->Get1_Lp();
                if (d <= 0.0f) break;
                const VECTOR3D w = v - axis * a;
                d *= 1.0f - w.Mag2() * spot->Get1_R() * spot->Get1_R() / (a * a);
                if (d <= 0.0f) break;
                c += l->GetColorVector() * d;
                break;
            }
            default:
                break;
        }
    }
    unsigned int ch[3];
    for (int k = 0; k < 3; ++k) {
        float v = c[k];
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        ch[k] = static_cast<unsigned int>(v * 255.0f);
    }
    return PackedColor((ch[0] >> 1) | ((ch[1] >> 1) << 8) | ((ch[2] >> 1) << 16) | (0x80u << 24));
}

int Landscape::FindBrightestLightOnLayer(Layer* layer) {
    float best = layer->m_GlobalLighting.m_vColor.Mag2();
    int found = -1;
    for (int i = 0; i < layer->NumVisibleLights(); ++i) {
        const float k = layer->VisibleLight(i)->GetColorVector().Mag2();
        if (k > best) {
            best = k;
            found = i;
        }
    }
    return found;
}

bool Landscape::FindBrightestLightOnObject(Object* object, VECTOR3D& direction, float& intensity,
                                           LightSource** light) {
    *light = nullptr;
    Layer* layer = GetLayer(object->GetLayerIndex());
    if (!layer || !object->HasModel()) return false;
    direction = layer->m_GlobalLighting.m_vDirection;
    float best = layer->m_GlobalLighting.m_vColor.Mag2();
    const BoundingSphere s = object->GetWorldSpaceBSphere();
    const float r = s.radius;
    for (int i = 0; i < layer->NumVisibleLights(); ++i) {
        LightSource* l = layer->VisibleLight(i);
        const BoundingSphere ls = l->GetBoundingSphere();
        const VECTOR3D d = ls.center - s.center;
        const float q = d.Mag2(), R2 = ls.radius * ls.radius;
        if (q < r || q > (r + ls.radius) * (r + ls.radius) || q > R2) continue;
        const float f = q / R2;
        const float k = (1.0f - f) * (1.0f - f) * l->GetColorVector().Mag2();
        if (k > best) {
            best = k;
            direction = d;
            *light = l;
        }
    }
    intensity = best;
    return true;
}
