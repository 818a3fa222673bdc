// The hero's record in a saved game, and what a load rebuilds beside it: the loader makes the
// hero from its template and calls Load without Initialize, so what Initialize and the first
// update set up is set up here.
#include "Engine/Math/SaveRecords.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Game/Player/Player.h"
#include "Shared/DataResource.h"

namespace {

DataUnitID TemplateIdOf(int index) {
    return index >= 0 && index < g_pTemplatedb->Size() ? g_pTemplatedb->GetIDFromTemplate(index)
                                                       : DataUnitID(0);
}

int TemplateIndexOf(DataUnitID id) {
    return static_cast<unsigned int>(id) == 0 ? -1 : g_pTemplatedb->GetIndexFromId(id);
}

}  // namespace

int Player::Save(DataResource* r) {
    r->Write(m_eWeaponToEquip);
    r->Write(m_iShimmyDirection);
    r->Write(m_iSpellTemplate);
    r->Write(m_idBlockAnim);
    r->Write(TemplateIdOf(m_iTeamTemplate));
    r->Write(TemplateIdOf(m_iOriginalTeamTemplate));
    for (float f : {m_rLandHeight, m_rAutoStowTimer, m_rIdleTimer, m_rAimTimer, m_rTargetButtonTimer,
                    m_rGrabLedgeTimer, m_rDeathTimer, m_rDeathFadeTimer, m_rLadderTop, m_rLadderBottom,
                    m_rCurPurity, m_rMaxPurity, m_rTrackHeight})
        r->Write(f);
    m_vLandNormal.Save(r);
    m_vDodgeDir.Save(r);
    m_vJumpVelocity.Save(r);
    r->Write(m_dwFlags);
    r->Write(m_dwStates);
    r->Write(m_dwPrevStates);
    m_Inventory.Save(r);
    DamageableQFLObject::Save(r);
    for (ObjectLink* link : {&m_olWeapon, &m_olDeathObject, &m_olInterfaceObject, &m_olTarget, &m_olVelkrin,
                             &m_olLedgeObject, &m_olScabbard})
        link->Save(r);
    m_LedgeAnalyzer.Save(r);
    m_InvisibilityEffect.Save(r);
    if (m_dwFlags & kProneAttack) {
        r->Write(m_rLungeTime);
        r->Write(m_rLungeSpeed);
        m_vLungeDir.Save(r);
        m_olProneVictim.Save(r);
    }
    if (m_dwFlags & kTeleportPending) saverecord::Write(r, m_frTeleport);
    // The mana pool: spent on spells and carried from level to level, so a load keeps it too.
    r->Write(m_rMana);
    return 0;
}

int Player::Load(DataResource* r) {
    int weapon = -1;
    r->Read(&weapon);
    m_eWeaponToEquip = weapon;
    r->Read(&m_iShimmyDirection);
    r->Read(&m_iSpellTemplate);
    r->Read(&m_idBlockAnim);
    DataUnitID team = 0, original = 0;
    r->Read(&team);
    r->Read(&original);
    m_iTeamTemplate = TemplateIndexOf(team);
    m_iOriginalTeamTemplate = TemplateIndexOf(original);
    for (float* f : {&m_rLandHeight, &m_rAutoStowTimer, &m_rIdleTimer, &m_rAimTimer, &m_rTargetButtonTimer,
                     &m_rGrabLedgeTimer, &m_rDeathTimer, &m_rDeathFadeTimer, &m_rLadderTop, &m_rLadderBottom,
                     &m_rCurPurity, &m_rMaxPurity, &m_rTrackHeight})
        r->Read(f);
    m_vLandNormal.Load(r);
    m_vDodgeDir.Load(r);
    m_vJumpVelocity.Load(r);
    r->Read(&m_dwFlags);
    r->Read(&m_dwStates);
    r->Read(&m_dwPrevStates);
    if (m_Inventory.Load(r) != 0) return -1;
    DamageableQFLObject::Load(r);
    for (ObjectLink* link : {&m_olWeapon, &m_olDeathObject, &m_olInterfaceObject, &m_olTarget, &m_olVelkrin,
                             &m_olLedgeObject, &m_olScabbard}) {
        link->ReleaseObject();
        link->Load(r);
    }
    if (m_LedgeAnalyzer.Load(r) != 0) return -1;
    m_InvisibilityEffect.Load(r);
    if (m_dwFlags & kProneAttack) {
        r->Read(&m_rLungeTime);
        r->Read(&m_rLungeSpeed);
        m_vLungeDir.Load(r);
        m_olProneVictim.ReleaseObject();
        m_olProneVictim.Load(r);
    }
    if (m_dwFlags & kTeleportPending) {
        if (!saverecord::Read(r, m_frTeleport) || !IsLoadedFrameUsable(m_frTeleport, "the hero's teleport"))
            return -1;
        Teleport(m_frTeleport);
    }
    r->Read(&m_rMana);

    // A load is no teleport; a pitch starts afresh.
    if (IsInState(ePS_Teleporting)) RemoveState(ePS_Teleporting, false);
    if (IsInState(ePS_Pitch)) {
        RemoveState(ePS_Pitch, false);
        AddState(ePS_Pitch);
    }
    // What Initialize registers, a loaded hero registers here (the camera, loaded too, is the
    // listener).
    g_pObjectManager->SetPlayerObject(m_pEngineObject);
    if (m_pHealthBar) m_pHealthBar->Init(GetHealthMax(), GetHealth(), ParamInt(PlayerDef::HealthMeter, -1));
    if (m_pManaBar) m_pManaBar->Init(GetMaxMana(), m_rMana, ParamInt(PlayerDef::ManaMeter, -1));
    m_rOncePerSecondTimer = -1.0f;
    return 0;
}
