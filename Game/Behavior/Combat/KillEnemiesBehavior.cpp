#include "Game/Behavior/Combat/KillEnemiesBehavior.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

// The designers' defaults, also what an NPC whose templates name no target chooser fights with.
constexpr struct {
    float targetPriority = 0.0f;
    int useDetection = 1;
    float detectRadius = 20.0f;
    float breakOffRadius = 25.0f;
    float viewAngle = 90.0f;
    float reEvaluationTime = 2.0f;
    float damageTime = 10.0f;
    float weight = 1.0f;
    int victoryChance = 30;
    int positions = 4;
    float danger = 0.5f;
} kDefault;

constexpr float kWorldUnitsPerLu = 2048.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kMissingPenalty = 1000.0f;

// The developer's switch that leaves the hero out of every search, for walks past hostile NPCs.
int s_idIgnorePlayerCheat = -1;

bool PlayerIgnored() {
    if (!g_pDebug) return false;
    if (s_idIgnorePlayerCheat == -1)
        s_idIgnorePlayerCheat = g_pDebug->RegisterCheatCode("NPCs Ignore The Player");
    return s_idIgnorePlayerCheat >= 0 && g_pDebug->GetDynamicCheatCode(s_idIgnorePlayerCheat);
}

// The reply word of the conversation query: non-zero while the receiver talks.
struct ConversationQuery : GameMessage {
    int reply = 0;
};
static_assert(sizeof(ConversationQuery) == 16, "the query is four words");

VECTOR3D Facing(const Object* object) {
    const Frame& f = object->GetFrame();
    return f.GetAxis(2) * -f.invLength.z;
}

bool InConversation(Object* candidate) {
    ConversationQuery q;
    q.SetMsgValue(static_cast<unsigned int>(Npc::kMsgInConversation));
    if (g_pMessage) g_pMessage->Message(candidate, candidate, &q, sizeof(q), 7);
    return q.reply != 0;
}

