// DamageableQFLObject: the game-side base of everything with health that can be hurt (the player,
// characters, items, breakables). Health and its maximum are scaled by the game's difficulty; an
// invulnerable object takes hits but is left at 1.0 health. A ring of melee attack positions around
// the object lets several attackers spread out: an attacker claims a slot on its way and occupies it
// when it arrives, and a slot not renewed within 0.3 s becomes free again.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

struct DamageInfo;

// The parameters every damageable definition begins with (blocks "Health", "Melee Attack
// Positions", "Incoming Messages"), at the same indices in each; those of the NPC definition stand
// for all (a test checks every definition that holds them).
enum EDamageableParam : int {
    eDP_InitialHealth = NPCDef::InitialHealth,
    eDP_MaxHealth = NPCDef::MaxHealth,
    eDP_Difficulty = NPCDef::Difficulty,
    eDP_Invulnerable = NPCDef::Invulnerable,
    eDP_InvulnerabilityOnMsg = NPCDef::InvulnerablilityOnMsg,
    eDP_InvulnerabilityOffMsg = NPCDef::InvulnerablilityOffMsg,
    eDP_DangerRating = NPCDef::DangerRating,
    eDP_NumMeleeAttackPositions = NPCDef::NumMeleeAttackPositions,
    eDP_MeleeAttackPositionsRadius = NPCDef::MeleeAttackPositionsRadius,
    eDP_MsgBlowUp = NPCDef::MsgBlowUp,
};

struct MeleeAttackPosition {
    enum EState : unsigned int { kFree = 0, kClaimed = 1, kOccupied = 2 };

    VECTOR3D direction;  // unit length, horizontal
    unsigned int state = kFree;
    ObjectLink attacker;
    float claimDistance = 0.0f;  // squared distance at the claim; 0 once occupied
    float time = 0.0f;           // game timer at the claim or occupation

    void SetPositionRotation(float angle);
};

class DamageableQFLObject : public QFLObject {
public:
    // The top bit of the game object's flag word: the object takes DamageInfo records. Other
    // classes keep their own bits low in the word.
    static constexpr unsigned int kDamageableFlag = 0x80000000u;
    // The next bit: the tag of a class made on this one (an NPC's), cleared when its destruction
    // reaches this part, as its dynamic type then is this class.
    static constexpr unsigned int kDerivedTag = 0x40000000u;
    static constexpr unsigned int kMsgHealthChanged = 0x2006;
    static constexpr float kBlowUpDamage = 1000000.0f;

    explicit DamageableQFLObject(Object* object);
    ~DamageableQFLObject() override;

    int Load(DataResource* resource) override;
    int Save(DataResource* resource) override;

    virtual float GetHealth() const { return m_fHealth; }
    virtual void SetHealth(float health);
    virtual float ProcessDamage(DamageInfo& info);
    virtual void SetInvulnerable(bool on) { m_bInvulnerable = on ? 1 : 0; }
    virtual bool ShouldSpawnMaterialEffects() const { return true; }
    virtual void SetTarget(Object* object);
    virtual int GetTeamTemplate() const { return -1; }
    // Whether enemies see through the object (the hero wearing the ring).
    virtual bool IsInvisible() const { return false; }
    // Whether the object wears the ring item (only the hero does).
    virtual bool IsVelkrinEquipped() const { return false; }
    // An effect's transparency for this frame: the object's alpha modulation, or the hero's own
    // transparency lowered to it.
    virtual void LowerFrameAlpha(float alpha);
    // Whether a scripted scene holds the object as its actor (the hero's Controlled state).
    virtual bool IsInScene() const { return false; }
    // Whether the object looks out in first person (the hero's Freelook state).
    virtual bool IsInFirstPerson() const { return false; }
    virtual VECTOR3D GetTargetPosition() const;
    virtual float TakeDamage(float amount);
    virtual int HandleInvulnerabilityOn(Param_Message* message);
    virtual int HandleInvulnerabilityOff(Param_Message* message);
    virtual int HandleBlowupMessage(Param_Message* message);

    float GetHealthMax() const { return m_fHealthMax; }
    void SetHealthMax(float maximum) { m_fHealthMax = maximum; }
    float HealDamage(float amount);
    void InitializeHealth(float health, float maximum, bool invulnerable);
    float GetHealthMultiplier() const;
    bool IsDead() const { return !m_bInvulnerable && GetHealth() <= 0.0f; }
    bool IsInvulnerable() const { return m_bInvulnerable != 0; }

    int AddAttacker() { return ++m_iAttackers; }
    int RemoveAttacker() { return --m_iAttackers; }
    int GetNumberOfAttackers() const { return m_iAttackers; }
    Object* GetTarget() { return m_Target.GetObject(); }

    void InitializeMeleeAttackPositions();
    float GetMeleeAttackPositionRadius() const;
    VECTOR3D GetMeleeAttackOffset(int index, float distance) const;
    VECTOR3D GetMeleeAttackPosition(int index, float distance) const;
    // The offset of the slot the attacker should head for, which it now claims; the zero vector
    // and index -1 when none. The three out-parameters go together and carry the previous result.
    VECTOR3D FindMeleeAttackOffset(Object* attacker, float distance, int* index, float* claimDistance,
                                   VECTOR3D* position);
    bool MarkMyMeleeAttackPositionAsOccupied(Object* attacker);
    void CleanUpMeleeAttackPositions();
    int NumMeleeAttackPositions() const { return m_iPositions; }
    const MeleeAttackPosition& GetMeleeAttackPositionRecord(int i) const { return m_pPositions[i]; }

    // True when the object differs from what its template makes and needs a save record.
    bool ShouldSave() const;

    static bool Is(const Object* object);
    static DamageableQFLObject* Get(const Object* object);

    static const MessageMap s_msgmap[];
    // The developer switch that draws melee slot claims; -1 until a character registers it.
    static int s_idMeleeCombatRepositionNPCCheat;

private:
    int AppendPosition();

    ObjectLink m_Target;
    float m_fHealth = 0.0f;
    float m_fHealthMax = 0.0f;
    int m_bInvulnerable = 0;
    int m_iAttackers = 0;
    MeleeAttackPosition* m_pPositions = nullptr;
    int m_iPositionCapacity = 0;
    int m_iPositions = 0;
};
