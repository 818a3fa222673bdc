#include "Game/Behavior/NpcBehaviorManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/AttackBlockedBehavior.h"
#include "Game/Behavior/BeckonBehavior.h"
#include "Game/Behavior/ConversationBehavior.h"
#include "Game/Behavior/BehaviorChanger.h"
#include "Game/Behavior/DeathBehavior.h"
#include "Game/Behavior/DormantBehavior.h"
#include "Game/Behavior/GorvathTambleBehavior.h"
#include "Game/Behavior/GrevikHitReactBehavior.h"
#include "Game/Behavior/MoveToPlayerBehavior.h"
#include "Game/Behavior/TambleBehavior.h"
#include "Game/Behavior/TestBehavior.h"
#include "Game/Behavior/FollowBehavior.h"
#include "Game/Behavior/Combat/HostilityBehavior.h"
#include "Game/Behavior/Combat/KillEnemiesBehavior.h"
#include "Game/Behavior/Combat/KillObjectBehavior.h"
#include "Game/Behavior/Combat/MeleeAttackBehavior.h"
#include "Game/Behavior/Combat/MeleeBlockBehavior.h"
#include "Game/Behavior/Combat/MeleeCombatRepositionBehavior.h"
#include "Game/Behavior/Combat/ProjectileAttackBehavior.h"
#include "Game/Behavior/Combat/RangedCombatRepositionBehavior.h"
#include "Game/Behavior/HitReactBehavior.h"
#include "Game/Behavior/IdleBehavior.h"
#include "Game/Behavior/InitiateConversationBehavior.h"
#include "Game/Behavior/InvestigateBehavior.h"
#include "Game/Behavior/ListenBehavior.h"
#include "Game/Behavior/Locomotion/AimBehavior.h"
#include "Game/Behavior/Locomotion/ArriveSteerBehavior.h"
#include "Game/Behavior/Locomotion/CeilingFloorTransitionBehavior.h"
#include "Game/Behavior/Locomotion/CharacterAvoidanceBehavior.h"
#include "Game/Behavior/Locomotion/ConstrainSteerBehavior.h"
#include "Game/Behavior/Locomotion/FaceTowardsBehavior.h"
#include "Game/Behavior/Locomotion/FallBehavior.h"
#include "Game/Behavior/Locomotion/FindPathBehavior.h"
#include "Game/Behavior/Locomotion/FlankingSteerBehavior.h"
#include "Game/Behavior/Locomotion/FollowPathBehavior.h"
#include "Game/Behavior/Locomotion/JumpBehavior.h"
#include "Game/Behavior/Locomotion/LookAtBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/MovementAnimBehavior.h"
#include "Game/Behavior/Locomotion/ObstacleAvoidanceBehavior.h"
#include "Game/Behavior/Locomotion/ScurryBehavior.h"
#include "Game/Behavior/Locomotion/SeparationSteerBehavior.h"
#include "Game/Behavior/Locomotion/SimpleFallBehavior.h"
#include "Game/Behavior/Locomotion/SimpleMoveToBehavior.h"
#include "Game/Behavior/Locomotion/WanderSteerBehavior.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Behavior/RootIdleBehavior.h"
#include "Game/Behavior/RootPlayAnimBehavior.h"
#include "Game/Behavior/SimpleConversationBehavior.h"
#include "Game/Behavior/WaypointBehavior.h"
#include "Game/Npc/Npc.h"

