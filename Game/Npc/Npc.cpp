#include "Game/Npc/Npc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collider.h"
#include "Engine/World/GameMessage.h"
#include "Engine/Core/EngineFlags.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/Display.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Core/DecisionRandom.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageInfo.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/DataResource.h"

namespace {

// What the NPC does where its template lacks a parameter.
constexpr struct {
    int useNodeGraph = 0;
    int headChan = -1;
    int neckChan = -1;
    int targetChannel = -1;
    int team = -1;
    int initialBehavior = -1;
    int defaultBehavior = -1;
    int fallBehavior = -1;
    int footStepSet = eFootStepLightNPC;
    float maxAccel = 4.0f;
    float minSpeed = 0.1f;
    float maxTurnSpeed = 1.0f;
    float maxTurnAccel = 2.0f;
    float maxFallSpeed = 15.0f;
    float gravity = 15.0f;
    float jawAngle = 10.0f;
} kDefault;

constexpr float kLevelUnit = 2048.0f;
constexpr float kDegreesToRadians = 0.017453292f;
// The body's walking limits: the walkable slope's cosine (40 degrees), the slide slope and the step.
constexpr float kWalkableSlope = 0.76604f;
constexpr float kSlideSlope = 0.4f;
constexpr float kStepHeight = 409.6f;

// The template parameter that names the NPC's template for a behaviour id, by id.
constexpr struct {
    int id;
    int param;
} kBehaviorParams[] = {
    {0, NPCDef::Idle},
    {1, NPCDef::MoveTo},
    {2, NPCDef::MovementAnim},
    {5, NPCDef::MeleeAttack},
    {6, NPCDef::MeleeCombatReposition},
    {7, NPCDef::KillObject},
    {8, NPCDef::KillEnemies},
    {9, NPCDef::HostilityBehavior},
    {11, NPCDef::LookAt},
    {15, NPCDef::FallBehavior},
    {22, NPCDef::ConversationBehavior},
    {33, NPCDef::ProjectileBlock},
    {45, NPCDef::MeleeBlock},
    {46, NPCDef::Listen},
    {47, NPCDef::Investigate},
    {48, NPCDef::ProjectileAttack},
    {56, NPCDef::RangedCombatReposition},
    {57, NPCDef::ShootFromPosition},
};

int s_idShootAllCheat = -1;

bool IsPlayerObject(const Object* object) {
    if (!object) return false;
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row && row->GetClassId() == PlayerDef::kClassId;
}

DataUnitID TemplateId(int index) {
    return index >= 0 && index < g_pTemplatedb->Size() ? g_pTemplatedb->GetIDFromTemplate(index)
                                                       : DataUnitID(0);
}

int TemplateIndex(DataUnitID id) {
    return static_cast<unsigned int>(id) == 0 ? -1 : g_pTemplatedb->GetIndexFromId(id);
}

}  // namespace

const unsigned int Npc::m_iColliderDetectList[m_iColliderListSize] = {
    StaticObjectDef::kClassId,      InvisibleStaticObjectDef::kClassId,
    0x1001D /* Animating Static */, 0x10014 /* Mechanism */,
    0x10016 /* MorphingModel */,    0x10029 /* Pressure Plate */,
    0x10026 /* Switch */,           0x1000D /* Ladder */,
    ColliderDef::kClassId,          0x10105 /* Breakable */,
};
const unsigned int Npc::m_iColliderProximityDetectList[m_iColliderProximityListSize] = {
    PlayerDef::kClassId, NPCDef::kClassId, 0x1011E, 0x10158, 0x1015A,
};

bool Npc::s_bTracePosition = false;
bool Npc::s_bTrace = false;
int Npc::m_siNumNpcsInvestigatingPlayer = 0;
int Npc::m_siNumNpcsTargetingPlayer = 0;

const MessageMap Npc::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgEnableOnOff, &Npc::EnableOnOff),
    MessageMap::Parameter(Def::MsgDisableOnOff, &Npc::DisableOnOff),
    MessageMap::Chain(DamageableQFLObject::s_msgmap),
};

