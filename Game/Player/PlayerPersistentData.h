// PlayerPersistentData: what one hero carries over while the level or the hero changes: its
// health, mana, purity, inventory and chosen spell, kept by its template's identifier.
#pragma once

#include "Game/Player/Inventory.h"
#include "Shared/DataTypes.h"

class DataResource;

class PlayerPersistentData {
public:
    // From the level's player object, which must be a "Player"; nothing without one.
    void CaptureFromPlayer();
    // Back onto the level's player object; nothing without one.
    void RestoreToPlayer() const;
    // This level's index of the hero's template; -1 when the level has none.
    int GetTemplate() const;
    int Save(DataResource* r) const;
    // -1 when the record is cut short.
    int Load(DataResource* r);

    DataUnitID m_idPlayerTemplate = 0;
    DataUnitID m_idSpellTemplate = 0;
    float m_rHealth = 0.0f;
    float m_rMaxHealth = 0.0f;
    float m_rMana = 0.0f;
    float m_rCurPurity = 0.0f;
    float m_rMaxPurity = 0.0f;
    Inventory m_Inventory;
};