namespace {

struct BehaviorRow {
    const char* name;
    unsigned int definition;
    bool made;  // the factory makes a behaviour for the id
};

// By id: the name (the templates' "Filter" choices for ids 0 to 54), the template definition.
constexpr BehaviorRow kBehaviors[NpcBehaviorManager::kNumBehaviorIds] = {
    {"Idle", 0x10039, true},
    {"MoveTo", 0x1003a, true},
    {"MovementAnim", 0x1003b, true},
    {"ArriveSteer", 0x1003c, true},
    {"Test", 0x1003d, true},
    {"MeleeAttack", 0x1003e, true},
    {"MeleeCombatReposition", 0x1003f, true},
    {"KillObject", 0x10040, true},
    {"KillEnemies", 0x10041, true},
    {"Hostility", 0x10042, true},
    {"FaceTowards", 0x10043, true},
    {"LookAt", 0x10044, true},
    {"PlayAnim", 0x10045, true},
    {"HitReact", 0x10046, true},
    {"Death", 0x10047, true},
    {"Fall", 0x10048, true},
    {"SimpleFall", 0x10049, true},
    {"AttackBlocked", 0x1004a, true},
    {"RootIdle", 0x1004b, true},
    {"CharacterAvoidance", 0x1004c, true},
    {"ObstacleAvoidance", 0x1004d, true},
    {"Tamble", 0x1004e, true},
    {"InitiateConversation", 0x1004f, true},
    {"Conversation", 0x10050, true},
    {"SimpleMoveTo", 0x10051, true},
    {"Jump", 0x10052, true},
    {"Scurry", 0x10053, true},
    {"WanderSteer", 0x10054, true},
    {"ConstrainSteer", 0x10055, true},
    {"FlankingSteer", 0x10062, true},
    {"Dormant", 0x10057, true},
    {"Waypoint", 0x10058, true},
    {"SimpleConversation", 0x10059, true},
    {"ProjectileBlock", 0x1005a, true},
    {"Follow", 0x1005b, true},
    {"Beckon", 0x1005c, true},
    {"JumpAttack", 0x1005d, false},
    {"JumpAttackLaunch", 0x1005e, false},
    {"JumpAttackStick", 0x1005f, false},
    {"MoveToPlayer", 0x10060, true},
    {"SeparationSteer", 0x10061, true},
    {"CeilingFloorTransition", 0x10063, true},
    {"FollowPath", 0x10064, true},
    {"FindPath", 0x10065, true},
    {"TumbraneKillObject", 0x10066, false},
    {"MeleeBlock", 0x10067, true},
    {"Listen", 0x10068, true},
    {"Investigate", 0x10069, true},
    {"ProjectileAttack", 0x1006a, true},
    {"Aim", 0x1006b, true},
    {"GrevikHitReact", 0x1006c, true},
    {"RootPlayAnim", 0x1006f, true},
    {"SkelderKillObject", 0x1006e, false},
    {"SkelderJumpAttackGrapple", 0x10070, false},
    {" SkelderThrown ", 0x10071, false},
    {"GorvathTamble", 0x10072, true},
    {"RangedCombatReposition", 0x10073, true},
    {"ShootFromPosition", 0x10074, true},
};

// Definitions that begin with a parameter of their own instead of the "Filter" list.
bool HasFilter(unsigned int definition) {
    switch (definition) {
        case 0x10059:
        case 0x1005d:
        case 0x1006d:
        case 0x10073:
        case 0x10074:
            return false;
        default:
            return true;
    }
}

// The filter of a template's parameters; empty for the definitions without one.
ParamClass FilterOf(int tmpl, const ParamClass& params) {
    const ObjectTemplate* row = (*g_pTemplatedb)(tmpl);
    return row && HasFilter(row->GetClassId()) ? params : ParamClass();
}

}  // namespace

NpcBehaviorControl* NpcBehaviorControl::Make() { return new NpcBehaviorManager; }

const char* NpcBehaviorManager::BehaviorName(int id) {
    return id >= 0 && id < kNumBehaviorIds ? kBehaviors[id].name : nullptr;
}

unsigned int NpcBehaviorManager::BehaviorDefinition(int id) {
    return id >= 0 && id < kNumBehaviorIds ? kBehaviors[id].definition : 0;
}

bool NpcBehaviorManager::MakesBehavior(int id) {
    return id >= 0 && id < kNumBehaviorIds && kBehaviors[id].made;
}