Npc::Npc(Object* object)
    : DamageableQFLObject(object),
      m_pBehaviorManager(NpcBehaviorControl::Make()),
      m_CollisionSystem(kWalkableSlope, kSlideSlope, kStepHeight, m_iColliderDetectList, m_iColliderListSize,
                        m_iColliderProximityDetectList, m_iColliderProximityListSize),
      m_GroundConstraint(object, kWalkableSlope, kSlideSlope, kStepHeight),
      m_AttachmentManager(object) {
    m_Flags |= kNpcFlag;
    if (object) object->RegisterMessageMap(s_msgmap);
    m_AnimationManager.SetOwner(object, this);
}

Npc::~Npc() {
    WithdrawFromPlayerCounts();
    if (m_pEngineObject) g_QFLGlobals.m_NPCList.Remove(m_pEngineObject);
    m_pBehaviorManager->ClearBehaviors();
    m_pBehaviorManager->PurgeDeletedBehaviors();
    delete m_pBehaviorManager;
    // The neck's controller must not keep pointing into this object.
    m_GazeSystem.ReleaseGaze();
    m_olConversation.ReleaseObject();
}

bool Npc::Is(const Object* object) { return object && object->GetObjectType() == kObjectType; }

Npc* Npc::Get(const Object* object) {
    if (!Is(object)) return nullptr;
    QFLObject* q = object->GetQFLObjectUnchecked();
    return q && (q->GetFlags() & kNpcFlag) ? static_cast<Npc*>(q) : nullptr;
}

int Npc::Initialize(const ObjInitParams* params) {
    // The engine gives the object its actor when the character arrives, so an actor still to
    // come counts; SetUp waits for it.
    const ObjectTemplate* row = (*g_pTemplatedb)(m_pEngineObject->GetTemplateIndex());
    if (!GetActor() && !(row && (row->GetObjectFlags() & ObjectTemplate::kHasActor))) return -6;
    m_Random.Seed(DecisionSeed(
        g_pLevelObj ? g_pLevelObj->GetIdByObject(m_pEngineObject) : -1,
        static_cast<unsigned int>(g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex())),
        m_pEngineObject->GetLinkID(), g_iFrameCounter));
    DecisionRandomScope random(&m_Random);
    AddObjectToWorld(params);
    m_MovementSystem.Initialize(m_pEngineObject, ParamFloat(Def::MaxAccel, kDefault.maxAccel) * kLevelUnit,
                                ParamFloat(Def::Gravity, kDefault.gravity) * kLevelUnit,
                                ParamFloat(Def::MinSpeed, kDefault.minSpeed) * kLevelUnit,
                                ParamFloat(Def::MaxFallSpeed, kDefault.maxFallSpeed) * kLevelUnit,
                                ParamFloat(Def::MaxTurnAccel, kDefault.maxTurnAccel),
                                ParamFloat(Def::MaxTurnSpeed, kDefault.maxTurnSpeed), 1.0f);
    m_pBehaviorManager->Initialize(m_pEngineObject, ParamInt(Def::InitialBehavior, kDefault.initialBehavior),
                                   ParamInt(Def::DefaultBehavior, kDefault.defaultBehavior));
    m_CollisionSystem.Initialize(m_pEngineObject, ParamInt(Def::Collider, -1));
    m_GazeSystem.SetUp(m_pEngineObject, ParamInt(Def::HeadChan, kDefault.headChan),
                       ParamInt(Def::NeckChan, kDefault.neckChan),
                       ParamFloat(Def::NeckLimitUp, GazeSystem::kDefaultLimitDegrees),
                       ParamFloat(Def::NeckLimitDown, GazeSystem::kDefaultLimitDegrees),
                       ParamFloat(Def::NeckLimitSide, GazeSystem::kDefaultLimitDegrees),
                       ParamFloat(Def::MaxTurnAngle, GazeSystem::kDefaultMaxTurnDegrees));
    m_Speech.Initialize(ParamInt(Def::JawChan, -1), m_pEngineObject,
                        ParamFloat(Def::JawAngle, kDefault.jawAngle) * kDegreesToRadians,
                        static_cast<unsigned char>(ParamInt(Def::JawChanAxis, 0)));
    m_rSelfDamage = 0.0f;
    m_iTeam = m_iOriginalTeam = ParamInt(Def::Team, kDefault.team);
    m_iNextLine = -1;
    g_QFLGlobals.m_NPCList.Add(m_pEngineObject);
    return 0;
}

