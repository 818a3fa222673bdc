#include "Game/Conversation/FacialEffects.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/Object.h"
#include "Engine/Core/RandomStream.h"

namespace {

// A uniform fraction in [0, 1) from the C library's generator.
float Fraction() { return static_cast<float>(PresentationRand()) * (1.0f / 2147483648.0f); }
float Number(float lo, float hi) { return lo + Fraction() * (hi - lo); }

const VECTOR3D kMinusZ(0.0f, 0.0f, -1.0f);

void Bind(Object* owner, int channel, RotMat* rotation) {
    if (channel == -1 || !owner) return;
    Actor* actor = owner->GetActor();
    if (!actor) return;
    if (NodeController* c = actor->CreateOrGetNodeController(channel)) c->m_pJointRelativeRotation = rotation;
}

}  // namespace

void FacialEffects::InitializeChannels(Object* owner, int eyebrowChannel, int eyelidChannel) {
    m_EyebrowRotation.SetIdentity();
    m_EyelidRotation.SetIdentity();
    Bind(owner, eyebrowChannel, &m_EyebrowRotation);
    Bind(owner, eyelidChannel, &m_EyelidRotation);
    m_fBound = 1;
}

void FacialEffects::Initialize(float maxBrowAngle, float maxLidAngle, float blinkInterval) {
    m_rMaxEyebrowAngle = maxBrowAngle;
    m_rMaxEyelidAngle = maxLidAngle;
    m_rBlinkInterval = blinkInterval;
    m_rBlinkTimeLeft = 0.0f;
    m_rBrowAngle = 0.0f;
    m_iExpression = 0;
    m_rBrowMoveTimeLeft = 0.0f;
    m_rBrowTarget = 0.0f;
    m_rBrowStart = 0.0f;
}

void FacialEffects::Reset() {
    m_EyebrowRotation.SetIdentity();
    m_EyelidRotation.SetIdentity();
}

void FacialEffects::Update() {
    if (!m_fBound) return;
    const float dt = g_GameState.GetTimeStep();
    if (m_rBlinkTimeLeft > 0.0f) {
        const float t =
            m_rBlinkLength > 0.0f ? 1.0f - std::fabs(2.0f * m_rBlinkTimeLeft / m_rBlinkLength - 1.0f) : 0.0f;
        m_EyelidRotation.CreateRotationMatrix(t * m_rMaxEyelidAngle, VECTOR3D::vUnitAxisZ);
        m_rBlinkTimeLeft -= dt;
        if (m_rBlinkTimeLeft < 0.0f) SetBlink(eEyeLidOpen);
    }
    if (m_rBrowMoveTimeLeft > 0.0f) {
        m_rBrowMoveTimeLeft -= dt;
        UpdateBrowMovement();
    } else {
        UpdateBrowNoise();
    }
    UpdateTimers();
}

void FacialEffects::UpdateBrowMovement() {
    // The last step of a move lands on the target, not past it.
    float done = m_rBrowMoveLength > 0.0f ? 1.0f - m_rBrowMoveTimeLeft / m_rBrowMoveLength : 1.0f;
    if (done > 1.0f) done = 1.0f;
    m_rBrowAngle = m_rBrowStart + (m_rBrowTarget - m_rBrowStart) * done;
    m_EyebrowRotation.CreateRotationMatrix(m_rBrowAngle + Number(-0.01f, 0.01f), kMinusZ);
}

void FacialEffects::UpdateBrowNoise() {
    m_EyebrowRotation.CreateRotationMatrix(m_rBrowAngle + Number(-0.01f, 0.01f), kMinusZ);
}

void FacialEffects::UpdateTimers() {
    const float dt = g_GameState.GetTimeStep();
    m_rTimeToNextBlink -= dt;
    m_rTimeToNextExpression -= dt;
    if (m_rTimeToNextBlink <= 0.0f) {
        m_rBlinkLength = 0.18f + 0.04f * Fraction();
        m_rBlinkTimeLeft = m_rBlinkLength;
        m_rTimeToNextBlink =
            m_rBlinkLength + m_rBlinkInterval + Number(-m_rBlinkInterval / 2.0f, m_rBlinkInterval / 2.0f);
    }
    if (m_rTimeToNextExpression <= 0.0f) {
        m_rTimeToNextExpression = 4.0f + 3.0f * Fraction();
        const int e = PresentationRand() % 4;
        if (e == m_iExpression) return;
        m_iExpression = e;
        m_rBrowStart = m_rBrowTarget;
        switch (e) {
            case 0:
                m_rBrowTarget = 0.0f;
                m_rBrowMoveLength = 1.5f + Fraction();
                break;
            case 1:
                m_rBrowMoveLength = 0.5f + 0.5f * Fraction();
                m_rBrowTarget = m_rMaxEyebrowAngle * (0.7f + 0.5f * Fraction());
                break;
            case 2:
                m_rBrowMoveLength = 0.5f + 0.5f * Fraction();
                m_rBrowTarget = m_rMaxEyebrowAngle * -0.5f;
                break;
            default:
                return;  // the brow keeps its angle, with noise
        }
        m_rBrowMoveTimeLeft = m_rBrowMoveLength;
    }
}

void FacialEffects::SetBlink(EEyeLidState state) {
    if (state == eEyeLidBlinking) {
        m_rBlinkLength = 0.18f + 0.04f * Fraction();
        m_rBlinkTimeLeft = m_rBlinkLength;
    } else {
        m_EyelidRotation.SetIdentity();
    }
}
