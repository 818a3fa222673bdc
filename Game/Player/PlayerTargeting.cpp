// The hero's choice of targets: lock-on candidates scored by distance and by how near the middle
// of the camera's view they stand, cycled so that each selection takes the best one not chosen
// since the cycle began; the nearest hostile NPC for automatic turns; where attackers aim at the
// hero.
#include <algorithm>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kLevelUnit = 2048.0f;
constexpr unsigned int kNpcType = 7;
constexpr unsigned int kItemType = 10;
constexpr unsigned int kPlayerType = 3;

VECTOR3D HorizontalUnit(VECTOR3D v) {
    v.y = 0.0f;
    const float m = v.Mag();
    return m > 0.0f ? v * (1.0f / m) : VECTOR3D();
}

VECTOR3D Unit(const VECTOR3D& v) {
    const float m = v.Mag();
    return m > 0.0f ? v * (1.0f / m) : VECTOR3D();
}

// The camera sees the point past everything but characters and items. The filter and the NPC's
// own flag are put back as they were: the query must leave the collision of others unchanged.
bool CameraSees(Object* camera, Object* npc, const VECTOR3D& q) {
    CollideFilter& filter = g_pCollide->GetFilter();
    CollideFilterList kept;
    filter.SaveCurrent(kept);
    filter.RevertToDefaults();
    filter.SetTestByType(kItemType, false);
    filter.SetTestByType(kPlayerType, false);
    filter.SetTestByType(kNpcType, false);
    const bool wasNotCollideable = npc->IsNotCollideable();
    npc->SetNotCollideable(true);
    const VECTOR3D eye = camera->GetPosition();
    const VECTOR3D toQ = Unit(q - eye);
    const bool seen =
        LineOfSight::IsPointVisible(camera->GetLayerIndex(), eye + toQ * 100.0f, q, toQ, -1.0f, 0x40, 0.0f);
    npc->SetNotCollideable(wasNotCollideable);
    filter.RestoreCurrent(kept);
    return seen;
}

}  // namespace

bool Player::IsRangedWeaponInHand() const {
    const Object* weapon = const_cast<ObjectLink&>(m_olWeapon).GetObject();
    const ObjectTemplate* row = weapon ? g_Templatedb(weapon->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == kRangedWeaponClass;
}

float Player::CalculateTargetScore(Object* npc) {
    if (!npc || !IsNpcHostile(npc, -1.0f)) return -1.0f;
    const VECTOR3D q = npc->GetWorldAnimatedSphere().center;
    const VECTOR3D d = q - m_pEngineObject->GetPosition();
    const float dist = d.Mag();
    float distScore = 1.0f - dist / (ParamFloat(PlayerDef::TargetingMaxDist, 50.0f) * kLevelUnit);
    if (distScore < 0.0f) return -1.0f;
    const bool close = dist < ParamFloat(PlayerDef::CriticalRadius, 25.0f) * kLevelUnit;
    if (!close) {
        if (!npc->WasRendered()) return -1.0f;
        const float half = ParamFloat(PlayerDef::TargetingPlayerToTargAng, 180.0f) * 0.5f * 0.017453292f;
        if (HorizontalUnit(GetFacing()).Dot(HorizontalUnit(d)) < std::cos(half)) return -1.0f;
    }
    distScore *= ParamFloat(PlayerDef::TargetingDistWeight, 1.0f);
    Object* camera = g_pObjectManager->GetCameraObject();
    float centre = 0.0f;
    if (camera) {
        const Frame& cf = camera->GetFrame();
        const VECTOR3D zCam = cf.GetAxis(2) * cf.invLength.z;
        centre = zCam.Dot(Unit(camera->GetPosition() - q)) *
                 ParamFloat(PlayerDef::TargetingScreenCenterWeight, 1.0f);
        if (!close && centre < 0.0f) return -1.0f;
        if (!close && !CameraSees(camera, npc, q)) return -1.0f;
    } else if (!close) {
        return -1.0f;
    }
    return std::max(0.0f, distScore + centre);
}

int Player::CompareTargets(const AvailTargets& a, const AvailTargets& b) {
    return a.score > b.score ? -1 : 1;
}

bool Player::HasObjectBeenTargeted(Object* object) {
    bool found = false;
    for (int i = m_daTargeted.Count() - 1; i >= 0; --i) {
        Object* o = m_daTargeted[i].GetObject();
        if (!o) {
            m_daTargeted.Remove(i);
            continue;
        }
        if (o == object) found = true;
    }
    return found;
}

bool Player::SelectNextTarget() {
    m_olTarget.ReleaseObject();
    DynamicArrayND<Object*, 64> npcs;
    g_pObjectManager->GetAllRunningObjects(kNpcType, npcs);
    m_daTargets.Clear();
    if (npcs.Count() == 0) return false;
    const float radius = (IsRangedWeaponInHand() ? ParamFloat(PlayerDef::TargetingMaxDist, 50.0f)
                                                 : ParamFloat(PlayerDef::MaxTargetLockDistance, 6.0f)) *
                         kLevelUnit;
    const VECTOR3D at = m_pEngineObject->GetPosition();
    for (int i = 0; i < npcs.Count(); ++i) {
        Object* o = npcs[i];
        if ((o->GetPosition() - at).Mag2() > radius * radius) continue;
        const float score = CalculateTargetScore(o);
        if (score != -1.0f) m_daTargets.Add(AvailTargets{score, o});
    }
    if (m_daTargets.Count() == 0) return true;
    std::stable_sort(m_daTargets.begin(), m_daTargets.end(),
                     [](const AvailTargets& a, const AvailTargets& b) { return CompareTargets(a, b) < 0; });
    for (const AvailTargets& t : m_daTargets) {
        if (HasObjectBeenTargeted(t.object)) continue;
        m_olTarget.SetObject(t.object);
        m_daTargeted.Add(ObjectLink(t.object));
        return true;
    }
    m_daTargeted.Clear();
    m_olTarget.SetObject(m_daTargets[0].object);
    m_daTargeted.Add(ObjectLink(m_daTargets[0].object));
    return true;
}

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

VECTOR3D Player::GetTargetPosition() const {
    const int channel = ParamInt(PlayerDef::NPCTargettedChannel, -1);
    const Actor* actor = m_pEngineObject->GetActor();
    SimpleFrame frame;
    if (channel != -1 && actor && actor->GetWorldFrameFromNode(channel, frame)) return frame.position;
    if (actor && (actor->GetFlags() & Actor::kAnimated))
        return m_pEngineObject->GetWorldAnimatedSphere().center;
    return m_pEngineObject->GetWorldSpaceBSphere().center;
}