bool Npc::SetUp() {
    if (m_dwFlags & kSetUpDone) return true;
    // Bound to the graph, it waits for the graph and its place on it.
    if (ParamInt(Def::UseNodeGraph, kDefault.useNodeGraph) != 0 && !m_MovementSystem.InitCurrentEdge())
        return false;
    // A drawn NPC gets its body from the renderer; one asked to run out of view asks for it
    // itself, without waiting for a model still loading.
    if (!GetActor() && m_pEngineObject->RunState() == Object::kRunAlways)
        if (Model* model = m_pEngineObject->GetModel(eIsAsync)) model->Release(0);
    Actor* actor = GetActor();
    if (!actor || (actor->GetFlags() & Actor::kSetUp) == 0) return false;
    m_dwFlags |= kSetUpDone;
    m_AttachmentManager.SetUp();
    // The first set-up switches the NPC on (bringing back a tree a changer put aside before it);
    // one after a load keeps the saved switch.
    if (!m_fLoaded) {
        TurnOn();
        m_dwFlags |= kOn;
    }
    return true;
}

int Npc::Run() {
    DecisionRandomScope random(&m_Random);
    CheckForPlayerEnteringOrLeavingTamble();
    if (g_pDebug) {
        if (s_idShootAllCheat == -1)
            s_idShootAllCheat = g_pDebug->RegisterCheatCode("Shoot All NPCs with 10pts Damage");
        if (s_idShootAllCheat != -1 && g_pDebug->GetDynamicCheatCode(s_idShootAllCheat)) {
            g_pDebug->HandleDynamicCheatCode(s_idShootAllCheat);
            DamageInfo info;
            info.m_fDamage = 10.0f;
            info.m_fHitReactStrength = 10.0f;
            ProcessDamage(info);
        }
    }
    if (IsShutdown() || !SetUp()) return 0;
    if (m_dwFlags & kMovingAndAnimating) m_AnimationManager.Update();
    if (IsDead()) WithdrawFromPlayerCounts();
    if (m_rSelfDamage > 0.0f) {
        DamageInfo info;
        info.m_fDamage = m_rSelfDamage * g_GameState.GetTimeStep();
        info.m_Attacker.SetObject(m_pEngineObject);
        ProcessDamage(info);
    }
    m_pBehaviorManager->Update();
    m_Speech.Update();
    Locomote();
    if (s_bTrace) Trace();
    return 0;
}

void Npc::Trace() const {
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const uint32_t id =
        static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex()));
    const VECTOR3D facing = -m_pEngineObject->GetFrame().GetAxis(2);
    char tree[160];
    m_pBehaviorManager->GetTreeString(tree, sizeof tree);
    char line[320];
    std::snprintf(line, sizeof line, "fighter %u:%u %.1f %.1f %.1f health %.1f%s facing %.4f %.4f tree %s\n",
                  id >> 16, id & 0xFFFFu, static_cast<double>(at.x), static_cast<double>(at.y),
                  static_cast<double>(at.z), static_cast<double>(GetHealth()), IsDead() ? " dead" : "",
                  static_cast<double>(facing.x), static_cast<double>(facing.z), tree);
    OutputDebugString(line);
}

void Npc::Locomote() {
    if (!(m_dwFlags & kMovingAndAnimating) || (m_dwFlags & kOverrideMovement)) return;
    if (m_CollisionSystem.IsColliderModelPending()) return;
    const uint32_t held =
        AnimationManager::kOrient | AnimationManager::kOrientedBefore | AnimationManager::kKeep;
    if (!m_MovementSystem.IsFalling() && (IsDead() || (m_AnimationManager.GetFlags() & held))) return;
    m_MovementSystem.ApplyMovement(m_MovementSystem.GenerateMovement());
}