bool InList(const ParamClass& params, int index, int value) {
    int count = 0;
    const int* list = params.List(index, &count);
    for (int i = 0; i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

}  // namespace

void KillEnemiesBehavior::LoadParams() {
    const ParamClass p = GetParams();
    m_rTargetPriority = p.Float(Def::TargetPriority, kDefault.targetPriority);
    m_fDetectionRequired = p.Int(Def::UseDetection, kDefault.useDetection) == 0 ? 1 : 0;
    m_rTargetingRadius = p.Float(Def::DetectRadius, kDefault.detectRadius) * kWorldUnitsPerLu;
    const float breakOff = p.Float(Def::BreakOffRadius, kDefault.breakOffRadius) * kWorldUnitsPerLu;
    m_rBreakOffRadius2 = breakOff * breakOff;
    const float half = std::clamp(p.Float(Def::ViewAngle, kDefault.viewAngle) * 0.5f, 0.0f, 180.0f);
    m_rViewCosine = std::cos(half * kRadiansPerDegree);
    m_rReEvaluationTime = p.Float(Def::ReEvaluationTime, kDefault.reEvaluationTime);
    m_rDamageTime = p.Float(Def::DamageTime, kDefault.damageTime);
    m_rCurrentWeight = p.Float(Def::CurrentTargetWeight, kDefault.weight);
    m_rFacingWeight = p.Float(Def::FacingWeight, kDefault.weight);
    m_rDangerWeight = p.Float(Def::DangerWeight, kDefault.weight);
    m_rConditionWeight = p.Float(Def::ConditionWeight, kDefault.weight);
    m_rDamageWeight = p.Float(Def::DamageWeight, kDefault.weight);
    m_rDistanceWeight = p.Float(Def::DistanceWeight, kDefault.weight);
    m_rAttackersWeight = p.Float(Def::AttackersWeight, kDefault.weight);
    m_rTargetingWeight = p.Float(Def::TargetingWeight, kDefault.weight);
}

bool KillEnemiesBehavior::IsEnemyTeam(int team) const {
    return InList(GetParams(), Def::EnemyTeamList, team);
}

bool KillEnemiesBehavior::IsFriendTeam(int team) const {
    return InList(GetParams(), Def::FriendlyTeamList, team);
}

bool KillEnemiesBehavior::IsTarget(const Object* object) const {
    if (!object || !g_pLevelObj) return false;
    int count = 0;
    const int* list = GetParams().List(Def::TargetList, &count);
    for (int i = 0; i < count; ++i)
        if (g_pLevelObj->GetObjectByInstanceId(list[i]) == object) return true;
    return false;
}

bool KillEnemiesBehavior::IsTargetDetectable(Object* candidate, float& distance, float& cosine) {
    Object* owner = m_pManager->GetOwner();
    Npc* npc = Npc::Get(owner);
    if (!npc || npc->IsObjectInvisible(candidate)) return false;
    if (!m_olOrigin.GetObject()) m_olOrigin.SetObject(owner);
    Object* origin = m_olOrigin.GetObject();
    const VECTOR3D candidateCentre = candidate->GetWorldSpaceBSphere().center;
    const VECTOR3D originCentre = origin->GetWorldSpaceBSphere().center;
    const VECTOR3D d = originCentre - candidateCentre;
    distance = d.Mag();
    cosine =
        Facing(owner).Dot((candidateCentre - VECTOR3D(owner->GetWorldSpaceBSphere().center)).Normalized());
    if (distance > m_rTargetingRadius || cosine < m_rViewCosine) return false;
    // Neither the candidate nor the viewer, whose eye lies inside its own head, may block the
    // ray; each mark is put back after, so a ghost or a body stays passable.
    const bool wasNotCollideable = candidate->IsNotCollideable(), ownerMark = owner->IsNotCollideable();
    candidate->SetNotCollideable(true);
    owner->SetNotCollideable(true);
    const VECTOR3D eye = npc->GetViewPosition();
    const VECTOR3D aim = candidateCentre + candidate->GetWorldSpaceBoundingBox().edge[1] * 0.25f;
    const bool visible = LineOfSight::IsPointVisible(owner->GetLayerIndex(), eye, aim, d.Normalized(), -1.1f,
                                                     LineOfSight::kSight, 0.0f);
    candidate->SetNotCollideable(wasNotCollideable);
    owner->SetNotCollideable(ownerMark);
    return visible;
}

float KillEnemiesBehavior::Score(Object* candidate, bool current, float distance, float cosine,
                                 float totalDamage, int playerBonus) {
    Npc* npc = Npc::Get(m_pManager->GetOwner());
    const DamageableQFLObject* d = DamageableQFLObject::Get(candidate);
    const ParamClass cp = candidate->GetParams();
    const bool enemy = IsEnemyTeam(GetTeam(candidate));
    const bool listed = IsTarget(candidate);
    const bool lastAttacker = npc && npc->GetDamageTracker().GetLastAttacker() == candidate;
    const int positions = cp.Int(eDP_NumMeleeAttackPositions, kDefault.positions);
    const int attackers = (d ? d->GetNumberOfAttackers() : 0) + playerBonus;
    float s = 0.0f;
    // Without positions the share is undefined: the term is left out, the ring counts as full.
    if (positions != 0)
        s = m_rAttackersWeight * static_cast<float>(attackers) / static_cast<float>(positions);
    if (attackers >= positions) s = -s - kMissingPenalty;
    if (!enemy) s = -s - kMissingPenalty;
    if (m_rTargetingRadius != 0.0f) s += m_rDistanceWeight * (1.0f - distance / m_rTargetingRadius);
    s += m_rCurrentWeight * (current ? 1.0f : 0.0f);
    s += m_rFacingWeight * cosine;
    s += m_rDangerWeight * cp.Float(eDP_DangerRating, kDefault.danger);
    if (d && d->GetHealthMax() != 0.0f) s += m_rConditionWeight * d->GetHealth() / d->GetHealthMax();
    if (npc && totalDamage > 0.0f)
        s += m_rDamageWeight * npc->GetDamageTracker().GetDamageDoneByAttacker(m_rDamageTime, candidate) /
             totalDamage;
    s += m_rTargetingWeight * (lastAttacker ? 1.0f : 0.0f);
    return s * (listed ? (1.0f + m_rTargetPriority) : (1.0f - m_rTargetPriority)) * 0.5f;
}

void KillEnemiesBehavior::FindTarget() {
    Object* owner = m_pManager->GetOwner();
    Npc* npc = Npc::Get(owner);
    Object* best = nullptr;
    float bestScore = kNoScore;
    const float totalDamage = npc ? npc->GetDamageTracker().GetTotalDamageDone(m_rDamageTime) : 0.0f;
    int playerBonus = 0;
    Object* player = PlayerIgnored() ? nullptr : g_ObjectManager.GetPlayerObject();
    Object* current = m_olTarget.GetObject();
    if (!player && current == g_ObjectManager.GetPlayerObject()) current = nullptr;
    NPCArray& list = g_QFLGlobals.m_NPCList;
    // Visits: the hero, the current target, then the NPC list (read afresh after each entry).
    for (int visit = 0; visit < 2 + list.Count(); ++visit) {
        Object* c = visit == 0 ? player : (visit == 1 ? current : list.Get(visit - 2));
        const bool isCurrent = visit == 1;
        if (visit >= 2 && c == current) continue;
        if (!c || c == owner) continue;
        const DamageableQFLObject* d = DamageableQFLObject::Get(c);
        if (!d || d->IsDead()) continue;
        if (const Npc* other = Npc::Get(c)) {
            if (!other->IsOn() || other->HasRootBehavior(DormantBehaviorDef::kClassId)) continue;
        }
        if (InConversation(c)) continue;
        const int team = GetTeam(c);
        const bool enemy = IsEnemyTeam(team);
        const bool listed = IsTarget(c);
        const bool lastAttacker = npc && npc->GetDamageTracker().GetLastAttacker() == c;
        if (visit == 0) playerBonus = lastAttacker ? 1 : 0;
        if (!(enemy || listed || isCurrent || lastAttacker) || IsFriendTeam(team)) continue;
        float distance = 0.0f, cosine = 0.0f;
        const bool detectable = IsTargetDetectable(c, distance, cosine);
        if (!(isCurrent || (listed && !m_fDetectionRequired) || detectable)) continue;
        if (c == player && detectable) {
            GameMessage detected(static_cast<unsigned int>(Npc::kMsgPlayerDetected), nullptr);
            if (g_pMessage) g_pMessage->Message(owner, owner, &detected, sizeof(detected), 7);
        }
        const float s = Score(c, isCurrent, distance, cosine, totalDamage, playerBonus);
        if (s > bestScore) {
            best = c;
            bestScore = s;
        }
    }
    m_olTarget.SetObject(best);
    m_fListedWithoutDetection = !m_fDetectionRequired && IsTarget(best) ? 1 : 0;
}

void KillEnemiesBehavior::FightTarget(bool replace) {
    KillObjectInit init;
    init.target.SetObject(m_olTarget.GetObject());
    if (replace && HaveChild(NpcBehaviorManager::kKillObject))
        ChangeChildBehavior(NpcBehaviorManager::kKillObject, NpcBehaviorManager::kKillObject, kWholeBody,
                            &init);
    else
        AddChildBehavior(NpcBehaviorManager::kKillObject, kWholeBody, &init);
}

void KillEnemiesBehavior::StartSearch(Object* origin) {
    m_olOrigin.SetObject(origin);
    m_olTarget.ReleaseObject();
    LoadParams();
    FindTarget();
    Object* player = g_ObjectManager.GetPlayerObject();
    if (Npc* npc = Npc::Get(m_pManager->GetOwner()))
        npc->SetPlayerIsEnemy(player && (IsEnemyTeam(GetTeam(player)) || IsTarget(player)));
    if (!m_olTarget.GetObject()) {
        SendToParent(kFinished, nullptr);
        return;
    }
    SendToParent(kEngaged, nullptr);
    m_rCountdown = m_rReEvaluationTime;
    FightTarget(false);
}

void KillEnemiesBehavior::Start(BehaviorInit* init) {
    StartSearch(static_cast<KillEnemiesInit*>(init)->detectionOrigin.GetObject());
}

void KillEnemiesBehavior::Start() { StartSearch(nullptr); }

void KillEnemiesBehavior::Reset() {
    LoadParams();
    m_olTarget.ReleaseObject();
    m_rCountdown = 0.0f;
}

void KillEnemiesBehavior::Update() {
    Object* owner = m_pManager->GetOwner();
    Npc* npc = Npc::Get(owner);
    if (!npc) return;
    if (Object* target = m_olTarget.GetObject()) {
        // Each centre is copied first: the sphere may be read from one shared buffer.
        const VECTOR3D from = owner->GetWorldSpaceBSphere().center;
        const VECTOR3D d = from - target->GetWorldSpaceBSphere().center;
        if (d.Mag2() > m_rBreakOffRadius2 && !m_fListedWithoutDetection) {
            m_olTarget.ReleaseObject();
            m_rCountdown = 0.0f;
        }
    }
    if (npc->ForceTargetEval()) {
        m_rCountdown = 0.0f;
        m_olTarget.ReleaseObject();
        npc->SetForceTargetEval(false);
    }
    if (m_rReEvaluationTime < 0.0f && m_rCountdown < 0.0f) return;
    m_rCountdown -= g_GameState.GetTimeStep();
    if (m_rCountdown > 0.0f) return;
    Object* old = m_olTarget.GetObject();
    FindTarget();
    Object* now = m_olTarget.GetObject();
    if (!now) {
        SendToParent(kFinished, nullptr);
        return;
    }
    if (now != old && !npc->IsMeleeBlocking()) FightTarget(true);
    m_rCountdown = m_rReEvaluationTime;
}

int KillEnemiesBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child == NpcBehaviorManager::kKillObject) {
        if (message == kFinished) {
            const int chance = GetParams().Int(Def::VictoryChance, kDefault.victoryChance);
            if (DecisionRand() % 101 >= chance) {
                m_rCountdown = 0.0f;
                return 1;
            }
            int count = 0;
            const int* anims = GetParams().List(Def::VictoryAnim, &count);
            PlayAnimInit init;
            init.m_idAnim =
                DataUnitID(count > 0 ? static_cast<unsigned int>(anims[DecisionRand() % count]) : 0u);
            // The wait is set before the animation starts: a refused one restarts the search at
            // once, and that restart must not be undone here.
            m_olTarget.ReleaseObject();
            m_rCountdown = kVictoryWait;
            ChangeChildBehavior(NpcBehaviorManager::kKillObject, NpcBehaviorManager::kPlayAnim, kWholeBody,
                                &init);
            return 1;
        }
        if (message == kFailed) {
            RemoveChild(NpcBehaviorManager::kKillObject);
            m_olTarget.ReleaseObject();
            m_rCountdown = m_rReEvaluationTime;
        }
        return 0;
    }
    if (child == NpcBehaviorManager::kPlayAnim) {
        RemoveChild(NpcBehaviorManager::kPlayAnim);
        StartSearch(m_olOrigin.GetObject());
        return 1;
    }
    return 0;
}

int KillEnemiesBehavior::Save(DataResource* r) {
    r->Write(m_rCountdown);
    m_olTarget.Save(r);
    m_olOrigin.Save(r);
    return 0;
}

int KillEnemiesBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_rCountdown);
    m_olTarget.ReleaseObject();
    m_olTarget.Load(r);
    m_olOrigin.ReleaseObject();
    m_olOrigin.Load(r);
    LoadParams();
    return 0;
}

void KillEnemiesBehavior::End() {
    if (Npc* npc = Npc::Get(m_pManager->GetOwner())) npc->SetPlayerIsEnemy(false);
}
