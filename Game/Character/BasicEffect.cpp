#include "Game/Character/BasicEffect.h"

#include "Engine/Core/GameState.h"
#include "Shared/DataResource.h"

bool BasicEffect::Start(float duration, Object* target) {
    m_fTimer = m_fDuration = duration;
    m_olTarget.SetObject(target);
    m_bActive = true;
    return true;
}

void BasicEffect::Update() {
    if (m_fTimer <= 0.0f) return;
    m_fTimer -= g_GameState.GetTimeStep();
    if (m_fTimer <= 0.0f && m_fDuration >= 0.0f) {
        m_fTimer = 0.0f;
        m_bActive = false;
    }
}

void BasicEffect::Stop() {
    m_bActive = false;
    m_fTimer = m_fDuration;
}

int BasicEffect::Save(DataResource* r) {
    r->Write(m_fTimer);
    r->Write(m_fDuration);
    r->Write(m_bActive);
    m_olTarget.Save(r);
    return 0;
}

int BasicEffect::Load(DataResource* r) {
    r->Read(&m_fTimer);
    r->Read(&m_fDuration);
    r->Read(&m_bActive);
    m_olTarget.Load(r);
    return 0;
}
