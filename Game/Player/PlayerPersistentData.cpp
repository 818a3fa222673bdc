#include "Game/Player/PlayerPersistentData.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Shared/DataResource.h"

namespace {

DataUnitID IdOfTemplate(int index) {
    const ObjectTemplate* row = index >= 0 && index < g_Templatedb.Size() ? g_Templatedb(index) : nullptr;
    return row ? row->GetTemplateId() : DataUnitID{};
}

Player* CurrentHero() {
    Object* o = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    return o ? Player::Get(o) : nullptr;
}

}  // namespace

void PlayerPersistentData::CaptureFromPlayer() {
    Player* hero = CurrentHero();
    if (!hero) return;
    m_rHealth = hero->GetHealth();
    m_rMaxHealth = hero->GetHealthMax();
    m_rMana = hero->GetMana();
    m_rCurPurity = hero->GetCurPurity();
    m_rMaxPurity = hero->GetMaxPurity();
    m_Inventory.SetFrom(*hero->GetInventory());
    m_idSpellTemplate = IdOfTemplate(hero->GetSpellTemplate());
    m_idPlayerTemplate = IdOfTemplate(hero->GetEngineObject()->GetTemplateIndex());
}

// The maxima go before the values they hold: a hero whose maximum health or purity differs from
// the one playing before gets its own values back whole.
void PlayerPersistentData::RestoreToPlayer() const {
    Player* hero = CurrentHero();
    if (!hero) return;
    hero->SetHealthMax(m_rMaxHealth);
    hero->SetHealth(m_rHealth);
    hero->SetMana(m_rMana);
    hero->SetMaxPurity(m_rMaxPurity);
    hero->SetCurPurity(m_rCurPurity);
    hero->GetInventory()->SetFrom(m_Inventory);
    hero->SetSpellTemplate(m_idSpellTemplate ? g_Templatedb.GetIndexFromId(m_idSpellTemplate) : -1);
    hero->DontAddInitialInventoryItems();
}

int PlayerPersistentData::GetTemplate() const {
    return m_idPlayerTemplate ? g_Templatedb.GetIndexFromId(m_idPlayerTemplate) : -1;
}

int PlayerPersistentData::Save(DataResource* r) const {
    r->Write(static_cast<unsigned int>(m_idPlayerTemplate));
    r->Write(m_rHealth);
    r->Write(m_rMaxHealth);
    r->Write(m_rMana);
    r->Write(m_rCurPurity);
    r->Write(m_rMaxPurity);
    m_Inventory.Save(r);
    r->Write(static_cast<unsigned int>(m_idSpellTemplate));
    return 0;
}

int PlayerPersistentData::Load(DataResource* r) {
    unsigned int player = 0, spell = 0;
    if (r->Read(&player) != 0 || r->Read(&m_rHealth) != 0 || r->Read(&m_rMaxHealth) != 0 ||
        r->Read(&m_rMana) != 0 || r->Read(&m_rCurPurity) != 0 || r->Read(&m_rMaxPurity) != 0)
        return -1;
    if (m_Inventory.Load(r) != 0 || r->Read(&spell) != 0) return -1;
    m_idPlayerTemplate = player;
    m_idSpellTemplate = spell;
    return 0;
}
