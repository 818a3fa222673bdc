// The flight of a missile: one frame of ageing, gravity, spin or alignment and motion, the spin
// model, the ballistic launch angle of thrown missiles and the trail dropped along the path.
#include <cmath>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Game/Core/RandomDraw.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Weapons/Missile.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kDegrees = 0.017453292f;
constexpr float kPi = 3.14159265f;
// A discriminant this small against its terms is 0 rounded: an aim point at the launch height.
constexpr float kDiscriminantRounding = 1.0e-5f;

}  // namespace

int Missile::Run() {
    const float dt = g_GameState.GetTimeStep();
    bool modelReady = true;
    if (m_pEngineObject->GetModelID() != 0) {
        Model* model = m_pEngineObject->GetModel(1);
        modelReady = model && model->IsValid();
        if (modelReady && (m_dwFlags & kRadiusKnown) == 0) {
            m_fBoundingRadius = m_pEngineObject->GetBoundingSphere(0).radius;
            m_dwFlags |= kRadiusKnown;
        }
        if (model) model->Release(0);
    } else {
        m_dwFlags |= kRadiusKnown;
    }
    if (modelReady && (m_dwFlags & kLaunchSoundPlayed) == 0) {
        PlayLaunchSound();
        m_dwFlags |= kLaunchSoundPlayed;
    }
    // A model that never loads keeps the missile still, but it ages and expires all the same.
    m_fAge += dt;
    if (m_fLifetime < m_fAge) {
        if (DestroyOnExplode()) {
            const VECTOR3D s = GetStartPosition();
            const VECTOR3D e = GetEndPosition();
            SpawnExplosions(m_olLauncher.GetObject(), nullptr, s, e - s, false, true, nullptr);
            PlayOneOf(Def::ImpactSounds, Def::ImpactSoundInformation, nullptr);
        }
        Destroy();
        return 0;
    }
    if (!modelReady) return 0;

    if (m_iPulseCountdown == PulseFrames()) {
        m_StartFrame = m_pEngineObject->GetFrame();
        if (m_iPulseCountdown > 0 && m_fGravity != 0.0f && DoesBounce())
            m_StartFrame.position.y += m_fBoundingRadius;
    }
    m_vVelocity.y += m_fGravity * dt;
    const VECTOR3D d = m_vVelocity * dt;
    const Frame& now = m_pEngineObject->GetFrame();
    const VECTOR3D worldAxis = now.RotateVector(m_vRotationAxis);
    const float angle = m_fRotationSpeed * dt;

    g_pLand->PreMove(m_pEngineObject);
    Frame& f = m_pEngineObject->GetFrameDirty();
    if (ParamInt(Def::AlignToVelocity, 0) != 0) {
        // A missile at rest (stuck in) has no direction to turn to.
        if (m_vVelocity.Mag2() >= kSmallestNormal) {
            const float lx = f.GetAxis(0).Mag(), ly = f.GetAxis(1).Mag(), lz = f.GetAxis(2).Mag();
            SimpleFrame turned;
            FrameFromZ(turned, m_vVelocity.Normalized());
            f.SetAxis(0, turned.GetAxis(0) * lx);
            f.SetAxis(1, turned.GetAxis(1) * ly);
            f.SetAxis(2, turned.GetAxis(2) * lz);
        }
    } else if (angle != 0.0f && worldAxis.Mag2() >= kSmallestNormal) {
        if (ParamInt(Def::RotateAboutBoundingCenter, 0) != 0) {
            const VECTOR3D centre = m_pEngineObject->GetWorldSpaceBSphere().center;
            f.RotateAboutWorldPoint(angle, worldAxis.Normalized(), centre);
        } else {
            f.Rotate(angle, worldAxis.Normalized());
        }
    }
    f.position = f.position + d;
    g_pLand->PostMove(m_pEngineObject);
    UpdateTrailEffect();
    return 0;
}

void Missile::AddRotationImpulse(float speed, const VECTOR3D& axis) {
    if (speed == 0.0f || axis.Mag2() < kSmallestNormal) return;
    VECTOR3D w =
        m_vRotationAxis.Mag2() < kSmallestNormal ? m_vRotationAxis : m_vRotationAxis * m_fRotationSpeed;
    w = w + axis * (speed / axis.Mag());
    const float length = w.Mag();
    if (length < kSmallestNormal) {
        m_vRotationAxis = VECTOR3D();
        m_fRotationSpeed = 0.0f;
        return;
    }
    m_vRotationAxis = w * (1.0f / length);
    const float limit = ParamFloat(Def::MaxRotationSpeed, 720.0f) * kDegrees;
    m_fRotationSpeed = length < limit ? length : limit;
}

