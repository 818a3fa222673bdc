#include "Game/Behavior/Locomotion/ScurryBehavior.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/AvoidanceSteerInit.h"
#include "Game/Behavior/Locomotion/ConstrainSteerBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/Locomotion/WanderSteerBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Id = NpcBehaviorManager::EBehaviorId;

constexpr struct {
    float characterAvoidance = 0.2f;
    float obstacleAvoidance = 0.2f;
    float separation = 0.2f;
    float wander = 1.0f;
    float constrain = 1.0f;
    float maximalRate = 0.1f;
    float distanceMultiplier = 3.0f;
    float innerRadius = 10.0f;
    float outerRadius = 0.0f;
    float minTime = 3.0f;
    float maxTime = 10.0f;
    int minPlays = 1;
    int maxPlays = 1;
    int randomType = 0;
} kDefault;

constexpr int kRandomNoRepeat = 1;

}  // namespace

void ScurryBehavior::Draw() {
    const ParamClass params = GetParams();
    const int minPlays = params.Int(Def::ScurryMinPlays, kDefault.minPlays);
    // A maximum below the minimum would make the modulus 0 or negative: it counts as the minimum.
    const int maxPlays = std::max(minPlays, params.Int(Def::ScurryMaxPlays, kDefault.maxPlays));
    m_iPlaysLeft = minPlays + DecisionRand() % (maxPlays - minPlays + 1);
    int n = 0;
    params.List(Def::ScurryAnimation, &n);
    if (n > 0) {
        int k = DecisionRand() % n;
        if (params.Int(Def::ScurryRandomType, kDefault.randomType) == kRandomNoRepeat) {
            if (k == m_LastIndex.last && n != 1) {
                const int j = DecisionRand() % (n - 1);
                k = j < m_LastIndex.last ? j : j + 1;
            }
            m_LastIndex.last = k;
        }
        m_iAnimIndex = k;
    }
    const float lo = params.Float(Def::ScurryMinTime, kDefault.minTime);
    const float hi = params.Float(Def::ScurryMaxTime, kDefault.maxTime);
    m_rPauseTimer = lo + (hi - lo) * steering::RandomFraction();
}

void ScurryBehavior::Start() {
    Draw();
    if (Npc* npc = steering::OwnerNpc(m_pManager))
        m_vHome = npc->GetEngineObject()->GetWorldSpaceBSphere().center;
    AddSteeringBehaviors();
}

void ScurryBehavior::AddSteeringBehaviors() {
    const ParamClass params = GetParams();
    const float wander = params.Float(Def::WanderWeight, kDefault.wander);
    if (wander > 0.0f) {
        WanderSteerInit w;
        w.m_rWeight = wander;
        w.m_rMaximalRate = params.Float(Def::MaximalRate, kDefault.maximalRate);
        w.m_rDistanceMultiplier = params.Float(Def::DistanceMultiplier, kDefault.distanceMultiplier);
        AddChildBehavior(Id::kWanderSteer, kUpperBody, &w);
    }
    const float constrain = params.Float(Def::ConstrainWeight, kDefault.constrain);
    const float outer = params.Float(Def::ConstrainOuterRadius, kDefault.outerRadius);
    if (constrain > 0.0f && outer > 0.0f) {
        ConstrainSteerInit c;
        c.m_rWeight = constrain;
        c.m_rInnerRadius = params.Float(Def::ConstrainInnerRadius, kDefault.innerRadius);
        c.m_rOuterRadius = outer;
        c.m_vCentre = m_vHome;
        AddChildBehavior(Id::kConstrainSteer, kUpperBody, &c);
    }
    AvoidanceSteerInit avoid;
    if ((avoid.m_rWeight = params.Float(Def::CharacterAvoidanceWeight, kDefault.characterAvoidance)) > 0.0f)
        AddChildBehavior(Id::kCharacterAvoidance, kLowerBody, &avoid);
    if ((avoid.m_rWeight = params.Float(Def::SeparationWeight, kDefault.separation)) > 0.0f)
        AddChildBehavior(Id::kSeparationSteer, kLowerBody, &avoid);
    if ((avoid.m_rWeight = params.Float(Def::ObstacleAvoidanceWeight, kDefault.obstacleAvoidance)) > 0.0f)
        AddChildBehavior(Id::kObstacleAvoidance, kLowerBody, &avoid);
    AddChildBehavior(Id::kMovementAnim, kLowerBody, nullptr);
    steering::RegisterSteerCheats();
}

void ScurryBehavior::Update() {
    if (m_rPauseTimer < 0.0f) return;
    m_rPauseTimer -= g_GameState.GetTimeStep();
    if (m_rPauseTimer >= 0.0f) return;
    const ParamClass params = GetParams();
    int n = 0;
    const int* anims = params.List(Def::ScurryAnimation, &n);
    if (!anims || n <= 0) return;
    if (Npc* npc = steering::OwnerNpc(m_pManager)) {
        MovementSystem& movement = npc->GetMovementSystem();
        movement.Stop();
        movement.SetDesiredFacing(movement.GetMovementAxisVector());
    }
    ClearChildren();
    PlayAnimInit play;
    play.m_idAnim = DataUnitID(static_cast<unsigned int>(anims[m_iAnimIndex < n ? m_iAnimIndex : 0]));
    play.m_rStartTime = 0.0f;
    play.m_eFlags = eCTA_RootTranslation;
    AddChildBehavior(Id::kPlayAnim, kWholeBody, &play);
}

int ScurryBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != Id::kPlayAnim || message != kFinished) return 0;
    if (--m_iPlaysLeft >= 1) {
        m_rPauseTimer = 0.0f;
    } else {
        Draw();
        ClearChildren();
        AddSteeringBehaviors();
    }
    return 1;
}

int ScurryBehavior::Save(DataResource* r) {
    // Home is kept, or it would move to wherever the NPC stood at each save.
    m_vHome.Save(r);
    return 1;
}

int ScurryBehavior::Load(Object*, DataResource* r) {
    Draw();
    m_vHome.Load(r);
    AddSteeringBehaviors();
    return 1;
}
