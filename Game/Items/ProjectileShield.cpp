#include "Game/Items/ProjectileShield.h"

#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Shared/DataResource.h"

int ProjectileShield::Initialize(const ObjInitParams*) {
    m_fWhenLastDamaged = g_GameState.GetGameTimer();
    return 0;
}

int ProjectileShield::ReceiveCollision(Param_Collide* collision) {
    if (collision && collision->m_nOtherType == static_cast<int>(kProjectileType))
        m_fWhenLastDamaged = g_GameState.GetGameTimer();
    return 0;
}

int ProjectileShield::Save(DataResource* r) {
    r->Write(m_fWhenLastDamaged);
    return 0;
}

int ProjectileShield::Load(DataResource* r) {
    r->Read(&m_fWhenLastDamaged);
    return 0;
}