bool Npc::CollideAndConstrain() {
    CollisionSystem& cs = m_CollisionSystem;
    cs.PreCollide();
    cs.Detect(m_GroundConstraint.GetWalker());
    const bool onGraph = ParamInt(Def::UseNodeGraph, kDefault.useNodeGraph) != 0;
    if (onGraph && !IsSetIgnoreNodegraph()) {
        if (m_MovementSystem.GetCurrentEdge() == -1) {
            m_pEngineObject->Error("uses NPC node graph, but there is no node graph! Destroying...");
            m_pEngineObject->Destroy();
            return false;
        }
        cs.DetectNodeGraphEdge(m_MovementSystem.GetCurrentEdge());
    }
    cs.SetFloorNorm(m_GroundConstraint.GetFloorNorm());
    cs.ResolveCollisions();
    m_GroundConstraint.SetHostObject(cs.GetColliderObject());
    m_GroundConstraint.GroundConstraint(cs.GetGroundInfo());
    const uint32_t ground = m_GroundConstraint.GetFlags();
    if (ground & GroundConstraintManager::kCarriedByModel) cs.SetFlag(CollisionSystem::kSuspended, false);
    cs.SetFlag(CollisionSystem::kOffGround, (ground & GroundConstraintManager::kBeyondSnapDistance) != 0);
    if (cs.HandleInvalidPosition()) m_MovementSystem.Stop();
    cs.PostCollide();
    m_MovementSystem.FinishedFrame();
    m_GazeSystem.Update();
    if ((ground & GroundConstraintManager::kConstrain) && !m_GroundConstraint.IsNearGround())
        SendNotice(kNoticeLeftGround);
    if (onGraph) m_MovementSystem.UpdateCurrentEdge();
    return true;
}

void Npc::SetCeilingWalking(bool on) {
    SetFlag(kCeilingWalking, on);
    // The collision system judges sliding against the surface walked on: left on floors, it
    // takes the underside's downward normal for a wall and no fall ever lands there.
    m_CollisionSystem.SetCeilingWalking(on);
    m_MovementSystem.SetCeilingWalking(on);
    m_GroundConstraint.SetCeilingWalking(on);
}

void Npc::OrientToLandscape(float fraction, bool finished) {
    // Upright when asked, else to the ground's normal under the body.
    const VECTOR3D up = finished ? VECTOR3D::vUnitAxisY : m_GroundConstraint.GetFloorNorm();
    m_pEngineObject->OrientToUpVector(up, fraction);
}

void Npc::SendNotice(int subCode) { SendNoticeQuery(subCode, 0, 16, 7); }

int Npc::Detect() {
    DecisionRandomScope random(&m_Random);
    if (IsShutdown() || !SetUp()) return 0;
    Actor* actor = GetActor();
    if (actor && actor->IsAnimDone(0)) SendNotice(kNoticeAnimDone);
    if (!CollideAndConstrain()) return 0;
    if (s_bTracePosition) TracePosition();
    if (actor) actor->UpdateAttachedObjects();
    return 0;
}

int Npc::ReceiveMessage(Param_Message* message) {
    DecisionRandomScope random(&m_Random);
    const unsigned int value = message->message->GetMsgValue() & 0xffffu;
    if (IsShutdown() && value != static_cast<unsigned int>(kMsgDamage)) return -13;
    if (m_pBehaviorManager->ProcessMessage(message)) return 0;
    ProcessMessage(message);
    return 0;
}

void Npc::TracePosition() const {
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const VECTOR3D facing = -m_pEngineObject->GetFrame().GetAxis(2);
    const auto root = static_cast<uint32_t>(TemplateId(m_pBehaviorManager->GetRootBehaviorTemplate()));
    char line[256];
    std::snprintf(line, sizeof line, "npc %.1f %.1f %.1f facing %.4f %.4f root %u:%u radius %.1f\n",
                  static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                  static_cast<double>(facing.x), static_cast<double>(facing.z), root >> 16, root & 0xFFFFu,
                  static_cast<double>(m_CollisionSystem.GetColliderRadius()));
    OutputDebugString(line);
}

