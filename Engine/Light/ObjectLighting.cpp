#include "Engine/Light/ObjectLighting.h"

#include <cmath>

#include "Engine/Light/LightSource.h"

namespace ObjectLighting {

namespace {

void Add(VECTOR3D& c, const float* colour, float k) {
    c.x += colour[0] * k;
    c.y += colour[1] * k;
    c.z += colour[2] * k;
}

unsigned int Channel(float v) {
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    return static_cast<unsigned int>(v * 255.0f);
}

}  // namespace

unsigned char AlphaByte(float alpha) {
    const unsigned int a = static_cast<unsigned int>(static_cast<int>(256.0f * alpha)) >> 1;
    return static_cast<unsigned char>(a == 127 ? 128 : a);
}

PackedColor LightVertex(const ActiveLightList& list, const VECTOR3D& P, const Normal& normal, float alpha) {
    if (normal.x == 0 && normal.y == 0 && normal.z == 0) return PackedColor();
    const VECTOR3D N(normal.x / 127.0f, normal.y / 127.0f, normal.z / 127.0f);
    VECTOR3D C(list.afAmbient[0], list.afAmbient[1], list.afAmbient[2]);
    const int count = list.iCount < ActiveLightList::kMaxLights ? list.iCount : ActiveLightList::kMaxLights;
    if (count > 0) {
        const ActiveLightEntry& g = list.aLights[0];
        const float d = g.vVector.Dot(N);
        if (d > 0.0f) Add(C, g.afColor, d);
    }
    for (int k = 1; k < count; ++k) {
        const ActiveLightEntry& e = list.aLights[k];
        switch (e.iType) {
            case eLightDirectional: {
                const float d = e.vVector.Dot(N);
                if (d > 0.0f) Add(C, e.afColor, d);
                break;
            }
            case eLightPoint:
            case eLightDynamicPoint: {
                const VECTOR3D L = e.vVector - P;
                const float q = L.Mag2(), r = e.fA;
                const float nl = N.Dot(L);
                if (!(r * r > q) || nl <= 0.0f) break;
                const float att = 0.05f * r * r / q;
                Add(C, e.afColor, nl / std::sqrt(q) * (att < 2.0f ? att : 2.0f));
                break;
            }
            case eLightSpot:
            case eLightDynamicSpot: {
                const VECTOR3D V = P - e.vVector;
                const float t = e.vSpotDirection.Dot(V);
                if (t < e.fC) break;
                const float len = V.Mag();
                if (len <= 0.0f) break;
                const float c = -(V / len).Dot(N);
                if (c <= 0.0f) break;
                const float f = c * (1.0f - t * t * e.fB);
                if (f <= 0.0f) break;
                const VECTOR3D S = V - e.vSpotDirection * t;
                const float g = f * (1.0f - S.Mag2() * e.fD / (t * t));
                if (g <= 0.0f) break;
                Add(C, e.afColor, g);
                break;
            }
            default:
                break;
        }
    }
    PackedColor out;
    out.r = static_cast<unsigned char>(Channel(C.x) >> 1);
    out.g = static_cast<unsigned char>(Channel(C.y) >> 1);
    out.b = static_cast<unsigned char>(Channel(C.z) >> 1);
    out.a = AlphaByte(alpha);
    return out;
}

PackedColor LightSingleColour(const ActiveLightList& list, const VECTOR3D& centre, float alpha) {
    VECTOR3D C(list.afAmbient[0], list.afAmbient[1], list.afAmbient[2]);
    const int count = list.iCount < ActiveLightList::kMaxLights ? list.iCount : ActiveLightList::kMaxLights;
    for (int k = 0; k < count; ++k) {
        const ActiveLightEntry& e = list.aLights[k];
        if (e.iType == eLightDirectional) {
            Add(C, e.afColor, 0.5f);
        } else if (e.iType == eLightPoint || e.iType == eLightDynamicPoint) {
            const float w = 0.5f * (1.0f - (centre - e.vVector).Mag2() * e.fB);
            if (w > 0.0f) Add(C, e.afColor, w);
        }
    }
    PackedColor out;
    out.Set(Channel(C.x), Channel(C.y), Channel(C.z), 255);
    const unsigned int a = static_cast<unsigned int>(static_cast<int>(2.0f * out.a * alpha)) >> 1;
    out.a = static_cast<unsigned char>(a == 127 ? 128 : a);
    return out;
}

}  // namespace ObjectLighting
