// The hero's automatic targeting: the nearest hostile NPC an attack turns to.
#include "Engine/World/Object.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Player/Player.h"

Object* Player::FindNearestTarget(float distance) const {
    const float range = distance * 2048.0f;
    float best = range * range;
    Object* nearest = nullptr;
    const VECTOR3D at = m_pEngineObject->GetWorldSpaceBSphere().center;
    NPCArray& npcs = g_QFLGlobals.m_NPCList;
    for (int i = 0; i < npcs.Count(); ++i) {
        Object* npc = npcs.Get(i);
        if (!IsNpcHostile(npc, -1.0f)) continue;
        const float d2 = (npc->GetWorldSpaceBSphere().center - at).Mag2();
        // Inclusive of the distance; a later NPC just as near does not replace the earlier.
        if (d2 <= best && (!nearest || d2 < best)) {
            best = d2;
            nearest = npc;
        }
    }
    return nearest;
}

void Player::FaceTarget(Object* target, float degreesPerSecond) {
    if (!target) return;
    VECTOR3D d = target->GetWorldSpaceBSphere().center - m_pEngineObject->GetWorldSpaceBSphere().center;
    d.y = 0.0f;
    if (d.Normalize() > 0.0f) RotateToDir(d, degreesPerSecond);
    m_olTarget.SetObject(target);
}

void Player::FaceNearestTarget(float distance, float degreesPerSecond) {
    if (Object* target = FindNearestTarget(distance)) FaceTarget(target, degreesPerSecond);
}