int Npc::ReceiveCollision(Param_Collide* collision) {
    DecisionRandomScope random(&m_Random);
    if (!IsShutdown()) m_CollisionSystem.ReceiveCollision(collision);
    return 0;
}

int Npc::ProcessMessage(Param_Message* message) {
    const int value = static_cast<int>(message->message->GetMsgValue() & 0xffffu);
    switch (value) {
        case kMsgBehaviorChanger: {
            if (IsDead()) return 0;
            // An NPC that is off takes the new tree under its turned-off root, for its next TurnOn.
            const bool wasOff = !IsOn();
            if (wasOff) TurnOn();
            m_pBehaviorManager->ExecuteBehaviorChanger(message->from);
            if (wasOff) TurnOff(false);
            return 0;
        }
        case kMsgTambleLock:
            EnterTamble(true);
            return 0;
        case kMsgStartConversation:
        case kMsgConversationStart:
            return StartConversation(message);
        case kMsgConversationEnd:
            return EndConversation();
        case kMsgInConversation:
            return AnswerInConversation(message);
        case kMsgFire:
        case kMsgDropItem:
        case kMsgDestroyAttachment:
        case kMsgSpawnEffect:
        case kMsgThrowWeapon:
        case kMsgEquip:
            return HandleAttachmentMessage(value, message);
        case kMsgFootStepLight:
        case kMsgFootStepLight + 1:
        case kMsgFootStepLight + 2:
        case kMsgFootStepLight + 3:
        case kMsgFootStepNoDetect:
            PlayFootStepSound(
                m_pEngineObject, m_GroundConstraint.GetWalker(),
                static_cast<EFootStepCategory>(ParamInt(Def::FootStepSet, kDefault.footStepSet)),
                static_cast<EFootSoundStrength>(value - kMsgFootStepLight), 1.0f, &m_FootStepSounds);
            return 0;
        case kMsgDamage:
            if (message->size >= sizeof(DamageMsg))
                HandleTakeDamageMessage(static_cast<DamageMsg*>(message->message));
            return 0;
        case kMsgDie:
            return HandleDeathNotice(message);
        case kMsgNotice: {
            if (message->size < 16) return 0;
            int subCode = 0;
            std::memcpy(&subCode, reinterpret_cast<const unsigned char*>(message->message) + 12,
                        sizeof subCode);
            if (subCode == kNoticeLeftGround) {
                const int fall = ParamInt(Def::FallBehavior, kDefault.fallBehavior);
                if (fall == -1) {
                    m_pEngineObject->Error("Missing Fall Behavior Param!");
                    return 0;
                }
                m_pBehaviorManager->PushRootBehavior();
                m_pBehaviorManager->ChangeRootBehaviorFromTemplate(fall, nullptr, nullptr);
            } else if (subCode == kNoticeTeamChanged) {
                m_dwFlags |= kForceTargetEval;
            }
            return 0;
        }
        case kMsgPlayerDetected:
            if (g_pMessage) g_pMessage->SendParameterMessage(m_pEngineObject, Def::DetectionMessage, nullptr);
            return 0;
        case kMsgBurnQuery: {
            GameMessage answer(kMsgBurnAnswer, nullptr);
            if (g_pMessage && message->from)
                g_pMessage->Message(m_pEngineObject, message->from, &answer, sizeof answer, 2);
            return 0;
        }
        default: {
            Object* conversation = m_olConversation.GetObject();
            if (!conversation || !g_pMessage) return 0;
            GameMessage passed(static_cast<unsigned int>(value), nullptr);
            g_pMessage->Message(m_pEngineObject, conversation, &passed, sizeof passed, 7);
            return 0;
        }
    }
}

int Npc::GetBehaviorParam(int behaviorId) const {
    for (const auto& row : kBehaviorParams)
        if (row.id == behaviorId) return row.param;
    return -1;
}

