// InvisibilityEffect: fades a character out to a minimum transparency, keeps it there and, with a
// finite duration, fades it back in; the hero wears it with the ring, endless until taken off.
#pragma once

#include "Game/Character/BasicEffect.h"

class InvisibilityEffect : public BasicEffect {
public:
    enum EInvisoState : int { eFadingOut = 0, eInvisible = 1, eFadingIn = 2 };

    ~InvisibilityEffect() override = default;
    using BasicEffect::Start;
    bool Start(float duration, float fadeIn, float fadeOut, float minAlpha, Object* target);
    void Update() override;
    void Stop() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    EInvisoState GetState() const { return m_eState; }
    void SetState(EInvisoState s) { m_eState = s; }
    // The transparency the last update gave its target.
    float GetAlpha() const { return m_fAlpha; }

private:
    float m_fFadeIn = 0.0f;
    float m_fFadeOut = 0.0f;
    float m_fMinAlpha = 0.0f;
    EInvisoState m_eState = eFadingOut;
    float m_fAlpha = 1.0f;
};
