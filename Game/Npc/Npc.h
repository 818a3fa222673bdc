// Npc: the game object of every non-player character. Its behaviour tree decides what it does;
// the object runs the tree each frame once its character is resident, passes engine messages to
// the tree first, and answers the perception and hostility questions of behaviours and the player.
#pragma once

#include "Engine/Core/RandomStream.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Character/CollisionSystem.h"
#include "Game/Character/GazeSystem.h"
#include "Game/Character/NpcShared.h"
#include "Game/Conversation/ConversationMember.h"
#include "Game/Conversation/Speech.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageTracker.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Nav/AnimationManager.h"
#include "Game/Nav/GroundConstraintManager.h"
#include "Game/Nav/MovementSystem.h"
#include "Game/Npc/HitReactionParams.h"
#include "Game/Npc/NpcBehaviorControl.h"
#include "Game/Weapons/AttachmentManager.h"

class ObjectTemplate;

class Npc : public DamageableQFLObject,
            public NpcShared,
            public ConversationMember,
            private AnimationManager::Host {
public:
    using Def = NPCDef;

    // Bits of the flag word.
    enum : unsigned int {
        kSetUpDone = 0x1,
        kShutDown = 0x2,
        kMovingAndAnimating = 0x4,
        kOverrideMovement = 0x8,
        kInTambleBehavior = 0x10,
        kInvisibleForTamble = 0x20,
        kRealTambleActor = 0x40,
        kInConversation = 0x80,
        kCeilingWalking = 0x100,
        kTransitioningToFloor = 0x200,
        kMeleeBlocking = 0x400,
        kIgnoreNodegraph = 0x800,
        kForceTargetEval = 0x1000,
        kOn = 0x2000,
        kInvestigatingPlayer = 0x4000,
        kTargetingPlayer = 0x8000,
        kOnOffDisabled = 0x10000,
        kPlayerIsEnemy = 0x20000,
        // Switched off with the tree pushed aside under the turned-off root and the counts of the
        // NPCs after the player withdrawn: what switching on undoes.
        kOffTreePushed = 0x40000,
    };
    static constexpr unsigned int kObjectType = 7;
    static constexpr int kMsgNotice = 0x2008;
    static constexpr int kMsgPlayerDetected = 0x200c;
    static constexpr int kMsgBehaviorChanger = 0x2007;
    static constexpr int kMsgBurnQuery = 0x2062;
    static constexpr int kMsgBurnAnswer = 0x2061;
    static constexpr int kMsgDamage = 0x2001;
    static constexpr int kMsgDie = 0x2003;
    static constexpr int kMsgBlock = 0x200a;
    static constexpr int kMsgAttackStarting = 0x200b;
    static constexpr int kMsgTambleLock = 0x1001;
    static constexpr int kMsgTambleRelease = 0x1002;
    static constexpr int kMsgStartConversation = 301;
    static constexpr int kMsgConversationStart = 0x2041;
    static constexpr int kMsgConversationEnd = 0x2042;
    static constexpr int kMsgInConversation = 0x2044;
    // Animation events and messages for what hangs on the channels.
    static constexpr int kMsgFire = 102;
    static constexpr int kMsgEquip = 108;
    static constexpr int kMsgDropItem = 150;
    static constexpr int kMsgDestroyAttachment = 12;
    static constexpr int kMsgSpawnEffect = 450;
    static constexpr int kMsgThrowWeapon = 230;
    // Footstep animation events, light to no-detect in EFootSoundStrength order.
    static constexpr int kMsgFootStepLight = 200;
    static constexpr int kMsgFootStepNoDetect = 204;
    // Sub-codes of the notice.
    enum ENotice : int {
        kNoticeLeftGround = 0,
        kNoticeMayHitReact = 1,
        kNoticeOnGround = 2,
        kNoticeProneAttack = 3,
        kNoticeAnimDone = 4,
        kNoticeWouldAbsorb = 5,
        kNoticeTeamChanged = 6,
    };
    // The notice with a word for the answer (sub-codes 1, 2 and 5) or a value (3).
    struct Notice : GameMessage {
        int subCode = 0;
        int value = 0;  // a template index, a float's bits or the answer
        int answer = 0;
    };
    // Block notice: the hit being blocked.
    struct BlockMsg : GameMessage {
        DamageInfo* info = nullptr;
    };
    // Death notice: the animation to die with.
    struct DeathMsg : GameMessage {
        DataUnitID anim = 0;
    };

    explicit Npc(Object* object);
    ~Npc() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int ReceiveMessage(Param_Message* message) override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;
    void SetTarget(Object* object) override;
    int GetTeamTemplate() const override { return m_iTeam; }
    VECTOR3D GetTargetPosition() const override;

    virtual void AddNpcInvestigatingThePlayer() { ++m_siNumNpcsInvestigatingPlayer; }
    virtual void RemoveNpcInvestigatingThePlayer() { --m_siNumNpcsInvestigatingPlayer; }
    virtual void AddNpcTargetingThePlayer() { ++m_siNumNpcsTargetingPlayer; }
    virtual void RemoveNpcTargetingThePlayer() { --m_siNumNpcsTargetingPlayer; }
    virtual int GetBehaviorParam(int behaviorId) const;
    virtual bool CanWalkOnCeilings() const { return false; }
    virtual bool CanSeeInvisibleTargets() const { return false; }
    virtual int ConvertBehaviorID(int id) const { return id; }
    virtual int GetCeilingMeleeAttackTemplate() { return -1; }
    virtual int GetHitReactListParam() const { return Def::HitReactBehaviors; }
    virtual int GetDeathListParam() const { return Def::DeathBehaviors; }

    // Damage (NpcDamage.cpp).
    float ProcessDamage(DamageInfo& info) override;
    float TakeDamage(float amount) override;
    bool ShouldSpawnMaterialEffects() const override { return !IsMeleeBlocking(); }
    int HandleTakeDamageMessage(DamageMsg* message);
    virtual int StartHitReaction(DamageMsg* message);
    int StartDeath(ObjectTemplate* hitReaction, DamageMsg* message);
    void DestroyLimb(int node, int cap, int part, float damagePerSecond);
    bool CanBlockAttack(const DamageInfo* info) const;
    void BlockAttack(DamageInfo* info);
    // The chance in percent that a hit of that damage severs a limb at that health percentage.
    static float SeverChance(const ParamClass& cap, float damage, float healthPercent);
    const HitReactionParams& GetHitReactParams() const { return m_HitReactParams; }
    HitReactionParams& GetHitReactParams() { return m_HitReactParams; }
    DamageTracker& GetDamageTracker() { return m_DamageTracker; }
    // Locomotion: behaviours steer through the movement system, animate through the manager.
    MovementSystem& GetMovementSystem() { return m_MovementSystem; }
    AnimationManager& GetAnimationManager() { return m_AnimationManager; }
    GroundConstraintManager& GetGroundConstraintManager() { return m_GroundConstraint; }
    GazeSystem& GetGazeSystem() override { return m_GazeSystem; }
    Speech& GetSpeech() override { return m_Speech; }
    CollisionSystem& GetCollisionSystem() { return m_CollisionSystem; }
    // What the collider's polygons are gathered from, and what its proxy only senses.
    static const unsigned int m_iColliderDetectList[];
    static constexpr int m_iColliderListSize = 10;
    static const unsigned int m_iColliderProximityDetectList[];
    static constexpr int m_iColliderProximityListSize = 5;
    AttachmentManager& GetAttachmentManager() { return m_AttachmentManager; }
    // Says the sound with priority 1, which never interrupts a line still playing.
    bool PlayVocalSound(DataUnitID sound) { return m_Speech.Say(sound, 1, true, true); }
    // Sends the NPC the notice with its sub-code and value; returns the answer word.
    int SendNoticeQuery(int subCode, int value, unsigned int size, unsigned int flags);

    // The game object's flag word's tag of an NPC, set by the constructor: the cheap type check of
    // the steering and perception loops, which look at every NPC for every NPC.
    static constexpr unsigned int kNpcFlag = DamageableQFLObject::kDerivedTag;

    static bool Is(const Object* object);
    static Npc* Get(const Object* object);
    // "+tracefight": each NPC's template, place and health every frame it runs.
    static bool s_bTrace;

    bool SetUp();
    int ProcessMessage(Param_Message* message);
    int GetBehaviorTemplate(int behaviorId) const;
    bool HasRootBehavior(unsigned int definition) const;
    bool HaveCeilingAttacks() { return GetCeilingMeleeAttackTemplate() != -1; }
    NpcBehaviorControl& GetBehaviorManager() { return *m_pBehaviorManager; }
    // The NPC's own decision stream (current while it runs, takes a message, a hit or a load).
    RandomStream& GetDecisionStream() { return m_Random; }

    // Counted run and detect requests: the newest request still held decides the state.
    void PushRunAlways() { Request(m_RunRequests, false, true); }
    void PopRunAlways() { Request(m_RunRequests, false, false); }
    void PushRunNever() { Request(m_RunRequests, true, true); }
    void PopRunNever() { Request(m_RunRequests, true, false); }
    void PushDetectAlways() { Request(m_DetectRequests, false, true); }
    void PopDetectAlways() { Request(m_DetectRequests, false, false); }
    void PushDetectNever() { Request(m_DetectRequests, true, true); }
    void PopDetectNever() { Request(m_DetectRequests, true, false); }
    void PushRunDetectAlways() {
        PushRunAlways();
        PushDetectAlways();
    }
    void PopRunDetectAlways() {
        PopRunAlways();
        PopDetectAlways();
    }
    void PermanentShutDown();

    int EnableOnOff(Param_Message* message);
    int DisableOnOff(Param_Message* message);

    // Switching off and on, scenes and conversations (NpcOnOff.cpp).
    void TurnOn() override;
    int TurnOff(bool keepBehaviors) override;
    void DoPrefetching() override;
    void EnterTamble(bool realActor);
    void CheckForPlayerEnteringOrLeavingTamble();
    void SetRealTambleActor(bool on) { SetFlag(kRealTambleActor, on); }
    void SetMadeInvisibleForTamble(bool on) { SetFlag(kInvisibleForTamble, on); }
    bool WasMadeInvisibleForTamble() const { return (m_dwFlags & kInvisibleForTamble) != 0; }
    // Messages 301 and 0x2041: -1 when the NPC has no conversation behaviour.
    int StartConversation(Param_Message* message);
    int EndConversation();
    // Message 0x2044: whether the NPC is in a conversation, answered in the message's fourth word.
    int AnswerInConversation(Param_Message* message);
    Object* GetConversation(Object* object, int handlerTemplate);
    void SetConversation(Object* object, int handlerTemplate);
    int PlayDialog(int line, int section) override;
    void StopDialog() override;
    bool HasCurrentDialogFinished() override;
    int GetJawChannel() const override { return ParamInt(Def::JawChan, -1); }
    void PrepareForProneAttack(bool on) override;

    // Perception.
    bool IsObjectInvisible(Object* object) const;
    VECTOR3D GetViewPosition() const;
    float GetXZDistanceToTarget2(ObjectLink* link);
    float GetXZDistanceToTarget(ObjectLink* link);
    float GetYDistanceToTarget(ObjectLink* link);
    float GetYDistanceToTarget2(ObjectLink* link);
    bool IsInRange2OfTarget(ObjectLink* link, float rangeXZ2, float* rangeY2);
    // The hero is in its first-person view (the Freelook state).
    bool IsPlayerInFirstPerson() const;
    bool AmInCenterOfScreen();
    static float GetColliderRadius(Object* object);
    // Takes this NPC's share out of the level-wide counts of NPCs after the player.
    void WithdrawFromPlayerCounts();
    static void SaveNpcGlobals(DataResource* r);
    static void LoadNpcGlobals(DataResource* r);

    unsigned int GetNpcFlags() const { return m_dwFlags; }
    bool IsShutdown() const { return (m_dwFlags & kShutDown) != 0; }
    bool IsOn() const override { return (m_dwFlags & kOn) != 0; }
    // What switching the NPC on and off sets.
    void SetIsOn(bool on) { SetFlag(kOn, on); }
    void SetIsMovingAndAnimating(bool on) { SetFlag(kMovingAndAnimating, on); }
    void SetOverrideMovement(bool on) { SetFlag(kOverrideMovement, on); }
    // The flag, and the surface the movement system, ground constraint and animation keep to.
    void SetCeilingWalking(bool on);
    bool IsCeilingWalking() const { return (m_dwFlags & kCeilingWalking) != 0; }
    void SetTransitioningToFloor(bool on) { SetFlag(kTransitioningToFloor, on); }
    // Set while an obstacle-avoidance steering runs; kept apart from the flag word, whose 0x10 the
    // scripted scenes own.
    void SetObstacleAvoidance(bool on) { m_bObstacleAvoidance = on; }
    bool IsObstacleAvoidanceOn() const { return m_bObstacleAvoidance; }
    void SetMeleeBlocking(bool on) { SetFlag(kMeleeBlocking, on); }
    bool IsMeleeBlocking() const { return (m_dwFlags & kMeleeBlocking) != 0; }
    void SetIgnoreNodegraph(bool on) { SetFlag(kIgnoreNodegraph, on); }
    bool IsSetIgnoreNodegraph() const { return (m_dwFlags & kIgnoreNodegraph) != 0; }
    void SetForceTargetEval(bool on) { SetFlag(kForceTargetEval, on); }
    bool ForceTargetEval() const { return (m_dwFlags & kForceTargetEval) != 0; }
    void SetInvestigatingPlayer(bool on) { SetFlag(kInvestigatingPlayer, on); }
    // Counts the NPC in or out of those investigating the player, once, and only while it is
    // counted at all (a switched-off NPC's share is out already).
    void CountAsInvestigatingPlayer(bool on) {
        if (on == IsInvestigatingPlayer()) return;
        if (CountedForPlayer()) {
            if (on)
                AddNpcInvestigatingThePlayer();
            else
                RemoveNpcInvestigatingThePlayer();
        }
        SetFlag(kInvestigatingPlayer, on);
    }
    bool IsInvestigatingPlayer() const { return (m_dwFlags & kInvestigatingPlayer) != 0; }
    void SetTargetingPlayer(bool on) { SetFlag(kTargetingPlayer, on); }
    bool IsTargetingPlayer() const { return (m_dwFlags & kTargetingPlayer) != 0; }
    void SetPlayerIsEnemy(bool on) { SetFlag(kPlayerIsEnemy, on); }
    bool IsPlayerEnemy() const { return (m_dwFlags & kPlayerIsEnemy) != 0; }
    void SetOriginalTeamTemplate(int team) { m_iOriginalTeam = team; }
    int GetOriginalTeamTemplate() const { return m_iOriginalTeam; }
    void SetTeamTemplate(int team) { m_iTeam = team; }
    void RevertToOriginalTeam() { m_iTeam = m_iOriginalTeam; }
    int GetNextLine() const { return m_iNextLine; }
    bool IsTakingSelfDamage() const { return m_rSelfDamage > 0.0f; }

    // "+tracenpcs": each NPC's detect step writes its place, facing and root behaviour.
    static bool s_bTracePosition;
    static int m_siNumNpcsInvestigatingPlayer;
    static int m_siNumNpcsTargetingPlayer;

private:
    void Trace() const;
    void SetFlag(unsigned int bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    // AnimationManager::Host.
    void OrientToLandscape(float fraction, bool finished) override;
    void ClearHitReaction() override {}
    // The frame's move: the movement system's, unless something holds the body still.
    void Locomote();
    // The move resolved against what the collider met and the ground, taken back when the place is
    // not valid; the falling notice when the ground is out of reach. False when the NPC is gone.
    bool CollideAndConstrain();
    void TracePosition() const;
    // Whether the NPC's share is in the counts of NPCs after the player (not while switched off).
    bool CountedForPlayer() const { return (m_dwFlags & kOffTreePushed) == 0; }
    void RejoinPlayerCounts();
    // Pops the tree pushed aside, if any, undoing a switch-off whose root that ends.
    void TakeBackPushedTree();
    // The 36-byte conversation request of a partner: where to stand and where to look.
    struct ConversationRequest : GameMessage {
        float stand[3];
        float look[3];
    };
    static_assert(sizeof(ConversationRequest) == 36, "a partner's conversation request is 36 bytes");
    // Always- and never-requests of one state, counted apart; the newest push still held decides.
    struct Requests {
        int always = 0;
        int never = 0;
        bool neverNewest = false;
    };
    void SendNotice(int subCode);
    int HandleDeathNotice(Param_Message* message);
    int HandleAttachmentMessage(int value, Param_Message* message);
    // A push or pop of one kind, then the state the requests leave.
    void Request(Requests& requests, bool never, bool push);

    static const MessageMap s_msgmap[];

    Requests m_RunRequests;
    Requests m_DetectRequests;
    NpcBehaviorControl* m_pBehaviorManager;
    int m_iConversationTemplate = -1;
    ObjectLink m_olConversation;
    unsigned int m_dwFlags = kMovingAndAnimating;
    float m_rSelfDamage = 0.0f;
    bool m_bObstacleAvoidance = false;
    CollisionSystem m_CollisionSystem;
    MovementSystem m_MovementSystem;
    AnimationManager m_AnimationManager;
    GroundConstraintManager m_GroundConstraint;
    GazeSystem m_GazeSystem;
    RandomizedDUList m_FootStepSounds;
    DamageTracker m_DamageTracker;
    AttachmentManager m_AttachmentManager;
    HitReactionParams m_HitReactParams;
    int m_iTeam = -1;
    int m_iOriginalTeam = -1;
    int m_iNextLine = -1;
    bool m_fLoaded = false;  // read from a saved game: its set-up keeps the saved on flag
    RandomStream m_Random;   // seeded from the instance id at Initialize, saved last
    Speech m_Speech;
};
