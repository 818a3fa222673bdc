// The hero's side of the ring: the invisibility it wears, the purity the worn ring drains and the
// carried one lets recover, and the ring's full-screen effect in the frame's overlay pass.
#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/HUD/RingIcon.h"
#include "Game/HUD/RingMeter.h"
#include "Game/Player/Player.h"
#include "Game/Player/TheVelkrin.h"
#include "Game/GeneratedFiles/Definitions.h"

void Player::StartInvisibility(float duration, float fadeIn, float fadeOut, float minAlpha) {
    m_InvisibilityEffect.Start(duration, fadeIn, fadeOut, minAlpha, m_pEngineObject);
}

void Player::StopInvisibility() { m_InvisibilityEffect.Stop(); }

void Player::UpdateRing() {
    const int at = m_Inventory.GetNextOf(0, TheVelkrin::kClassId);
    if (at == -1) return;
    const float dt = g_GameState.GetTimeStep();
    Object* worn = m_olVelkrin.GetObject();
    if (!worn) {
        int ring = -1, quantity = 0;
        m_Inventory.GetItemInfo(at, ring, quantity);
        ObjectTemplate* row = ring >= 0 ? g_Templatedb(ring) : nullptr;
        if (!row) return;
        ParamClass& p = row->GetParams();
        SetMaxPurity(m_rMaxPurity + p.Float(TheVelkrinDef::MaxPurityIncreaseRate, 0.0f) * dt);
        SetCurPurity(m_rCurPurity + p.Float(TheVelkrinDef::PurityIncreaseRate, 0.5f) * dt);
        return;
    }
    ParamClass& p = worn->GetParams();
    SetMaxPurity(m_rMaxPurity - p.Float(TheVelkrinDef::MaxPurityDecreaseRate, 0.1f) * dt);
    SetCurPurity(m_rCurPurity - p.Float(TheVelkrinDef::PurityDecreaseRate, 1.0f) * dt);
    if (m_Inventory.GetNextOf(0, TheVelkrin::kClassId) == -1) return;
    if (m_pRingMeter) m_pRingMeter->Show();
    if (m_pRingIcon) m_pRingIcon->Show();
}

void Player::DrawRingEffects() {
    Player* hero = g_pObjectManager ? Get(g_pObjectManager->GetPlayerObject()) : nullptr;
    if (!hero) return;
    if (TheVelkrin* ring = TheVelkrin::Get(hero->m_olVelkrin.GetObject())) ring->RenderFullScreenEffects();
}
