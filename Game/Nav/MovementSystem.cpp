#include "Game/Nav/MovementSystem.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Nav/MoveNode.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kFltMin = 1.1754944e-38f;
constexpr float kPi = 3.1415925f;

int AxisColumn(EMovementDirection d) { return d == eMD_NegativeZ || d == eMD_PositiveZ ? 2 : 0; }
bool AxisNegated(EMovementDirection d) { return d == eMD_NegativeZ || d == eMD_NegativeX; }

void ScaleTo(VECTOR3D& v, float length) {
    v.Normalize();
    v *= length;
}

}  // namespace

VECTOR3D MovementSystem::OwnerForward(Object* owner) const {
    const Frame& f = owner->GetFrame();
    return -f.GetAxis(2) * f.invLength.z;
}

void MovementSystem::Initialize(Object* owner, float maxAcceleration, float gravity, float minSpeed,
                                float maxFallSpeed, float maxTurnAcceleration, float maxTurnSpeed,
                                float speedScale) {
    if (owner) {
        m_Owner.SetObject(owner);
        m_vFacing = m_vDesiredFacing = m_vStartAxis = OwnerForward(owner);
    }
    m_fMaxAcceleration = maxAcceleration;
    m_fGravity = gravity;
    m_fStopThreshold = minSpeed * 0.5f;
    m_fStartThreshold = minSpeed * 1.5f;
    m_fMaxFallSpeed = maxFallSpeed;
    m_fMaxTurnAcceleration = maxTurnAcceleration;
    m_fMaxTurnSpeed = maxTurnSpeed;
    m_fSpeedScale = speedScale;
    m_fWalkFactor = 0.4f;
    m_fRunFactor = 0.6f;
    m_bFalling = false;
}

void MovementSystem::Reinitialize() {
    if (Object* owner = m_Owner.GetObject())
        m_vFacing = m_vDesiredFacing = m_vStartAxis = OwnerForward(owner);
    m_iCurrentEdge = -1;
    InitCurrentEdge();
}

void MovementSystem::AddNewAcceleration(const VECTOR3D& acceleration, float weight) {
    m_daAccelerations.Add(VECTOR3D(acceleration.x, 0.0f, acceleration.z));
    m_daWeights.Add(weight);
}

VECTOR3D MovementSystem::SumAccelerations() const {
    VECTOR3D sum;
    for (int i = 0; i < m_daAccelerations.Count(); ++i) sum += m_daAccelerations[i] * m_daWeights[i];
    return sum;
}

VECTOR3D MovementSystem::UpdateVelocity() {
    const float dt = g_GameState.GetTimeStep();
    VECTOR3D a = SumAccelerations();
    if (a.Mag2() > m_fMaxAcceleration * m_fMaxAcceleration) ScaleTo(a, m_fMaxAcceleration);
    m_daAccelerations.Clear();
    m_daWeights.Clear();
    const VECTOR3D vp = m_vVelocity;
    if (m_bFalling) {
        if (m_bGravityOff)
            a.y = 0.0f;
        else
            a.y = m_bCeilingWalking ? m_fGravity * m_fGravityFactor : -(m_fGravity * m_fGravityFactor);
    }
    VECTOR3D d = vp * dt + a * 0.5f * dt * dt;
    const float maxStep = m_fMaxSpeed * dt;
    if (d.Mag2() > maxStep * maxStep) ScaleTo(d, maxStep);
    m_vVelocity = vp + a * dt;
    if (!m_bFalling) m_vVelocity.y = 0.0f;
    if (vp.Mag2() <= m_vVelocity.Mag2() && m_vVelocity.Mag2() > m_fMaxSpeed * m_fMaxSpeed)
        ScaleTo(m_vVelocity, m_fMaxSpeed);
    return d;
}

float MovementSystem::ClampTurnAngle(float angle) {
    const float dt = g_GameState.GetTimeStep();
    // A frame of no time turns nothing and keeps the rate.
    if (dt <= 0.0f) return 0.0f;
    const float m = m_fMaxTurnSpeed * 6.283185f * dt;
    const float j = m_fMaxTurnAcceleration * kPi * dt * dt;
    float lo = std::fmin(m_fTurnRate * dt - j, 0.0f);
    lo = std::fmin(std::fmax(lo, -m), m);
    float hi = std::fmax(m_fTurnRate * dt + j, 0.0f);
    hi = std::fmin(std::fmax(hi, -m), m);
    float c = angle;
    if (c < lo) c = lo;
    if (c > hi) c = hi;
    const float w = 2.0f * c / dt - m_fTurnRate;
    m_fTurnRate = w * m_fTurnRate < 0.0f ? 0.0f : w;
    return c;
}

