#include "Game/Character/InvisibilityEffect.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Shared/DataResource.h"

bool InvisibilityEffect::Start(float duration, float fadeIn, float fadeOut, float minAlpha, Object* target) {
    m_fFadeIn = fadeIn;
    m_fFadeOut = fadeOut;
    m_fMinAlpha = minAlpha;
    m_fTimer = m_fDuration = duration;
    m_olTarget.SetObject(target);
    m_fTimer = fadeOut;
    m_bActive = true;
    m_eState = eFadingOut;
    return true;
}

// A fade of no length is over at once: its share of the way is taken as done, not 0 / 0.
static float Share(float left, float length) { return length > 0.0f ? left / length : 0.0f; }

void InvisibilityEffect::Update() {
    if (!m_bActive) return;
    Object* target = m_olTarget.GetObject();
    if (!target) {
        m_bActive = false;
        return;
    }
    const float dt = g_GameState.GetTimeStep();
    float a = 1.0f;
    auto countDown = [&] {
        if (m_fTimer <= 0.0f) return;
        m_fTimer -= dt;
        if (m_fTimer <= 0.0f && m_fDuration >= 0.0f) {
            m_fTimer = 0.0f;
            m_bActive = false;
        }
    };
    if (m_eState == eFadingOut) {
        m_fTimer -= dt;
        a = Share(m_fTimer, m_fFadeOut);
        if (m_fTimer <= 0.0f) {
            m_eState = eInvisible;
            m_fTimer = m_fDuration - m_fFadeOut;
        }
    } else if (m_eState == eInvisible) {
        a = 0.0f;
        countDown();
        if (m_fDuration >= 0.0f && m_fTimer <= m_fDuration - m_fFadeIn) m_eState = eFadingIn;
    } else {
        countDown();
        const float a0 = target->GetAlphaModulate();
        a = a0 + (1.0f - a0) * (1.0f - Share(m_fTimer, m_fFadeIn));
    }
    if (a < m_fMinAlpha) a = m_fMinAlpha;
    m_fAlpha = a;
    if (DamageableQFLObject* d = DamageableQFLObject::Get(target))
        d->LowerFrameAlpha(a);
    else
        target->SetAlphaModulate(a);
}

void InvisibilityEffect::Stop() {
    m_eState = eFadingIn;
    m_fTimer = m_fFadeIn;
    m_bActive = false;
}

int InvisibilityEffect::Save(DataResource* r) {
    BasicEffect::Save(r);
    r->Write(m_fFadeIn);
    r->Write(m_fFadeOut);
    r->Write(m_fMinAlpha);
    r->Write(static_cast<int>(m_eState));
    return 0;
}

int InvisibilityEffect::Load(DataResource* r) {
    BasicEffect::Load(r);
    r->Read(&m_fFadeIn);
    r->Read(&m_fFadeOut);
    r->Read(&m_fMinAlpha);
    int state = 0;
    r->Read(&state);
    m_eState = state == eInvisible || state == eFadingIn ? static_cast<EInvisoState>(state) : eFadingOut;
    return 0;
}
