// FacialEffects: keeps a face alive without animation data: random blinks on an eyelid channel and
// random brow expressions with a little noise on an eyebrow channel. A member of each character's
// Speech, which updates it every frame; it does nothing until its owner binds the channels.
#pragma once

#include "Engine/Math/RotMat.h"

class Object;

enum EEyeLidState : int { eEyeLidOpen = 0, eEyeLidBlinking = 1 };

class FacialEffects {
public:
    // Points the channels' node controllers at the two rotations; a channel of -1 is left alone.
    void InitializeChannels(Object* owner, int eyebrowChannel, int eyelidChannel);
    void Initialize(float maxBrowAngle, float maxLidAngle, float blinkInterval);
    void Reset();
    void Update();
    void UpdateTimers();
    void UpdateBrowMovement();
    void UpdateBrowNoise();
    void SetBlink(EEyeLidState state);

    bool IsBound() const { return m_fBound != 0; }
    int GetExpression() const { return m_iExpression; }
    float GetBlinkTimeLeft() const { return m_rBlinkTimeLeft; }
    float GetBlinkLength() const { return m_rBlinkLength; }
    float GetTimeToNextBlink() const { return m_rTimeToNextBlink; }
    float GetTimeToNextExpression() const { return m_rTimeToNextExpression; }
    float GetBrowAngle() const { return m_rBrowAngle; }
    float GetBrowTarget() const { return m_rBrowTarget; }
    float GetBrowMoveTimeLeft() const { return m_rBrowMoveTimeLeft; }
    const RotMat& GetEyebrowRotation() const { return m_EyebrowRotation; }
    const RotMat& GetEyelidRotation() const { return m_EyelidRotation; }

private:
    int m_fBound = 0;
    float m_rMaxEyebrowAngle = 0.0f;
    float m_rMaxEyelidAngle = 0.0f;
    float m_rBlinkLength = 0.0f;
    float m_rBlinkTimeLeft = 0.0f;
    float m_rBrowMoveTimeLeft = 0.0f;
    float m_rTimeToNextBlink = 0.0f;
    float m_rTimeToNextExpression = 0.0f;
    float m_rBlinkInterval = 0.0f;
    float m_rBrowStart = 0.0f;
    float m_rBrowTarget = 0.0f;
    float m_rBrowAngle = 0.0f;
    float m_rBrowMoveLength = 0.0f;
    RotMat m_EyebrowRotation;
    RotMat m_EyelidRotation;
    int m_iExpression = 0;
};