VECTOR3D MovementSystem::GetMovementAxisVector() {
    Object* owner = m_Owner.GetObject();
    if (!owner) return VECTOR3D();
    const SimpleFrame& f = owner->GetFrame();
    VECTOR3D axis = f.GetAxis(AxisColumn(m_eDirection));
    if (AxisNegated(m_eDirection)) axis = -axis;
    axis.y = 0.0f;
    if (axis.x * axis.x + axis.z * axis.z < kFltMin) {
        axis = f.GetAxis(1);
        axis.y = 0.0f;
    }
    return axis.Normalized();
}

float MovementSystem::GetTurnAngle(const VECTOR3D& direction) {
    return GetMovementAxisVector().XZAngleTo(direction.Normalized());
}

VECTOR3D MovementSystem::GetVelocityChangeForLimitedRotation(const VECTOR3D& v, float desired,
                                                             float allowed) {
    const VECTOR3D rotated = v.Rotation(allowed, VECTOR3D::vUnitAxisY) - v;
    if (desired * allowed < 0.0f) return rotated;
    VECTOR3D u = m_vVelocity - v;
    if (u.Mag2() >= kFltMin) u.Normalize();
    float k = GetMovementAxisVector().Dot(u);
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    const float phi = std::acos(k);
    const float s = std::sin(phi - std::fabs(allowed));
    // Near a zero divisor the change grows without bound: the plain rotation stands in.
    if (std::fabs(s) < 1e-6f) return rotated;
    return u * (v.Mag() * std::sin(std::fabs(allowed)) / s);
}

EMovementState MovementSystem::SpeedRule() {
    const float s = GetLastFrameSpeed();
    if (s < m_fStopThreshold) return eMS_Stopped;
    if (m_fDesiredSpeed == 0.0f || s <= m_fWalkFactor * m_fDesiredSpeed) return eMS_Walking;
    if (s <= m_fRunFactor * m_fDesiredSpeed) return m_eState == eMS_Walking ? eMS_Walking : eMS_Running;
    return eMS_Running;
}

EMovementState MovementSystem::CalculateMovementState() {
    m_eState = SpeedRule();
    return m_eState;
}

VECTOR3D MovementSystem::GenerateMovement() {
    const float dt = g_GameState.GetTimeStep();
    m_fSlowTimer -= dt;
    m_fMaxSpeed = m_fDesiredSpeed * m_fSpeedScale;
    if (m_bFalling) {
        m_fMaxSpeed = m_fMaxFallSpeed;
        m_daAccelerations.Empty();
        m_daWeights.Empty();
        return UpdateVelocity();
    }
    const VECTOR3D vp = m_vVelocity;
    VECTOR3D d = UpdateVelocity();
    // A frame without time neither moves nor turns.
    if (dt <= 0.0f) return VECTOR3D();
    VECTOR3D target;
    const float v2 = m_vVelocity.Mag2();
    if (v2 <= m_fStopThreshold * m_fStopThreshold ||
        (m_eState == eMS_Stopped && v2 <= m_fStartThreshold * m_fStartThreshold)) {
        target = VECTOR3D(m_vDesiredFacing.x, 0.0f, m_vDesiredFacing.z);
        if (target.x * target.x + target.z * target.z < kFltMin) target = GetMovementAxisVector();
        d = VECTOR3D();
        m_eState = eMS_Stopped;
    } else {
        target = m_vVelocity.Normalized();
        const float limit = vp.Mag() + m_fMaxAcceleration * dt;
        if (m_vVelocity.Mag() - vp.Mag() > m_fMaxAcceleration * dt) ScaleTo(m_vVelocity, limit);
        if (m_fSlowTimer > 0.0f) {
            m_vVelocity.x *= m_fSlowFactor;
            m_vVelocity.z *= m_fSlowFactor;
        }
    }
    const VECTOR3D unitTarget = target.Normalized();
    const float theta = GetMovementAxisVector().XZAngleTo(unitTarget);
    const float clamped = ClampTurnAngle(theta);
    if (std::fabs(theta - clamped) < 0.01f) {
        m_fLastTurnAngle = theta;
        m_vFacing = unitTarget;
        if (d.Mag2() >= kFltMin) m_eState = SpeedRule();
        return d;
    }
    if (d.Mag2() < kFltMin || vp.x * vp.x + vp.z * vp.z <= 1.0f || std::fabs(theta) > kPi) {
        m_vFacing = GetMovementAxisVector().Rotation(clamped, VECTOR3D::vUnitAxisY).Normalized();
        m_fLastTurnAngle = clamped;
        Stop();
        return VECTOR3D();
    }
    if ((m_vVelocity - vp).Mag2() > 1e-5f) {
        m_vVelocity = vp + GetVelocityChangeForLimitedRotation(vp, theta, clamped);
        // One frame's turn never speeds the character past its limit.
        if (m_vVelocity.Mag2() > m_fMaxSpeed * m_fMaxSpeed) ScaleTo(m_vVelocity, m_fMaxSpeed);
        m_fLastTurnAngle = clamped;
        d = m_vVelocity * dt;
    }
    m_eState = SpeedRule();
    m_vFacing = m_vVelocity.Normalized();
    return d;
}

