// Player: the game-side object of the hero, made by the object factory for the "Player" template
// (0x1000e). Everything the hero does is a set of active states in a bit mask; a table of 23 states
// gives each a Start, Update and End handler and a primary flag, and a 23 x 23 transition table
// decides whether a state asked for is refused, runs beside each active state, or ends it. Once a
// frame Run turns the controller into state requests and runs the active states' updates; Detect
// keeps the hero on the ground after the animation pass. One player exists per level; other code
// reaches it with Player::Get(ObjectManager::GetPlayerObject()).
#pragma once

#include <cstdint>

#include "Engine/Collide/Collision.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/RotMat.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Character/GazeSystem.h"
#include "Game/Character/InvisibilityEffect.h"
#include "Game/Conversation/ConversationMember.h"
#include "Game/Conversation/Speech.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Items/ItemPicker.h"
#include "Game/Player/CameraSubject.h"
#include "Game/Player/Inventory.h"
#include "Game/Player/LedgeAnalyzer.h"
#include "Shared/Dynarray.h"
#include "Game/GeneratedFiles/Definitions.h"

class Collider;
class GUI;
class GUIInventory;
class HUD3dIcon;
class HUDVarMeter;
class RingMeter;
class HUDTexture;
class RingIcon;
class MeleeWeapon;
class ModelWalking;
class ObjectTemplate;
class SimpleFrame;

// The record an animation event sends: 1 in the second word, the event's node and animation.
struct AnimEventMessage : GameMessage {
    int32_t node;
    uint32_t animation;
};

// The message as an animation event's record, or null when it is none.
const AnimEventMessage* FromAnimEvent(const Param_Message* m);

enum EPlayerStates : int {
    ePS_Death = 0,
    ePS_Move = 1,
    ePS_Idle = 2,
    ePS_Freelook = 3,
    ePS_Fall = 4,
    ePS_Strafe = 5,
    ePS_Jump = 6,
    ePS_Controlled = 7,
    ePS_Climb = 8,
    ePS_Switch = 9,
    ePS_GrabLedge = 10,
    ePS_Attack = 11,
    ePS_Stow = 12,
    ePS_PushPull = 13,
    ePS_Aim = 14,
    ePS_RangesAttack = 15,
    ePS_HitReacting = 16,
    ePS_Block = 17,
    ePS_Talking = 18,
    ePS_Casting = 19,
    ePS_Teleporting = 20,
    ePS_Landing = 21,
    ePS_Pitch = 22,
};