int Npc::GetBehaviorTemplate(int behaviorId) const {
    const int param = GetBehaviorParam(behaviorId);
    return param == -1 ? -1 : ParamInt(param, -1);
}

bool Npc::HasRootBehavior(unsigned int definition) const {
    const ObjectTemplate* row = (*g_pTemplatedb)(m_pBehaviorManager->GetRootBehaviorTemplate());
    return row && row->GetClassId() == definition;
}

void Npc::Request(Requests& requests, bool never, bool push) {
    int& count = never ? requests.never : requests.always;
    if (push) {
        ++count;
        requests.neverNewest = never;
    } else if (count > 0 && --count == 0) {
        requests.neverNewest = !never;
    }
    const bool run = &requests == &m_RunRequests;
    unsigned int state = run ? Object::kRunVisible : Object::kDetectVisible;
    const bool neverHeld = requests.never > 0 && (requests.always == 0 || requests.neverNewest);
    if (neverHeld)
        state = run ? Object::kRunNever : Object::kDetectNever;
    else if (requests.always > 0)
        state = run ? Object::kRunAlways : Object::kDetectAlways;
    if (run)
        m_pEngineObject->SetRunState(state);
    else
        m_pEngineObject->SetDetectState(state);
}

void Npc::PermanentShutDown() {
    m_dwFlags |= kShutDown;
    m_CollisionSystem.DestroyCollider();
    m_pEngineObject->SetRunState(Object::kRunNever);
    m_pEngineObject->SetDetectState(Object::kDetectNever);
    if (Actor* actor = GetActor()) actor->DisableAnimation(false);
}

bool NpcShared::IsNpcHostile(const Object* viewer, const Object* npc, float range) {
    if (!npc || !viewer) return false;
    const unsigned int run = npc->RunState();
    if (run != Object::kRunVisible && run != Object::kRunAlways) return false;
    const DamageableQFLObject* damageable = DamageableQFLObject::Get(npc);
    if (damageable && damageable->IsDead()) return false;
    const Npc* other = Npc::Get(npc);
    if (!other || !other->IsOn()) return false;
    int viewerTeam = -1;
    if (IsPlayerObject(viewer)) {
        const DamageableQFLObject* player = DamageableQFLObject::Get(viewer);
        viewerTeam = player ? player->GetTeamTemplate() : -1;
    } else if (const Npc* looking = Npc::Get(viewer)) {
        viewerTeam = looking->GetTeamTemplate();
    }
    if (other->GetTeamTemplate() == viewerTeam) return false;
    if (other->HasRootBehavior(DormantBehaviorDef::kClassId)) return false;
    if (range >= 0.0f) {
        const VECTOR3D d = npc->GetPosition() - viewer->GetPosition();
        if (d.x * d.x + d.y * d.y + d.z * d.z > range * range * 4194304.0f) return false;
    }
    return true;
}

bool Npc::IsObjectInvisible(Object* object) const {
    if (CanSeeInvisibleTargets()) return false;
    if (!IsPlayerObject(object)) return false;
    const DamageableQFLObject* player = DamageableQFLObject::Get(object);
    return player && player->IsInvisible();
}

VECTOR3D Npc::GetTargetPosition() const {
    const int channel = ParamInt(Def::TargetChannel, kDefault.targetChannel);
    const Actor* actor = GetActor();
    SimpleFrame frame;
    if (channel != -1 && actor && actor->GetWorldFrameFromNode(channel, frame)) return frame.position;
    if (actor && (actor->GetFlags() & Actor::kAnimated))
        return m_pEngineObject->GetWorldAnimatedSphere().center;
    return m_pEngineObject->GetWorldSpaceBSphere().center;
}

VECTOR3D Npc::GetViewPosition() const {
    const int channel = ParamInt(Def::HeadChan, kDefault.headChan);
    const Actor* actor = GetActor();
    SimpleFrame frame;
    if (channel != -1 && actor && actor->GetWorldFrameFromNode(channel, frame)) return frame.position;
    return m_pEngineObject->GetWorldAnimatedSphere().center;
}