void MovementSystem::ApplyFaceDirectionRotation() {
    Object* owner = m_Owner.GetObject();
    if (!owner) return;
    g_pLand->PreMove(owner);
    owner->GetFrameDirty().FaceDirection(m_vFacing, false, AxisColumn(m_eDirection), 1,
                                         AxisNegated(m_eDirection), false, true);
    g_pLand->PostMove(owner);
}

void MovementSystem::ApplyMovement(const VECTOR3D& displacement) {
    Object* owner = m_Owner.GetObject();
    if (!owner) return;
    m_vStartPosition = owner->GetPosition();
    if (!m_bFalling) {
        m_vStartAxis = GetMovementAxisVector();
        m_vStartAxis.y = 0.0f;
        ApplyFaceDirectionRotation();
    }
    g_pLand->PreMove(owner);
    owner->GetFrameDirty().Translation() += displacement;
    g_pLand->PostMove(owner);
    m_vAppliedDisplacement = displacement;
}

void MovementSystem::Teleport(const VECTOR3D& position) {
    m_vStartPosition = m_vAppliedDisplacement = position;
    if (Object* owner = m_Owner.GetObject()) {
        g_pObjectManager->RemoveObjectFromWorld(owner);
        owner->SetPosition(position);
        g_pObjectManager->AddObjectToWorld(owner, -1, 0);
    }
    m_vVelocity = VECTOR3D();
}

void MovementSystem::Stop() {
    m_daAccelerations.Clear();
    m_daWeights.Clear();
    m_vVelocity = VECTOR3D();
    m_eState = eMS_Stopped;
}

void MovementSystem::SetMovementAxis(EMovementDirection direction) {
    if (direction == m_eDirection) return;
    const VECTOR3D f = m_vFacing, g = m_vDesiredFacing;
    const int from = m_eDirection, to = direction;
    const bool opposite = (from ^ to) == 1 && (from >> 1) == (to >> 1);
    const bool left =
        (from == 0 && to == 3) || (from == 3 && to == 1) || (from == 1 && to == 2) || (from == 2 && to == 0);
    if (opposite) {
        m_vFacing = (-f).Normalized();
        m_vDesiredFacing = -g;
    } else if (left) {
        m_vFacing = VECTOR3D(-f.z, 0.0f, f.x).Normalized();
        m_vDesiredFacing = VECTOR3D(-g.z, 0.0f, g.x);
    } else {
        m_vFacing = VECTOR3D(f.z, 0.0f, -f.x).Normalized();
        m_vDesiredFacing = VECTOR3D(g.z, 0.0f, -g.x);
    }
    m_eDirection = direction;
}

void MovementSystem::InstantFaceDesiredFacingDirection() {
    m_vFacing = m_vDesiredFacing.Normalized();
    ApplyFaceDirectionRotation();
}

VECTOR3D& MovementSystem::RealizeCustomOrientation() {
    if (Object* owner = m_Owner.GetObject()) {
        VECTOR3D forward = -owner->GetFrame().GetAxis(2);
        forward.y = -0.0f;
        m_vFacing = m_vDesiredFacing = forward.Normalized();
    }
    return m_vFacing;
}