Behavior* NpcBehaviorManager::CreateBehavior(int id, BodyResources resources) {
    if (!MakesBehavior(id)) return nullptr;
    switch (id) {
        case kIdle:
            return new IdleBehavior(id, resources, this);
        case kPlayAnim:
            return new PlayAnimBehavior(id, resources, this);
        case kHitReact:
            return new HitReactBehavior(id, resources, this);
        case kDeath:
            return new DeathBehavior(id, resources, this);
        case kAttackBlocked:
            return new AttackBlockedBehavior(id, resources, this);
        case kRootIdle:
            return new RootIdleBehavior(id, resources, this);
        case kRootPlayAnim:
            return new RootPlayAnimBehavior(id, resources, this);
        case kFollow:
            return new FollowBehavior(id, resources, this);
        case kBeckon:
            return new BeckonBehavior(id, resources, this);
        case kInitiateConversation:
            return new InitiateConversationBehavior(id, resources, this);
        case kConversation:
            return new ConversationBehavior(id, resources, this);
        case kSimpleConversation:
            return new SimpleConversationBehavior(id, resources, this);
        case kMoveTo:
            return new MoveToBehavior(id, resources, this);
        case kMovementAnim:
            return new MovementAnimBehavior(id, resources, this);
        case kArriveSteer:
            return new ArriveSteerBehavior(id, resources, this);
        case kFaceTowards:
            return new FaceTowardsBehavior(id, resources, this);
        case kLookAt:
            return new LookAtBehavior(id, resources, this);
        case kSimpleFall:
            return new SimpleFallBehavior(id, resources, this);
        case kCharacterAvoidance:
            return new CharacterAvoidanceBehavior(id, resources, this);
        case kObstacleAvoidance:
            return new ObstacleAvoidanceBehavior(id, resources, this);
        case kSimpleMoveTo:
            return new SimpleMoveToBehavior(id, resources, this);
        case kWanderSteer:
            return new WanderSteerBehavior(id, resources, this);
        case kConstrainSteer:
            return new ConstrainSteerBehavior(id, resources, this);
        case kFlankingSteer:
            return new FlankingSteerBehavior(id, resources, this);
        case kSeparationSteer:
            return new SeparationSteerBehavior(id, resources, this);
        case kCeilingFloorTransition:
            return new CeilingFloorTransitionBehavior(id, resources, this);
        case kFollowPath:
            return new FollowPathBehavior(id, resources, this);
        case kFindPath:
            return new FindPathBehavior(id, resources, this);
        case kAim:
            return new AimBehavior(id, resources, this);
        case kFall:
            return new FallBehavior(id, resources, this);
        case kJump:
            return new JumpBehavior(id, resources, this);
        case kScurry:
            return new ScurryBehavior(id, resources, this);
        case kHostility:
            return new HostilityBehavior(id, resources, this);
        case kKillEnemies:
            return new KillEnemiesBehavior(id, resources, this);
        case kKillObject:
            return new KillObjectBehavior(id, resources, this);
        case kMeleeAttack:
            return new MeleeAttackBehavior(id, resources, this);
        case kMeleeBlock:
            return new MeleeBlockBehavior(id, resources, this);
        case kProjectileBlock:
            return new ProjectileBlockBehavior(id, resources, this);
        case kMeleeCombatReposition:
            return new MeleeCombatRepositionBehavior(id, resources, this);
        case kProjectileAttack:
            return new ProjectileAttackBehavior(id, resources, this);
        case kRangedCombatReposition:
            return new RangedCombatRepositionBehavior(id, resources, this);
        case kShootFromPosition:
            return new ShootFromPositionBehavior(id, resources, this);
        case kWaypoint:
            return new WaypointBehavior(id, resources, this);
        case kListen:
            return new ListenBehavior(id, resources, this);
        case kInvestigate:
            return new InvestigateBehavior(id, resources, this);
        case kTest:
            return new TestBehavior(id, resources, this);
        case kTamble:
            return new TambleBehavior(id, resources, this);
        case kDormant:
            return new DormantBehavior(id, resources, this);
        case kMoveToPlayer:
            return new MoveToPlayerBehavior(id, resources, this);
        case kGrevikHitReact:
            return new GrevikHitReactBehavior(id, resources, this);
        case kGorvathTamble:
            return new GorvathTambleBehavior(id, resources, this);
        default:
            return nullptr;
    }
}

int NpcBehaviorManager::GetBehaviorFromTemplate(int tmpl) const {
    const ObjectTemplate* row = g_pTemplatedb->GetTemplate(tmpl);
    if (!row) {
        if (g_pDebug) g_pDebug->GetOutput()->Error("Behavior has invalid template!");
        return -1;
    }
    const unsigned int definition = row->GetClassId();
    for (int id = 0; id < kNumBehaviorIds; ++id)
        if (kBehaviors[id].definition == definition) return id;
    return -1;
}

int NpcBehaviorManager::ConvertBehaviorID(int id) {
    const Npc* npc = Npc::Get(GetOwner());
    return npc ? npc->ConvertBehaviorID(id) : id;
}