void Missile::SetBestLaunchAngle(const VECTOR3D& aimPoint) {
    const float v = m_vVelocity.Mag();
    VECTOR3D D = aimPoint - m_pEngineObject->GetPosition();
    VECTOR3D H(D.x, 0.0f, D.z);
    const float L = ParamFloat(Def::MaxDistanceForArc, 20.0f) * 2048.0f;
    if (H.Mag2() > L * L) {
        const float s = L / D.Mag();
        D = D * s;
        H = H * s;
    }
    // Straight above (or at) the launch point there is no arc to choose: straight at it.
    if (H.Mag2() < kSmallestNormal) {
        if (D.Mag2() >= kSmallestNormal) m_vVelocity = D.Normalized() * v;
        return;
    }
    const float h = H.Mag(), y = D.y, g = m_fGravity;
    float alpha = ParamFloat(Def::OutsideDistanceArcAngle, 10.0f) * kDegrees;
    if (v > 0.0f) {
        const float k = h * h / (v * v);
        const float a = y * y + h * h;
        const float b = 2.0f * h * (g * k - y);
        const float c = g * g * k * k - 2.0f * g * k * y;
        float disc = b * b - 4.0f * a * c;
        if (std::fabs(disc) <= kDiscriminantRounding * (b * b + std::fabs(4.0f * a * c))) disc = 0.0f;
        if (disc >= 0.0f && a > 0.0f) {
            const float root = std::sqrt(disc);
            const float xs[2] = {(-b + root) / (2.0f * a), (-b - root) / (2.0f * a)};
            float best = 3.4028235e38f;
            for (float x : xs) {
                if (x > 1.0f) x = 1.0f;
                if (x < -1.0f) continue;
                const float s = std::asin(x);
                const float s2 = s > 0.0f ? kPi - std::fabs(s) : (s < 0.0f ? -(kPi - std::fabs(s)) : 0.0f);
                for (float candidate : {s * 0.5f, s2 * 0.5f}) {
                    const double t = std::tan(static_cast<double>(candidate));
                    const float cosine = std::cos(candidate);
                    const float fly =
                        h * static_cast<float>(t) + g * (h * h * 0.5f) / (v * v * cosine * cosine);
                    if (std::fabs(y - fly) < 2.0f && candidate < best) best = candidate;
                }
            }
            if (best < 3.0e38f) alpha = best;
        }
    }
    VECTOR3D dir = H;
    dir.Rotate(alpha, H.Cross(VECTOR3D(0.0f, 1.0f, 0.0f)).Normalized());
    m_vVelocity = dir.Normalized() * v;
}

void Missile::UpdateTrailEffect() {
    const float T = ParamFloat(Def::TrailPeriod, 1.0f);
    // A period of 0 or less drops nothing (a negative one would never end the loop below).
    if (T <= 0.0f) return;
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D P = f.position;
    const VECTOR3D S0 = m_StartFrame.position;
    if (P.x == S0.x && P.y == S0.y && P.z == S0.z) return;
    m_fTrailTimer -= g_GameState.GetTimeStep();
    if (m_fTrailTimer > 0.0f) return;
    const int trail = ParamInt(Def::TrailEffect, -1);
    if (trail == -1 || !g_pObjectManager) return;
    const VECTOR3D M = P - S0;
    const VECTOR3D S = M * (-g_GameState.GetFrameRate() * T);
    const float fraction = -std::fmod(m_fTrailTimer, T) / T;
    VECTOR3D Q = P + f.NAxis(2) * m_pEngineObject->GetRadius() + S * fraction;
    const float radius = ParamFloat(Def::TrailRadius, 0.0f);
    ObjInitParams plain;
    if (Object* launcher = m_olLauncher.GetObject()) plain.SetParent(launcher);
    plain.SetSpawner(m_pEngineObject);
    while (m_fTrailTimer <= 0.0f) {
        SimpleFrame at = f;
        at.position = Q;
        if (radius != 0.0f) {
            const float phi = RandomUnit() * 6.283185f;
            at.position.x += radius * std::cos(phi);
            at.position.y += radius * std::sin(phi);
        }
        g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, trail);
        m_fTrailTimer += T;
        Q = Q + S;
    }
    plain.ReleaseParent();
    plain.ReleaseSpawner();
}
