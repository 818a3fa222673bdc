// The hero's health and mana meters: made from its template's "Meters" block onto the GUI
// manager, shown when the values change and removed with the hero.
#include <cstdint>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIManager.h"
#include "Game/Player/GUIInventory.h"
#include "Game/GUI/SubtitleTextbox.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/HUD/HUD3dIcon.h"
#include "Game/HUD/HUDTexture.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Game/HUD/RingIcon.h"
#include "Game/HUD/RingMeter.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Player/Player.h"
#include "Game/Player/TheVelkrin.h"

void Player::MakeMeters() {
    if (!g_pGUIManager) return;
    const int health = ParamInt(PlayerDef::HealthMeter, -1);
    if (health >= 0) {
        m_pHealthBar = new HUDVarMeter(GetHealthMax(), GetHealth(), health);
        g_pGUIManager->Add(m_pHealthBar);
    }
    const int purity = ParamInt(PlayerDef::RingMeter, -1);
    if (purity >= 0) {
        m_pRingMeter = new RingMeter(m_rCurPurity, m_rMaxPurity, GetRealMaxPurity(), purity);
        g_pGUIManager->Add(m_pRingMeter);
    }
    const int ring = ParamInt(PlayerDef::RingIcon, -1);
    if (ring >= 0) {
        m_pRingIcon = new RingIcon(ring);
        g_pGUIManager->Add(m_pRingIcon);
    }
    const int spell = ParamInt(PlayerDef::SpellIcon, -1);
    if (spell >= 0) {
        m_pSpellIcon = new HUD3dIcon(spell);
        g_pGUIManager->Add(m_pSpellIcon);
    }
    const int mana = ParamInt(PlayerDef::ManaMeter, -1);
    if (mana >= 0) {
        m_pManaBar = new HUDVarMeter(GetMaxMana(), m_rMana, mana);
        g_pGUIManager->Add(m_pManaBar);
    }
    // The reticle, from the level's "Global HUDs", shown in first person.
    const int globals = g_Templatedb.GetFirstTemplateFromUpdateFunc(GlobalHUDsDef::kClassId);
    ObjectTemplate* row = globals >= 0 ? g_Templatedb(globals) : nullptr;
    const int reticle = row ? row->GetParams().Int(GlobalHUDsDef::ReticuleTex, -1) : -1;
    if (reticle >= 0 && g_Templatedb(reticle)) {
        m_pGlobalHUD = new HUDTexture(reticle);
        g_pGUIManager->Add(m_pGlobalHUD);
    }
}

void Player::RemoveMeters() {
    if (g_pGUIManager) {
        if (m_pHealthBar) g_pGUIManager->Remove(static_cast<GUI*>(m_pHealthBar));
        if (m_pManaBar) g_pGUIManager->Remove(static_cast<GUI*>(m_pManaBar));
        if (m_pRingMeter) g_pGUIManager->Remove(static_cast<GUI*>(m_pRingMeter));
        if (m_pRingIcon) g_pGUIManager->Remove(static_cast<GUI*>(m_pRingIcon));
        if (m_pSpellIcon) g_pGUIManager->Remove(static_cast<GUI*>(m_pSpellIcon));
        if (m_pGlobalHUD) g_pGUIManager->Remove(static_cast<GUI*>(m_pGlobalHUD));
        if (m_pGUIInventory) {
            m_pGUIInventory->Deactivate();
            g_pGUIManager->Remove(static_cast<GUI*>(m_pGUIInventory));
        }
    }
    m_pGUIInventory = nullptr;
    m_pHealthBar = m_pManaBar = nullptr;
    m_pRingMeter = nullptr;
    m_pRingIcon = nullptr;
    m_pSpellIcon = nullptr;
    m_pGlobalHUD = nullptr;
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
    if (m_Inventory.GetNextOf(0, TheVelkrin::kClassId) != -1) {
        if (m_pRingMeter) m_pRingMeter->Show();
        if (m_pRingIcon) m_pRingIcon->Show();
    }
    ShowHealthMeter();
    ShowManaMeter();
    if (g_pHUDStealthMeter) g_pHUDStealthMeter->Show();
}

// A sound the engine played on the hero (a scripted scene's line) becomes its speech: priority 5,
// not started again, with its jaw and subtitle.
int Player::HandleMessageSoundNotify(Param_Message* message) {
    if (!message || !message->message || message->size < sizeof(GameMessage) + 4 || !g_pSounddb) return 0;
    uint32_t handle = 0;
    std::memcpy(&handle, reinterpret_cast<const unsigned char*>(message->message) + sizeof(GameMessage),
                sizeof handle);
    const int h = static_cast<int>(handle);
    // A refused sound does not take the place of the line still playing.
    if (!m_Speech.Say(g_pSounddb->PSound_GetSoundID(h), 5, false, true)) return 0;
    m_Speech.SetCurrentSound(h);
    const int jaw = ParamInt(PlayerDef::JawChan, -1);
    if (Actor* actor = m_pEngineObject->GetActor(); actor && jaw != -1)
        if (NodeController* c = actor->CreateOrGetNodeController(jaw))
            c->m_dwFlags |= NodeController::kAlwaysApplyRotations;
    return 0;
}