class Player : public DamageableQFLObject,
               public CameraSubject,
               public ItemPicker,
               public ConversationMember {
public:
    static constexpr int kNumStates = 23;
    static constexpr unsigned int kPlayerClass = PlayerDef::kClassId;
    static constexpr unsigned int kWeaponPropertiesClass = PlayerWeaponPropertiesDef::kClassId;
    static constexpr unsigned int kMeleeWeaponClass = MeleeWeaponDef::kClassId;
    static constexpr unsigned int kRangedWeaponClass = RangedWeaponDef::kClassId;
    static constexpr unsigned int kMsgTrackHeight = 0x2002;
    static constexpr unsigned int kMsgLockActor = 0x1001;
    static constexpr unsigned int kMsgReleaseActor = 0x1002;
    static constexpr unsigned int kMsgManaChanged = 0x200D;
    static constexpr unsigned int kMsgSoundNotify = 0x1011;
    static constexpr unsigned int kMsgStartConversation = 0x2041;
    static constexpr unsigned int kMsgEndConversation = 0x2042;
    static constexpr unsigned int kMsgConversationReady = 0x2043;
    static constexpr unsigned int kMsgQueryConversation = 0x2044;
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr int kColliderListSize = 14;
    static constexpr int kProximityListSize = 7;
    static const unsigned int m_iPlayerColliderDetectList[kColliderListSize];
    static const unsigned int m_iPlayerProximityDetectList[kProximityListSize];

    // Bits of m_dwFlags.
    enum : uint32_t {
        kConstrained = 0x1,
        kPostInitPending = 0x2,
        kNotDetecting = 0x4,
        kLadderDismount = 0x8,
        kDeferredAnimDone = 0x20,
        kCanCombo = 0x40,
        kContinueCombo = 0x80,
        kBlocking = 0x200,
        kBlockedThisFrame = 0x400,
        kHitReactPaused = 0x800,
        kSteepFall = 0x1000,
        kInConversation = 0x2000,
        kConversationReady = 0x4000,
        kProneAttack = 0x8000,
        kTeleportPending = 0x10000,
        kAimRequest = 0x20000,
        kNoInitialInventory = 0x40000,
        kSpellFired = 0x80000,
    };

    enum EPlayerSpecialAttacks : int { eSA_None = 0, eSA_TapForward = 1, eSA_TapTapForward = 2 };

    using StateHandler = int (Player::*)();
    struct StateRecord {
        int id;
        const char* name;
        int primary;
        StateHandler start;
        StateHandler update;
        StateHandler end;
    };
    static const StateRecord m_sfpStates[kNumStates];
    static const int StateTransitionTable[kNumStates][kNumStates];
    static const MessageMap s_msgmap[];
    static constexpr float s_rPlayerWalkableSlope = 0.76604f;
    static constexpr float s_rPlayerSlideableSlope = 0.4f;
    static int s_idShowDamageCheat;
    static int s_idStateCheat;
    static int s_idShowColliderCheat;
    static int s_idShowTeamCheat;
    // "+traceplayer" on the console command line: each frame's position, floor and states go to
    // the debug output, so that scripted headless runs can be checked from outside.
    static bool s_bTracePosition;

    explicit Player(Object* object);
    ~Player() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    void TracePosition() const;
    int Detect() override;
    int ReceiveCollision(Param_Collide* collision) override;
    // The hero's record in a saved game; Load also rebuilds what the record does not hold.
    int Save(DataResource* resource) override;
    int Load(DataResource* resource) override;
    bool ShouldSpawnMaterialEffects() const override { return (m_dwFlags & kBlockedThisFrame) == 0; }
    int GetTeamTemplate() const override { return m_iTeamTemplate; }
    bool IsInScene() const override { return IsInState(ePS_Controlled); }
    bool IsInFirstPerson() const override { return IsInFirstPersonMode(); }

    // ---- Health, damage and death (PlayerHealth.cpp) ----
    void SetHealth(float health) override;
    float ProcessDamage(DamageInfo& info) override;
    float TakeDamage(float amount) override;
    int HandleInvulnerabilityOn(Param_Message* message) override;
    int HandleInvulnerabilityOff(Param_Message* message) override;
    float HealDamage(float amount);
    void RegainHealth();

    // ---- HUD meters (PlayerHUD.cpp) ----
    void ShowHealthMeter();
    // Only for a hero with mana.
    void ShowManaMeter();
    void ShowMeters();
    // Owned by the GUI manager once made; null without their templates or a GUI manager.
    HUDVarMeter* GetHealthBar() const { return m_pHealthBar; }
    HUDVarMeter* GetManaBar() const { return m_pManaBar; }
    RingMeter* GetRingMeter() const { return m_pRingMeter; }
    HUDTexture* GetReticle() const { return m_pGlobalHUD; }
    RingIcon* GetRingIcon() const { return m_pRingIcon; }
    HUD3dIcon* GetSpellIcon() const { return m_pSpellIcon; }
    GUIInventory* GetGUIInventory() const { return m_pGUIInventory; }
    int IsHealthCritical() const;
    float GetCriticalHealthValue() const;
    void SetCurPurity(float purity);
    void SetMaxPurity(float purity);
    float GetRealMaxPurity() const;
    Object* GetHitReactionShake();
    int HandleRingDeath();
    int HitReactingStateStartValidate();

    // ---- Melee attack (PlayerAttack.cpp) ----
    int ComboAttackUpdate(int index, ObjectTemplate* properties);
    int GetTransitionAnimIndex(DataUnitID anim) const;
    void DisarmWeapon(const Object* weapon);
    int ReceiveArmMsg(Param_Message* message);
    int ReceiveDisarmMsg(Param_Message* message);
    int ReceiveAllowComboMsg(Param_Message* message);
    int ReceiveDisallowComboMsg(Param_Message* message);
    bool IsProneAttacking() const { return (m_dwFlags & kProneAttack) != 0; }
    Object* GetProneVictim() { return m_olProneVictim.GetObject(); }
    float GetLungeTime() const { return m_rLungeTime; }
    float GetLungeSpeed() const { return m_rLungeSpeed; }
    const VECTOR3D& GetLungeDir() const { return m_vLungeDir; }

    // ---- Targeting (PlayerTargeting.cpp) ----
    // The hostile NPC nearest the hero within `distance` level units, centre to centre; null when
    // none. Ties keep the earlier NPC of the level's list.
    Object* FindNearestTarget(float distance) const;
    // Turns towards the target at `degreesPerSecond` and makes it the combat target.
    void FaceTarget(Object* target, float degreesPerSecond);
    void FaceNearestTarget(float distance, float degreesPerSecond);

    // ---- Block and hit reaction (PlayerBlock.cpp, PlayerHitReaction.cpp) ----
    // The knock-back speed of a blocked hit `elapsed` seconds into a slide of `distance` over
    // `duration` seconds; 0 when the duration is not above 0.
    static float BlockKnockSpeed(float distance, float duration, float elapsed);
    int ReceivePauseMsg(Param_Message* message);
    const ObjectTemplate* GetPlayingHitReaction() const { return m_pPlayingHitReaction; }
    DataUnitID GetBlockAnim() const { return m_idBlockAnim; }
    const ObjectTemplate* GetCurrentAttack() const { return m_pCurrentAttack; }
    Object* GetHitReactSource() { return m_olHitReactSource.GetObject(); }
    const ObjectTemplate* GetPendingHitReaction() const { return m_pPendingHitReaction; }
    const VECTOR3D& GetDeathDirection() const { return m_vDeathDirection; }
    float GetDeathTimer() const { return m_rDeathTimer; }
    float GetBlockKnockDistance() const { return m_rBlockKnockDistance; }
    float GetBlockKnockTime() const { return m_rBlockKnockTime; }
    float GetBlockKnockElapsed() const { return m_rBlockKnockElapsed; }
    void SetBlocking(bool on) { SetFlag(kBlocking, on); }

    static bool Is(const Object* object);
    static Player* Get(const Object* object);

    // ---- The state machine ----
    int AddState(EPlayerStates s);
    int RemoveState(EPlayerStates s, bool fNoIdle);
    void RemoveAllStates();
    void ValidateStateSytem();
    void UpdateStateSystem();
    bool IsInState(EPlayerStates s) const { return (m_dwStates & (1u << s)) != 0; }
    uint32_t GetStates() const { return m_dwStates; }
    uint32_t GetPrevStates() const { return m_dwPrevStates; }
    // Sets the mask without any handler (the developer's state display and tests).
    void ForceStates(uint32_t states) { m_dwStates = states; }
    void UpdateMisc();
    void OncePerSecond();
    // The names of the active states, " - " between them, as the debug display draws them.
    void StateText(char* out, unsigned int size) const;
    void DrawStateCheat();
    void DrawTeamCheat();
    int PostInitialize();

    // ---- Controller input ----
    void ProcessInputForStateSystem();
    // The select screen of a template, made by the front end, which sits above the hero.
    static GUI* (*s_pfnMakeSelectScreen)(int templateId);
    void CheckForSpecialAttacks();
    int JumpStateStartValidate();
    int BlockStateStartValidate();
    int AimStateStartValidate();

    // ---- Movement and animation ----
    // The animation's root motion moves the hero over the ground, not up: the hero's root carries
    // its hip height, which would lift it into a fall.
    void FollowRootMotionOverTheGround();
    bool RotateToDir(VECTOR3D dir);
    bool RotateToDir(VECTOR3D dir, float degreesPerSecond);
    void GetMoveAnimationWeight(float speed, float& sneak, float& walk, float& run) const;
    void ChangeToAnim(DataUnitID anim, int channel, float transitionTime, float startTime, float speed,
                      bool flag);
    void ChangeToAnimBlended(DataUnitID anim, float weight, DataUnitID blendAnim, float blendWeight,
                             int channel, float transitionTime, float startTime, float speed, bool flag);
    DataUnitID GetReadyAnim() const;
    DataUnitID GetRunAnim() const;
    void UpdateLandVariables();
    int GetTrackHeight(Param_Message* message);
    VECTOR3D GetFacing() const;
    // The camera object's reference axis for stick directions (its first column).
    static VECTOR3D GetCameraReferenceAxis();

    // ---- Ground and object detection, collision response ----
    struct InterfaceObjectEntry {
        Object* object;
        unsigned int kind;
    };
    void PreDetect();
    void DetectObjects();
    void DetectLand();
    void HoldInsideTheWorld();
    void DoConstraint();
    // Standing, the hero's legs reach for the ground under its feet (PlayerFeet.cpp).
    void PlantFeet();
    bool IsStandingToPlant() const;
    // The ground's height under a point, by a probe straight down from above it; false when none
    // lies within a leg's reach.
    bool GroundUnderFoot(const VECTOR3D& foot, float* height) const;
    float GetRootDrop() const { return m_rRootDrop; }
    // Where the feet of the legs the character names are now (world space); how many.
    int GetFeet(VECTOR3D* out, int most) const;
    Object* SpawnCollider();
    void SetupCollideFilter(bool fColliderSweep);
    void MoveWithModelWalkingObject();
    bool TestColliderForCollision(CollideList* list, bool fPlaceCollider, bool fColliderSweep);
    void ResolveCollisions();
    void WalkOnPoly();
    float GetColliderRadius() const;
    bool IsHeldByAWall();
    void AddInterfaceObjectEntry(Object* object, unsigned int kind);
    int GetNumInterfaceObjects() const { return m_daInterfaceObjects.Count(); }
    const InterfaceObjectEntry& GetInterfaceObject(int i) const { return m_daInterfaceObjects[i]; }
    Object* GetLedgeObject() { return m_olLedgeObject.GetObject(); }
    LedgeAnalyzer* GetLedgeAnalyzer() { return &m_LedgeAnalyzer; }
    const VECTOR3D& GetCollisionCorrection() const { return m_vCollisionCorrection; }
    const VECTOR3D& GetLandNormal() const { return m_vLandNormal; }
    // The missing-collider report is given once a program; tests start it afresh.
    static void ResetColliderError();

    // ---- Usable objects: ladders, switches, pushables, ledges (PlayerSwitches.cpp,
    // PlayerClimb.cpp, PlayerPushPull.cpp, PlayerLedgeGrab.cpp) ----
    static constexpr unsigned int kMsgPushableAttach = 0x2031;
    static constexpr unsigned int kMsgPushableDetach = 0x2032;
    static constexpr unsigned int kMsgPushableBlocked = 0x2033;
    // Tries the contacts of the last detect pass, newest first; starts at most one interaction.
    void ProcessInterfaceObjects();
    Object* GetInterfaceObject() { return m_olInterfaceObject.GetObject(); }
    // The object an interaction state uses, as the interface-object search sets it (tests).
    void SetInterfaceObject(Object* object) { m_olInterfaceObject.SetObject(object); }
    int UseSwitchStateStartValidate();
    int PushPullStateStartValidate();
    float GetDesiredDistanceFromPushable() const { return m_rPushDistance; }
    int HandleMessagePushableBlocked(Param_Message* message);
    // 1 when the climbing animations are loaded (all of them, or the step and this ladder's mount).
    int ClimbStatePrefetchAnims(bool fAll);
    int ClimbStateStartValidate();
    DataUnitID ClimbStateGetMountAnim();
    // 1 when it started a dismount.
    int CheckLadderDismount();
    float GetLadderTop() const { return m_rLadderTop; }
    float GetLadderBottom() const { return m_rLadderBottom; }
    float GetGrabLedgeTimer() const { return m_rGrabLedgeTimer; }
    int GetShimmyDirection() const { return m_iShimmyDirection; }
    int TalkingStateStartValidate();

    // ---- Idle, first person, controlled, teleport ----
    bool IsRandomIdlingAllowed() const;
    int HandleMessageLockActor(Param_Message* message);
    int HandleMessageReleaseActor(Param_Message* message);
    void Teleport(const SimpleFrame& frame);
    VECTOR3D GetReticuleAim() const;
    float GetIdleTimer() const { return m_rIdleTimer; }
    float GetAutoStowTimer() const { return m_rAutoStowTimer; }

    // ---- Services ----
    static bool IsInTamble();
    static int GetCurrentEdge();
    static bool ShowDamageCheatActivated();
    int ReceiveFootStepMsg(Param_Message* message);
    // A scene played a sound on the hero: its subtitle shows (PlayerHUD.cpp).
    int HandleMessageSoundNotify(Param_Message* message);
    int ReceiveSpawnEffectsMsg(Param_Message* message);
    int ReceiveBurnMsg(Param_Message* message);
    void SetInConversation(bool on);
    int SpawnEffectGenerator(int tmpl, const VECTOR3D& position, VECTOR3D* direction);
    void PreSwitchFromOtherPlayer();
    void HandleSwitchFromOtherPlayer(bool fNewInventory);
    void ClampToTemplateMaxima();

    // ---- Jump, fall and landing ----
    void DoJumpJoystickMotion();
    void HandleLanding();
    float TakeDamageFromFalling();
    const VECTOR3D& GetJumpVelocity() const { return m_vJumpVelocity; }
    void SetJumpVelocity(const VECTOR3D& v) { m_vJumpVelocity = v; }
    void SetHitReactPaused(bool on) { SetFlag(kHitReactPaused, on); }

    // ---- State handlers (table order) ----
    int DeathStateStart();
    int DeathStateUpdate();
    int DeathStateEnd();
    int MoveStateStart() { return 0; }
    int MoveStateUpdate();
    int MoveStateEnd() { return 0; }
    int IdleStateStart();
    int IdleStateUpdate();
    int IdleStateEnd();
    int FreelookStateStart();
    int FreelookStateUpdate();
    int FreelookStateEnd();
    int FallStateStart();
    int FallStateUpdate();
    int FallStateEnd();
    int StrafeStateStart() { return 0; }
    int StrafeStateUpdate();
    int StrafeStateEnd() { return 0; }
    int JumpStateStart();
    int JumpStateUpdate();
    int JumpStateEnd();
    int ControlledStateStart();
    int ControlledStateUpdate();
    int ControlledStateEnd();
    int ClimbStateStart();
    int ClimbStateUpdate();
    int ClimbStateEnd();
    int UseSwitchStateStart();
    int UseSwitchStateUpdate();
    int UseSwitchStateEnd();
    int GrabLedgeStateStart();
    int GrabLedgeStateUpdate();
    int GrabLedgeStateEnd();
    int AttackStateStart();
    int AttackStateUpdate();
    int AttackStateEnd();
    int StowStateStart();
    int StowStateUpdate();
    int StowStateEnd();
    int PushPullStateStart();
    int PushPullStateUpdate();
    int PushPullStateEnd();
    int AimStateStart();
    int AimStateUpdate();
    int AimStateEnd();
    int RangeAttackStateStart();
    int RangeAttackStateUpdate();
    int RangeAttackStateEnd();
    int HitReactingStateStart();
    int HitReactingStateUpdate();
    int HitReactingStateEnd();
    int BlockStateStart();
    int BlockStateUpdate();
    int BlockStateEnd();
    int TalkingStateStart();
    int TalkingStateUpdate();
    int TalkingStateEnd();
    // The conversation's side of the hero (PlayerTalking.cpp): the calls of a conversation
    // handler, and its voice.
    int ReceiveStartConversationMsg(Param_Message* message);
    int ReceiveEndConversationMsg(Param_Message* message);
    int ReceiveQueryConversationMsg(Param_Message* message);
    bool PlayVocalSound(DataUnitID sound);
    int PlayDialog(int line, int section) override;
    void StopDialog() override;
    bool HasCurrentDialogFinished() override;
    int GetJawChannel() const override;
    GazeSystem& GetGazeSystem() override { return m_GazeSystem; }
    Speech& GetSpeech() override { return m_Speech; }
    int CastingStateStart();
    int CastingStateUpdate();
    int CastingStateEnd();
    int TeleportingStateStart();
    int TeleportingStateUpdate();
    int TeleportingStateEnd();
    int LandingStateStart();
    int LandingStateUpdate();
    int LandingStateEnd();
    int PitchStateStart();
    int PitchStateUpdate();
    int PitchStateEnd();

    // ---- Accessors ----
    bool Constrained() const { return (m_dwFlags & kConstrained) != 0; }
    void SetConstraint(bool on) { SetFlag(kConstrained, on); }
    bool IsNotDetecting() const { return (m_dwFlags & kNotDetecting) != 0; }
    void SetNotDetect(bool on) { SetFlag(kNotDetecting, on); }
    bool IsDeferredAnimDone() const { return (m_dwFlags & kDeferredAnimDone) != 0; }
    void SetDeferredAnimDone(bool on) { SetFlag(kDeferredAnimDone, on); }
    bool CanCombo() const { return (m_dwFlags & kCanCombo) != 0; }
    void SetCanCombo(bool on) { SetFlag(kCanCombo, on); }
    bool ContinueCombo() const { return (m_dwFlags & kContinueCombo) != 0; }
    void SetContinueCombo(bool on) { SetFlag(kContinueCombo, on); }
    void DontAddInitialInventoryItems() { m_dwFlags |= kNoInitialInventory; }
    bool IsInConversation() const { return (m_dwFlags & kInConversation) != 0; }
    bool IsConversationReady() const { return (m_dwFlags & kConversationReady) != 0; }
    bool IsInFirstPersonMode() const { return IsInState(ePS_Freelook); }
    bool IsJumpingOrLanding() const { return IsInState(ePS_Fall); }
    uint32_t GetFlags() const { return m_dwFlags; }
    float GetMana() const { return m_rMana; }
    float GetCurPurity() const { return m_rCurPurity; }
    float GetMaxPurity() const { return m_rMaxPurity; }
    Collider* GetCollider() const { return m_pCollider; }
    ModelWalking* GetModelWalk() const { return m_pModelWalk; }
    Inventory* GetInventory() { return &m_Inventory; }
    Object* GetTargetObject();
    void SetTargetObject(Object* target) { m_olTarget.SetObject(target); }
    // Whether the object is an NPC hostile to the hero within `range` level units (negative: any).
    bool IsNpcHostile(const Object* target, float range) const;

    // ---- Aim (PlayerAim.cpp) ----
    enum EAimMode : int { kAimDodging = 0, kAimRolling = 1, kAimMoving = 2, kAimReady = 3 };
    // 1 while the Aim state goes on, 0 once it has removed itself.
    int AimStateFindTarget();
    // The point the hero aims at; keeps the target link.
    VECTOR3D GetAimedStateTargetPos();
    // The direction sector (0 forward, clockwise to 7 forward-left) of stick direction s around
    // the direction t to the aim point, both horizontal and of unit length.
    static int AimSector(const VECTOR3D& s, const VECTOR3D& t);
    int GetAimMode() const { return m_iAimMode; }
    int GetAimSector() const { return m_iAimSector; }
    const VECTOR3D& GetDodgeDir() const { return m_vDodgeDir; }
    float GetAimTimer() const { return m_rAimTimer; }
    float GetTargetButtonTimer() const { return m_rTargetButtonTimer; }
    // The dodge timer the slide keeps across calls, for tests that start a program afresh.
    static void ResetAimStatics();

    // ---- Targeting (PlayerTargeting.cpp) ----
    struct AvailTargets {
        float score;
        Object* object;
    };
    // The next lock-on target into the target link; false when the level runs no NPC at all.
    bool SelectNextTarget();
    // At least 0 for a candidate, -1 for an NPC that cannot be one.
    float CalculateTargetScore(Object* npc);
    // -1 when a scores higher than b, else 1: sorting puts the best first.
    static int CompareTargets(const AvailTargets& a, const AvailTargets& b);
    bool HasObjectBeenTargeted(Object* object);
    VECTOR3D GetTargetPosition() const override;
    bool IsRangedWeaponInHand() const;
    const DynamicArray<AvailTargets, 16>& GetTargetCandidates() const { return m_daTargets; }
    int GetNumTargeted() const { return m_daTargeted.Count(); }
    // The hostile characters within `range` level units of the hero (the combat music counts them).
    int FindNumEnemiesWithin(float range) const;

    // What the game camera reads of the hero and tells it.
    float GetCameraAlpha() const override { return m_rAlpha; }
    void SetCameraAlpha(float alpha) override { m_rAlpha = alpha; }
    void LowerPickerAlpha(float alpha) override {
        if (m_rAlpha > alpha) m_rAlpha = alpha;
    }
    Object* GetCameraCombatTarget() override { return GetTargetObject(); }
    bool IsCameraTargetHostile(Object* target, float range) override { return IsNpcHostile(target, range); }
    Object* GetEquippedWeapon();
    ObjectTemplate* GetWeaponProperties() const;
    static ObjectTemplate* GetWeaponProperties(int templateIndex);
    static ObjectTemplate* GetWeaponProperties(const Object* weapon);

    // ---- Items, weapons and the ring (PlayerItems.cpp) ----
    int AddToInventory(const Object* item) override;
    int AddToInventory(int templateIndex, int quantity);
    // Drops one of the carried template at the hero's feet: the weapon in the hand leaves it.
    // 1 when something fell.
    int DropItem(int templateIndex);
    int AddTemplateToInventory(int templateIndex, int quantity) override {
        return AddToInventory(templateIndex, quantity);
    }
    int GetItemQuantity(int templateIndex) const override {
        return m_Inventory.GetItemQuantity(templateIndex);
    }
    bool IsPickerNotDetecting() const override { return IsNotDetecting(); }
    float GetPickerMana() const override { return m_rMana; }
    float GetPickerMaxMana() const override { return GetMaxMana(); }
    void ChangePickerMana(float amount) override { ChangeMana(amount); }
    float GetMaxMana() const;
    // Adds to the mana, held between 0 and the maximum: the shortfall below 0, the excess over
    // the maximum, or the amount itself. At 0 the meter and the linked objects hear nothing.
    float ChangeMana(float amount);
    // Held between 0 and the maximum.
    void SetMana(float mana);

    // ---- Spells and the Casting state (PlayerMagic.cpp) ----
    enum ESpellAiming : int {
        kSpellNoAim = 0,
        kSpellCanTarget = 1,
        kSpellRequiresTarget = 2,
        kSpellAutoTarget = 3
    };
    // The animation's Fire event (message 102): shoots the bow in the Ranges Attack state, casts
    // in the Casting state.
    int ReceiveFireMsg(Param_Message* message);
    // Starts the equipped bow's shot, at the locked target while aiming, else at the aim point;
    // each shot spends one of the bow's arrows, and with none left the bow only clicks.
    int FireRangedWeapon();
    // Spawns the selected spell's effect and pays its cost, once a cast; -13 without a spell.
    int FireSpell(Param_Message* message);
    void PlayNoManaSound();
    void SpawnInitialInventory();
    void AttachUnarmedWeapons();
    int UseItem(int templateIndex);
    int CanItemBeEquipped(int templateIndex) const;
    Object* Equip(int templateIndex);
    Object* EquipWeapon(int templateIndex);
    int StowWeapon();
    Object* EquipRing(int templateIndex);
    bool StowRing();
    void AttachScabbard();
    Object* GetScabbard() { return m_olScabbard.GetObject(); }
    Object* GetRing() { return m_olVelkrin.GetObject(); }
    bool IsVelkrinEquipped() const override {
        return const_cast<ObjectLink&>(m_olVelkrin).GetObject() != nullptr;
    }
    // ---- The ring's invisibility and purity (PlayerRing.cpp) ----
    void StartInvisibility(float duration, float fadeIn, float fadeOut, float minAlpha);
    void StopInvisibility();
    bool IsInvisible() const override { return m_InvisibilityEffect.IsActive(); }
    void LowerFrameAlpha(float alpha) override { LowerPickerAlpha(alpha); }
    const InvisibilityEffect& GetInvisibilityEffect() const { return m_InvisibilityEffect; }
    // The purity drain of a worn ring and its recovery off the hand, once a frame.
    void UpdateRing();
    // The ring worn in the frame's overlay pass draws its full-screen effect.
    static void DrawRingEffects();
    int GetNumUnarmedWeapons() const { return m_daUnarmedWeapons.Count(); }
    void SetWeaponToEquip(int definition) { m_eWeaponToEquip = definition; }
    int GetWeaponToEquip() const { return m_eWeaponToEquip; }
    int ReceiveStowMsg(Param_Message* message);
    int ReceiveEquipMsg(Param_Message* message);
    int ReceiveAttachMsg(Param_Message* message);
    int ReceiveDropItemMsg(Param_Message* message);
    // Hangs `object` on `node` of the hero's actor (the old one there destroyed first when asked);
    // the flags are the actor's hide-until-placed and keep-scale. 1 when attached, else 0.
    int AttachObject(int node, Object* object, bool destroyOld, bool hideUntilPlaced, bool keepScale);
    // Spawns the template's fixed attachments (Attachments, each on its AttachmentChannels entry).
    void AttachAttachments();
    bool CanPickUpItems() const { return true; }
    int GetOriginalTeamTemplate() const { return m_iOriginalTeamTemplate; }
    void SetTeamTemplate(int t) { m_iTeamTemplate = t; }
    void SetOriginalTeamTemplate(int t) { m_iOriginalTeamTemplate = t; }
    void RevertToOriginalTeam() { m_iTeamTemplate = m_iOriginalTeamTemplate; }
    int GetSpellTemplate() const { return m_iSpellTemplate; }
    void SetSpellTemplate(int t) { m_iSpellTemplate = t; }
    EPlayerSpecialAttacks GetSpecialAttack() const { return m_eSpecialAttack; }
    void SetSpecialAttack(EPlayerSpecialAttacks a) { m_eSpecialAttack = a; }
    void ClearHorizontalJumpingVelocity() {
        m_vJumpVelocity.x = 0.0f;
        m_vJumpVelocity.z = 0.0f;
    }
    void StartTeleport(const Frame& frame);
    void EndTeleport() { RemoveState(ePS_Teleporting, false); }
    float GetTrackHeightValue() const { return m_rTrackHeight; }
    float GetLandHeight() const { return m_rLandHeight; }
    const InputDeviceUser* GetInputUser() const { return &m_InputUser; }
    float GetPitchAngle() const { return m_PitchInterp.angle; }

    // The statics of CheckForSpecialAttacks, for tests that start a program afresh.
    static void ResetSpecialAttackStatics();

private:
    void MakeMeters();
    void TellManaChanged();
    void RemoveMeters();
    // The meter's value becomes v (not below 0) and it flashes.
    static void SetMeterValue(HUDVarMeter* meter, float v);
    struct Interpolator {
        float angle;
        float rate;
    };

    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    bool HasPrimaryState() const;
    int Added(int result) const;
    void UpdatePitchForChannel(Interpolator* interp, RotMat* mat, int channelParam, int limitParam,
                               int axisParam, int negateParam);
    void PrefetchTemplates(bool release);
    void PrefetchAttacks();
    void PrefetchMagic();
    void SetWeaponsNotCollideable(bool on);
    // The ledge re-check of the Jump and Fall updates.
    void CheckLedge();
    void FindDeathDirection();
    void TellAttackStarting(Object* target, const ObjectTemplate* attack);
    // The template of the inventory's first melee weapon, -1 when none.
    int FirstMeleeWeaponTemplate() const;
    // The weapon properties the guard plays: the drawn weapon's, or the first sword's while none
    // could be drawn.
    ObjectTemplate* BlockProperties();
    void TurnTowardsHitReactSource();
    void FaceForAim(int facing, const VECTOR3D& s, const VECTOR3D& t);
    void OrientSpellToGround(Frame& frame);
    void PlayAttack(const ObjectTemplate* attack);
    // The prone attack against `target` when it lies on the ground within the attack's reach.
    const ObjectTemplate* ChooseProneAttack(ObjectTemplate* props, Object* target);
    void UpdateLunge();
    MeleeWeapon* WeaponOnChannel(Param_Message* message, int* result);

    InputDeviceUser m_InputUser;
    float m_rAlpha = 1.0f;
    ObjectLink m_olSelf;
    float m_rIdleTimer = 0.0f;
    float m_rAimTimer = -1.0f;
    float m_rTargetButtonTimer = -1.0f;
    float m_rGrabLedgeTimer = 0.0f;
    float m_rDeathTimer = 0.0f;
    float m_rDeathFadeTimer = -1.0f;
    float m_rOncePerSecondTimer = -1.0f;
    uint32_t m_dwFlags = 0;
    uint32_t m_dwStates = 0;
    uint32_t m_dwPrevStates = 0;
    ObjectLink m_olDeathObject;
    VECTOR3D m_vDeathDirection;
    DataUnitID m_idBlockAnim = 0;
    float m_rBlockKnockDistance = 0.0f;
    float m_rBlockKnockTime = 0.0f;
    float m_rBlockKnockElapsed = -1.0f;
    int m_iAimMode = 0;
    int m_iAimSector = 0;
    float m_rMana = 0.0f;
    HUDVarMeter* m_pHealthBar = nullptr;
    HUDVarMeter* m_pManaBar = nullptr;
    RingMeter* m_pRingMeter = nullptr;
    HUDTexture* m_pGlobalHUD = nullptr;  // the first-person reticle
    RingIcon* m_pRingIcon = nullptr;
    HUD3dIcon* m_pSpellIcon = nullptr;
    GUIInventory* m_pGUIInventory = nullptr;
    float m_rPushDistance = 0.0f;
    // Running against a wall: where the last move update found the hero, and for how many
    // updates in a row it made no headway.
    VECTOR3D m_vLastMovePosition;
    int m_iFramesWithoutHeadway = 0;
    ObjectLink m_olHitReactSource;
    float m_rTrackHeight = 0.0f;
    Interpolator m_PitchInterp{0.0f, 0.2f};
    RotMat m_matPitch;
    int m_iShimmyDirection = 0;
    ObjectLink m_olInterfaceObject;
    ObjectLink m_olHitReactShake;
    int m_eWeaponToEquip = -1;
    float m_rFirePressure = 1.0f;
    ObjectLink m_olWeapon;
    ObjectLink m_olScabbard;
    const ObjectTemplate* m_pCurrentAttack = nullptr;
    EPlayerSpecialAttacks m_eSpecialAttack = eSA_None;
    ObjectLink m_olTarget;
    float m_rLungeTime = 0.0f;
    VECTOR3D m_vLungeDir;
    float m_rLungeSpeed = 0.0f;
    ObjectLink m_olProneVictim;
    DynamicArray<AvailTargets, 16> m_daTargets;
    DynamicArray<ObjectLink, 16> m_daTargeted;
    VECTOR3D m_vDodgeDir;
    Inventory m_Inventory;
    float m_rAutoStowTimer = 0.0f;
    ObjectLink m_olVelkrin;
    DynamicArray<ObjectLink, 1> m_daUnarmedWeapons;
    float m_rCurPurity = 0.0f;
    float m_rMaxPurity = 0.0f;
    const ObjectTemplate* m_pPendingHitReaction = nullptr;
    const ObjectTemplate* m_pPlayingHitReaction = nullptr;
    float m_rLandHeight = 0.0f;
    VECTOR3D m_vLandNormal;
    int m_iCurrentEdge = -1;
    VECTOR3D m_vCollisionCorrection;
    Collider* m_pCollider = nullptr;
    ModelWalking* m_pModelWalk = nullptr;
    VECTOR3D m_vJumpVelocity;
    float m_rLadderTop = -1.0f;
    float m_rLadderBottom = -1.0f;
    Frame m_frTeleport;
    int m_iSpellTemplate = -1;
    int m_iTeamTemplate = -1;
    int m_iOriginalTeamTemplate = -1;
    DynamicArrayND<InterfaceObjectEntry, 2> m_daInterfaceObjects;
    ObjectLink m_olLedgeObject;
    LedgeAnalyzer m_LedgeAnalyzer;
    InvisibilityEffect m_InvisibilityEffect;
    GazeSystem m_GazeSystem;
    Speech m_Speech;
    RandomizedDUList m_FootstepSounds;
    // How far the hips are lowered now so that the lower foot reaches its ground (world units).
    float m_rRootDrop = 0.0f;
};