int NpcBehaviorManager::GetTemplateFromBehavior(int id, const Behavior* parent) {
    Object* owner = GetOwner();
    const Npc* npc = Npc::Get(owner);
    if (!npc) return -1;
    Object* changer = GetCurrentBehaviorChanger();
    const struct {
        Object* holder;
        int param;
        bool chain;
    } sources[] = {
        {changer, BehaviorChangerDef::OverriddenRootLink, true},
        {changer, BehaviorChangerDef::OverriddenLink, true},
        {changer, BehaviorChangerDef::OverriddenRootBehaviors, false},
        {changer, BehaviorChangerDef::OverriddenBehaviors, false},
        {owner, NPCDef::OverriddenRootBehaviors, false},
        {owner, NPCDef::OverriddenBehaviors, false},
    };
    for (const auto& s : sources) {
        const int tmpl = GetOverriddenTemplateFromBehavior(s.holder, s.param, id, parent, s.chain);
        if (tmpl != -1) return tmpl;
    }
    return npc->GetBehaviorTemplate(id);
}

Object* NpcBehaviorManager::ChainStart(Object* holder, int param) {
    return BehaviorChanger::ChainStart(holder, param);
}

int NpcBehaviorManager::GetNumOverrides(Object* holder, int param, bool chain) const {
    if (!holder) return 0;
    if (!chain) {
        int count = 0;
        holder->GetParams().List(param, &count);
        return count;
    }
    return BehaviorChanger::CountChain(ChainStart(holder, param), nullptr, kMaxChain);
}

Object* NpcBehaviorManager::GetNthOverridePiggyBack(Object* holder, int param, int n) const {
    Object* o = ChainStart(holder, param);
    for (int i = 0; o && i < n; ++i) o = o->GetLinkManager().GetObject(0);
    return o;
}

int NpcBehaviorManager::GetBehaviorFilterLength(const ParamClass& params) const {
    int count = 0;
    params.List(0, &count);
    return count;
}

bool NpcBehaviorManager::OverrideFilterMatch(const Behavior* parent, const ParamClass& params,
                                             int* depth) const {
    *depth = -1;
    int count = 0;
    const int* filter = params.List(0, &count);
    for (int i = 0; i < count; ++i) {
        const Behavior* found = parent;
        while (found && found->GetID() != filter[i]) found = found->GetParent();
        if (!found) return false;
        const int level = found->GetLevel();
        if (level > *depth) *depth = level;
    }
    return true;
}

int NpcBehaviorManager::GetOverriddenTemplateFromBehavior(Object* holder, int param, int id,
                                                          const Behavior* parent, bool piggyBack) {
    if (!holder || param == -1) return -1;
    const int candidates = GetNumOverrides(holder, param, piggyBack);
    if (candidates <= 0) return -1;
    int listCount = 0;
    const int* list = piggyBack ? nullptr : holder->GetParams().List(param, &listCount);
    int chosen = -1, chosenDepth = -1, chosenLength = 0;
    for (int i = 0; i < candidates; ++i) {
        int tmpl = -1;
        ParamClass params;
        if (piggyBack) {
            Object* o = GetNthOverridePiggyBack(holder, param, i);
            if (!o) continue;
            tmpl = o->GetTemplateIndex();
            params = o->GetParams();
        } else {
            if (i >= listCount) break;
            tmpl = list[i];
            ObjectTemplate* row = g_pTemplatedb->GetTemplate(tmpl);
            if (!row) continue;
            params = row->GetParams();
        }
        if (!BehaviorTemplateMatch(id, tmpl)) continue;
        const ParamClass filter = FilterOf(tmpl, params);
        int depth = -1;
        if (!OverrideFilterMatch(parent, filter, &depth)) continue;
        const int length = GetBehaviorFilterLength(filter);
        if (chosen == -1 || depth > chosenDepth || length > chosenLength) {
            chosen = tmpl;
            chosenDepth = depth;
            chosenLength = length;
        }
    }
    return chosen;
}

int NpcBehaviorManager::ChangeRootBehaviorFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) {
    const int id = GetBehaviorFromTemplate(tmpl);
    const int override = GetTemplateFromBehavior(id, nullptr);
    return OverrideRootFromTemplate(override != -1 ? override : tmpl, init, params);
}
