// Moving, turning and scaling an object, and turning it to follow the ground. The frame keeps the
// object's axes as its columns, each possibly scaled; invLength holds their inverse lengths.
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"

namespace {

VECTOR3D Normalised(const VECTOR3D& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? VECTOR3D(v.x / l, v.y / l, v.z / l) : v;
}

VECTOR3D Cross3(const VECTOR3D& a, const VECTOR3D& b) {
    return VECTOR3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot3(const VECTOR3D& a, const VECTOR3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

VECTOR3D UnitAxis(const Frame& f, int i) { return f.GetAxis(i) * f.invLength[i]; }

void WriteAxes(Object* o, const VECTOR3D& x, const VECTOR3D& y, const VECTOR3D& z) {
    Frame& f = o->GetFrameDirty();
    f.SetAxis(0, x / f.invLength.x);
    f.SetAxis(1, y / f.invLength.y);
    f.SetAxis(2, z / f.invLength.z);
}

VECTOR3D LandNormal(int layer, const VECTOR3D& p) {
    VECTOR3D normal(0.0f, 1.0f, 0.0f);
    ObjectLandLinks* land = ActiveObjectLandLinks();
    if (layer >= 0 && land) land->ActualHeightAndNormal(layer, p.x, p.y, p.z, &normal, 0, 0);
    return normal;
}

}  // namespace

void Object::ApplyTranslationAndRotationToFrame(const VECTOR3D& t, const SimpleFrame* r) {
    ObjectLandLinks* land = ActiveObjectLandLinks();
    if (land) land->PreMove(this);
    if (r) {
        Frame& f = GetFrameDirty();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) f.m[i][j] = r->m[i][j];
    }
    Frame& f = GetFrameDirty();
    f.position = f.position + t;
    if (land) land->PostMove(this);
}

void Object::ScaleAboutCenter(const VECTOR3D& s) {
    const VECTOR3D c = GetBoundingSphere().center;
    const VECTOR3D o(c.x * (1.0f - s.x), c.y * (1.0f - s.y), c.z * (1.0f - s.z));
    const VECTOR3D w = m_Frame.RotateVector(o);
    GetFrameDirty().Scale(s.x, s.y, s.z);
    Frame& f = GetFrameDirty();
    f.position = f.position + w;
}

void Object::OrientToUpVector(const VECTOR3D& up, float rate) {
    const VECTOR3D X = UnitAxis(m_Frame, 0);
    const VECTOR3D U = UnitAxis(m_Frame, 1);
    VECTOR3D N = rate == -1.0f ? up : U + (up - U) * rate;
    N = Normalised(N);
    const VECTOR3D Z = Normalised(Cross3(X, N));
    const VECTOR3D X2 = Cross3(N, Z);
    WriteAxes(this, X2, N, Z);
}

void Object::OrientToUpVectorKeepLevel(const VECTOR3D& up, float rate) {
    const VECTOR3D Z = UnitAxis(m_Frame, 2);
    const VECTOR3D R = Normalised(VECTOR3D(Z.z, 0.0f, -Z.x));
    const VECTOR3D T = Normalised(up);
    const VECTOR3D T2 = Normalised(T - R * Dot3(R, T));
    const VECTOR3D U = UnitAxis(m_Frame, 1);
    VECTOR3D d = T2 - U;
    if (rate != -1.0f) {
        float f = rate * g_GameState.GetTimeStep();
        if (f > 1.0f) f = 1.0f;
        d = d * f;
    }
    const VECTOR3D N = Normalised(U + d);
    const VECTOR3D F = Normalised(Cross3(R, N));
    const VECTOR3D X = Normalised(Cross3(N, F));
    WriteAxes(this, X, N, F);
}

void Object::OrientToLand(float rate) { OrientToUpVector(LandNormal(m_iLayer, GetPosition()), rate); }

void Object::OrientToLandKeepLevel(float rate) {
    const VECTOR3D c = GetWorldSpaceBSphere().center;
    OrientToUpVectorKeepLevel(LandNormal(m_iLayer, c), rate);
}

bool Object::IsOnLandPos(int ex, int ez) {
    if (m_ModelID == 0) return false;
    AlignedBoundingBox box;
    box = GetWorldSpaceBoundingBox();
    const float x0 = static_cast<float>(ex) * 2048.0f, z0 = static_cast<float>(ez) * 2048.0f;
    return box.min.x <= x0 + 2048.0f && x0 <= box.max.x && box.min.z <= z0 + 2048.0f && z0 <= box.max.z;
}