float MovementSystem::GetLastFrameSpeed() const {
    const float step = g_GameState.GetPrevTimeStep();
    // No previous step, no speed: the first frame must not divide by it.
    if (step <= 0.0f) return 0.0f;
    return m_vFrameDisplacement.Mag() / step;
}

void MovementSystem::FinishedFrame() {
    if (Object* owner = m_Owner.GetObject()) m_vFrameDisplacement = owner->GetPosition() - m_vStartPosition;
}

bool MovementSystem::InitCurrentEdge() {
    // An edge of a save that does not fit this level's graph is no edge.
    if (m_iCurrentEdge >= MoveNodeObject::GetNumEdges()) m_iCurrentEdge = -1;
    if (Object* owner = m_Owner.GetObject())
        if (m_iCurrentEdge == -1)
            m_iCurrentEdge = MoveNodeObject::FindClosestEdge(owner->GetPosition(), m_fEdgeMargin);
    return m_iCurrentEdge != -1;
}

void MovementSystem::UpdateCurrentEdge() {
    if (m_iCurrentEdge >= MoveNodeObject::GetNumEdges()) m_iCurrentEdge = -1;
    if (Object* owner = m_Owner.GetObject())
        m_iCurrentEdge =
            MoveNodeObject::FindClosestNearbyEdge(owner->GetPosition(), m_fEdgeMargin, m_iCurrentEdge);
}

const char* MovementSystem::GetMovementStateString(int state) {
    static const char* const kNames[] = {"eMS_Stopped", "eMS_Walking", "eMS_Running", "eMS_TurningLeft",
                                         "eMS_TurningRight"};
    return state >= 0 && state < 5 ? kNames[state] : "Invalid";
}

void MovementSystem::Save(DataResource* r) {
    m_Owner.Save(r);
    for (const VECTOR3D* v : {&m_vVelocity, &m_vDesiredFacing, &m_vFacing, &m_vStartAxis}) v->Save(r);
    r->Write(static_cast<int>(m_eDirection));
    r->Write(static_cast<int>(m_iCurrentEdge));
    r->Write(m_bFlagA);
    r->Write(m_bFalling);
    r->Write(m_bFlagB);
    for (float f : {m_fLastTurnAngle, m_fTurnRate, m_fSpare, m_fMaxSpeed, m_fMaxAcceleration,
                    m_fStopThreshold, m_fStartThreshold, m_fMaxTurnSpeed, m_fMaxTurnAcceleration,
                    m_fSpeedScale, m_fWalkFactor, m_fRunFactor, m_fDesiredSpeed, m_fSlowTimer, m_fSlowFactor})
        r->Write(f);
    r->Write(static_cast<int>(m_eState));
    r->Write(m_fGravity);
    r->Write(m_fGravityFactor);
    r->Write(m_fMaxFallSpeed);
    m_vStartPosition.Save(r);
    m_vFrameDisplacement.Save(r);
}

void MovementSystem::Load(DataResource* r, Object* owner) {
    m_Owner.Load(r);
    if (owner) m_Owner.SetObject(owner);
    for (VECTOR3D* v : {&m_vVelocity, &m_vDesiredFacing, &m_vFacing, &m_vStartAxis}) v->Load(r);
    int direction = 0, edge = -1, state = 0;
    r->Read(&direction);
    m_eDirection = static_cast<EMovementDirection>(direction & 3);
    r->Read(&edge);
    m_iCurrentEdge = edge;
    r->Read(&m_bFlagA);
    r->Read(&m_bFalling);
    r->Read(&m_bFlagB);
    for (float* f :
         {&m_fLastTurnAngle, &m_fTurnRate, &m_fSpare, &m_fMaxSpeed, &m_fMaxAcceleration, &m_fStopThreshold,
          &m_fStartThreshold, &m_fMaxTurnSpeed, &m_fMaxTurnAcceleration, &m_fSpeedScale, &m_fWalkFactor,
          &m_fRunFactor, &m_fDesiredSpeed, &m_fSlowTimer, &m_fSlowFactor})
        r->Read(f);
    r->Read(&state);
    m_eState = static_cast<EMovementState>(state);
    r->Read(&m_fGravity);
    r->Read(&m_fGravityFactor);
    r->Read(&m_fMaxFallSpeed);
    m_vStartPosition.Load(r);
    m_vFrameDisplacement.Load(r);
}