float Npc::GetXZDistanceToTarget2(ObjectLink* link) {
    Object* other = link ? link->GetObject() : nullptr;
    if (!other) return 0.0f;
    const VECTOR3D d = other->GetPosition() - m_pEngineObject->GetPosition();
    return d.x * d.x + d.z * d.z;
}

float Npc::GetXZDistanceToTarget(ObjectLink* link) { return std::sqrt(GetXZDistanceToTarget2(link)); }

float Npc::GetYDistanceToTarget(ObjectLink* link) {
    Object* other = link ? link->GetObject() : nullptr;
    if (!other) return 0.0f;
    return std::fabs(other->GetPosition().y - m_pEngineObject->GetPosition().y);
}

float Npc::GetYDistanceToTarget2(ObjectLink* link) {
    const float y = GetYDistanceToTarget(link);
    return y * y;
}

bool Npc::IsInRange2OfTarget(ObjectLink* link, float rangeXZ2, float* rangeY2) {
    if (GetXZDistanceToTarget2(link) > rangeXZ2) return false;
    if (!rangeY2) return true;
    const float y = GetYDistanceToTarget(link);
    return y * y <= *rangeY2;
}

void Npc::SetTarget(Object* object) {
    if (GetTarget() == object) return;
    DamageableQFLObject::SetTarget(object);
    // The flag, not the old link, says whether this NPC is counted: the link empties when the
    // player goes.
    if (IsPlayerObject(object)) {
        if (!IsTargetingPlayer() && CountedForPlayer()) AddNpcTargetingThePlayer();
        m_dwFlags |= kTargetingPlayer;
    } else if (IsTargetingPlayer()) {
        if (CountedForPlayer()) RemoveNpcTargetingThePlayer();
        m_dwFlags &= ~kTargetingPlayer;
    }
}

void Npc::WithdrawFromPlayerCounts() {
    // Switched off, the share is out of the counts already.
    const bool counted = CountedForPlayer();
    if (IsTargetingPlayer()) {
        if (counted) RemoveNpcTargetingThePlayer();
        m_dwFlags &= ~kTargetingPlayer;
    }
    if (IsInvestigatingPlayer()) {
        if (counted) RemoveNpcInvestigatingThePlayer();
        m_dwFlags &= ~kInvestigatingPlayer;
    }
}

bool Npc::IsPlayerInFirstPerson() const {
    const DamageableQFLObject* player =
        g_pObjectManager ? DamageableQFLObject::Get(g_pObjectManager->GetPlayerObject()) : nullptr;
    return player && player->IsInFirstPerson();
}

bool Npc::AmInCenterOfScreen() {
    if (!m_pEngineObject->WasRendered() || !g_pDisplay) return false;
    return g_pDisplay->IsInCenterOfScreen(m_pEngineObject->GetWorldSpaceBSphere().center, 0.5f);
}

float Npc::GetColliderRadius(Object* object) {
    // A character without a collider model (yet) is measured by its bounding sphere.
    if (const Npc* npc = Get(object)) {
        const float r = npc->m_CollisionSystem.GetColliderRadius();
        return r > 0.0f ? r : object->GetWorldSpaceRadius();
    }
    if (IsPlayerObject(object)) return object->GetWorldSpaceRadius();
    return 0.0f;
}

void Npc::SaveNpcGlobals(DataResource* r) {
    r->Write(m_siNumNpcsInvestigatingPlayer);
    r->Write(m_siNumNpcsTargetingPlayer);
}

void Npc::LoadNpcGlobals(DataResource* r) {
    r->Read(&m_siNumNpcsInvestigatingPlayer);
    r->Read(&m_siNumNpcsTargetingPlayer);
}

