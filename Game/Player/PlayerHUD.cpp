// The hero's health and mana meters: made from its template's "Meters" block onto the GUI
// manager, shown when the values change and removed with the hero.
#include "Game/GUI/GUIManager.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Game/Player/Player.h"

void Player::MakeMeters() {
    if (!g_pGUIManager) return;
    const int health = ParamInt(PlayerDef::HealthMeter, -1);
    if (health >= 0) {
        m_pHealthBar = new HUDVarMeter(GetHealthMax(), GetHealth(), health);
        g_pGUIManager->Add(m_pHealthBar);
    }
    const int mana = ParamInt(PlayerDef::ManaMeter, -1);
    if (mana >= 0) {
        m_pManaBar = new HUDVarMeter(GetMaxMana(), m_rMana, mana);
        g_pGUIManager->Add(m_pManaBar);
    }
}

void Player::RemoveMeters() {
    if (g_pGUIManager) {
        if (m_pHealthBar) g_pGUIManager->Remove(static_cast<GUI*>(m_pHealthBar));
        if (m_pManaBar) g_pGUIManager->Remove(static_cast<GUI*>(m_pManaBar));
    }
    m_pHealthBar = m_pManaBar = nullptr;
}

void Player::SetMeterValue(HUDVarMeter* meter, float v) {
    if (!meter) return;
    meter->SetBarSize(v > 0.0f ? v : 0.0f, false, true);
    meter->Flash();
}

void Player::ShowHealthMeter() {
    if (m_pHealthBar) m_pHealthBar->Show();
}

void Player::ShowManaMeter() {
    if (m_pManaBar && GetMaxMana() > 0.0f) m_pManaBar->Show();
}

void Player::ShowMeters() {
    // The ring meter, its icon and the stealth meter join with the ring and the NPCs' senses.
    ShowHealthMeter();
    ShowManaMeter();
}
