#include "Game/Character/RangedTargetingPosition.h"

#include <cfloat>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Nav/MoveNode.h"

DynamicArray<ObjectLink, 0> TargetingPositionManager::m_daPositions;
int TargetingPositionManager::s_idShowPositionsCheat = -1;

namespace {

unsigned int ClassOf(const Object* object) {
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

}  // namespace

int RangedTargetingPosition::Initialize(const ObjInitParams*) {
    TargetingPositionManager::AddPosition(m_pEngineObject);
    m_pEngineObject->Show(false);
    return 0;
}

int RangedTargetingPosition::GetNodeGraphEdge() {
    if (m_iEdge == -1) m_iEdge = MoveNodeObject::FindClosestEdge(m_pEngineObject->GetPosition(), 0.0f);
    return m_iEdge;
}

void TargetingPositionManager::AddPosition(Object* position) {
    const int i = m_daPositions.Grow(1);
    m_daPositions[i].SetObject(position);
}

RangedTargetingPosition* TargetingPositionManager::Position(Object* object) {
    if (!object || ClassOf(object) != RangedTargetingPosition::kClassId) return nullptr;
    return static_cast<RangedTargetingPosition*>(object->GetQFLObject());
}

void TargetingPositionManager::SetOccupied(Object* position, bool occupied) {
    if (RangedTargetingPosition* p = Position(position)) p->m_bOccupied = occupied;
}

void TargetingPositionManager::MarkAsBad(Object* position) {
    if (RangedTargetingPosition* p = Position(position)) p->m_fBadTime = g_GameState.GetGameTimer();
}

bool TargetingPositionManager::CanSeeTarget(Object* shooter, Object* target, Object* position, int aimNode) {
    if (!shooter || !target || !position) return false;
    // The sight ray ignores the two; each gets back what it was.
    const bool targetWas = target->IsNotCollideable(), shooterWas = shooter->IsNotCollideable();
    target->SetNotCollideable(true);
    shooter->SetNotCollideable(true);
    const VECTOR3D offset = position->GetPosition() - shooter->GetPosition();
    // Without a node frame (no node, an actor not animated yet) the shooter's bounding-sphere
    // centre stands in for its aiming node.
    VECTOR3D eye = shooter->GetWorldSpaceCenter();
    SimpleFrame frame;
    if (Actor* actor = shooter->GetActor();
        actor && aimNode >= 0 && actor->GetWorldFrameFromNode(aimNode, frame))
        eye = frame.position;
    eye += offset;
    const VECTOR3D aim = GetAimedTargetPos(nullptr, target, nullptr, -1.0f);
    const bool visible = LineOfSight::IsPointVisible(shooter->GetLayerIndex(), eye, aim, VECTOR3D(), -1.1f,
                                                     LineOfSight::kRevertFilter, 0.0f);
    target->SetNotCollideable(targetWas);
    shooter->SetNotCollideable(shooterWas);
    return visible;
}

Object* TargetingPositionManager::GetBestPosition(Object* shooter, Object* target, int aimNode,
                                                  float weightSelf, float weightTarget, float maxSelf,
                                                  float minRange, float maxRange) {
    if (!shooter || !target) return nullptr;
    const VECTOR3D c = target->GetWorldSpaceCenter();
    maxSelf = std::fmax(maxSelf, 0.1f);
    minRange = std::fmax(minRange, 0.1f);
    maxRange = std::fmax(maxRange, minRange + 0.1f);
    const float mid = (minRange + maxRange) * 0.5f, width = maxRange - minRange;
    float bestScore = -FLT_MAX;
    Object* best = nullptr;
    const float now = g_GameState.GetGameTimer();
    for (int i = 0; i < m_daPositions.Count(); ++i) {
        Object* p = m_daPositions[i].GetObject();
        if (!p || ClassOf(p) != RangedTargetingPosition::kClassId) continue;
        auto* q = static_cast<RangedTargetingPosition*>(p->GetQFLObject());
        if (!q) continue;
        if (q->m_fBadTime != 0.0f && now - q->m_fBadTime < kBadSeconds) continue;
        if (q->m_bOccupied) continue;
        const float dSelf = (shooter->GetPosition() - p->GetPosition()).Mag();
        if (dSelf > maxSelf) continue;
        const float dTarget = (c - p->GetPosition()).Mag();
        if (dTarget > maxRange || dTarget < minRange) continue;
        const float score = (1.0f - dSelf / maxSelf) * weightSelf +
                            (1.0f - 2.0f * std::fabs(dTarget - mid) / width) * weightTarget;
        if (score > bestScore && CanSeeTarget(shooter, target, p, aimNode)) {
            best = p;
            bestScore = score;
        }
    }
    return best;
}

void TargetingPositionManager::DebugShowAll() {
    const PackedColor colour(0xFFFF00FFu);
    for (int i = 0; i < m_daPositions.Count(); ++i) {
        Object* p = m_daPositions[i].GetObject();
        if (!p) continue;
        const VECTOR3D at = p->GetPosition();
        for (int axis = 0; axis < 3; ++axis) {
            VECTOR3D d;
            d[axis] = 3072.0f;
            g_pDebug->AddSimpleDebugPolyLine(at - d, at + d, colour);
        }
    }
}