int Npc::Save(DataResource* r) {
    r->Write(m_RunRequests.always);
    r->Write(m_RunRequests.never);
    r->Write(m_DetectRequests.always);
    r->Write(m_DetectRequests.never);
    r->Write(static_cast<int>((m_RunRequests.neverNewest ? 1 : 0) | (m_DetectRequests.neverNewest ? 2 : 0)));
    DamageableQFLObject::Save(r);
    m_CollisionSystem.Save(r);
    m_pBehaviorManager->Save(r);
    m_Speech.Save(r);
    r->Write(m_rSelfDamage);
    r->Write(TemplateId(m_iTeam));
    r->Write(TemplateId(m_iOriginalTeam));
    r->Write(TemplateId(m_iConversationTemplate));
    m_olConversation.Save(r);
    r->Write(m_dwFlags);
    m_AttachmentManager.Save(r);
    r->Write(m_Random.State());
    return 0;
}

int Npc::Load(DataResource* r) {
    DecisionRandomScope random(&m_Random);
    int newest = 0;
    r->Read(&m_RunRequests.always);
    r->Read(&m_RunRequests.never);
    r->Read(&m_DetectRequests.always);
    r->Read(&m_DetectRequests.never);
    r->Read(&newest);
    m_RunRequests.neverNewest = (newest & 1) != 0;
    m_DetectRequests.neverNewest = (newest & 2) != 0;
    DamageableQFLObject::Load(r);
    m_CollisionSystem.Load(m_pEngineObject, r);
    if (m_pBehaviorManager->Load(m_pEngineObject, r) != 0) return -1;
    if (m_Speech.Load(r, m_pEngineObject) != 0) return -1;
    DataUnitID team, original, conversation;
    r->Read(&m_rSelfDamage);
    r->Read(&team);
    r->Read(&original);
    r->Read(&conversation);
    m_iTeam = TemplateIndex(team);
    m_iOriginalTeam = TemplateIndex(original);
    m_iConversationTemplate = TemplateIndex(conversation);
    m_olConversation.ReleaseObject();
    m_olConversation.Load(r);
    r->Read(&m_dwFlags);
    // A character shut down for good had let its collider go; the collision system's load made
    // it one again.
    if (m_dwFlags & kShutDown) m_CollisionSystem.DestroyCollider();
    if (m_AttachmentManager.Load(m_pEngineObject, r) != 0) return -1;
    unsigned int stream = 0;
    if (r->Read(&stream) != 0) return -1;
    m_Random.Seed(stream);
    m_dwFlags &= ~kSetUpDone;
    m_fLoaded = true;
    m_iNextLine = -1;
    g_QFLGlobals.m_NPCList.Add(m_pEngineObject);
    return 0;
}

int Npc::HandleAttachmentMessage(int value, Param_Message* message) {
    // Animation events name the channel in their first data word; an equip message has none.
    int channel = -1;
    if (message->size >= sizeof(GameMessage) + 4)
        std::memcpy(&channel, reinterpret_cast<const unsigned char*>(message->message) + sizeof(GameMessage),
                    4);
    const bool event = message->message->GetWord() == 1;
    switch (value) {
        case kMsgEquip:
            m_AttachmentManager.AddObjects(Def::AttachmentChannels, Def::Attachments);
            return 0;
        case kMsgFire:
            if (event) {
                VECTOR3D aim = GetAimedTargetPos(m_pEngineObject, nullptr, m_pEngineObject, -1.0f);
                m_AttachmentManager.Fire(channel, nullptr, &aim, 1.0f);
            }
            return 0;
        case kMsgDropItem:
            if (event) m_AttachmentManager.DropObject(channel);
            return 0;
        case kMsgDestroyAttachment:
            if (event) m_AttachmentManager.DestroyObject(channel);
            return 0;
        case kMsgSpawnEffect:
            if (event) m_AttachmentManager.Activate(channel);
            return 0;
        case kMsgThrowWeapon:
            // What comes off is thrown by the throwing behaviours, which are not built.
            if (event) m_AttachmentManager.DetachObject(channel);
            return 0;
        default:
            return 0;
    }
}

int Npc::RestoreMethod() const { return m_pBehaviorManager->ShouldSave() ? kRestoreFull : kRestoreAsLevel; }
