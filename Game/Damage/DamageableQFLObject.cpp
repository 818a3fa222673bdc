#include "Game/Damage/DamageableQFLObject.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/DamageInfo.h"
#include "Shared/DataResource.h"

namespace {

// What a damageable object has where its template lacks a parameter.
constexpr struct {
    float initialHealth = 100.0f;
    float maxHealth = 100.0f;
    int invulnerable = 0;
    int numMeleeAttackPositions = 4;
    float meleeAttackPositionsRadius = 0.4f;
} kDefault;

}  // namespace

int DamageableQFLObject::s_idMeleeCombatRepositionNPCCheat = -1;

const MessageMap DamageableQFLObject::s_msgmap[] = {
    MessageMap::Parameter(eDP_InvulnerabilityOnMsg, &DamageableQFLObject::HandleInvulnerabilityOn),
    MessageMap::Parameter(eDP_InvulnerabilityOffMsg, &DamageableQFLObject::HandleInvulnerabilityOff),
    MessageMap::Parameter(eDP_MsgBlowUp, &DamageableQFLObject::HandleBlowupMessage),
    MessageMap::End(),
};

void MeleeAttackPosition::SetPositionRotation(float angle) {
    direction = VECTOR3D::vUnitAxisX.Rotation(angle, VECTOR3D::vUnitAxisY);
    direction.Normalize();
}

DamageableQFLObject::DamageableQFLObject(Object* object) : QFLObject(object) {
    m_Flags |= kDamageableFlag;
    if (object) object->RegisterMessageMap(s_msgmap);
    const float health = ParamFloat(eDP_InitialHealth, kDefault.initialHealth);
    const float maximum = ParamFloat(eDP_MaxHealth, kDefault.maxHealth);
    const bool invulnerable = ParamInt(eDP_Invulnerable, kDefault.invulnerable) == 1;
    InitializeHealth(health, maximum, invulnerable);
    InitializeMeleeAttackPositions();
}

DamageableQFLObject::~DamageableQFLObject() {
    m_Flags &= ~kDerivedTag;
    delete[] m_pPositions;  // each slot's link gives its reference back
    m_pPositions = nullptr;
    m_iPositions = m_iPositionCapacity = 0;
    m_Target.ReleaseObject();
}

void DamageableQFLObject::InitializeHealth(float health, float maximum, bool invulnerable) {
    if (maximum < health && m_pEngineObject) m_pEngineObject->Error("Health is greater than Max health");
    const float m = GetHealthMultiplier();
    m_fHealth = health * m;
    m_fHealthMax = maximum * m;
    SetInvulnerable(invulnerable);
}

float DamageableQFLObject::GetHealthMultiplier() const {
    ObjectTemplate* modifier = ParamTemplate(eDP_Difficulty);
    if (!modifier) return 1.0f;
    return modifier->GetParams().Float(DifficultyModifierDef::HealthMult0 + g_GameState.GetDifficultyLevel(),
                                       1.0f);
}

void DamageableQFLObject::SetHealth(float health) {
    const float old = m_fHealth;
    m_fHealth = health > m_fHealthMax ? m_fHealthMax : health;
    if (m_fHealth != old && m_pEngineObject) {
        GameMessage changed(kMsgHealthChanged, nullptr);
        g_pMessage->SendEx(m_pEngineObject, &changed, sizeof changed, 1);
    }
}

float DamageableQFLObject::HealDamage(float amount) {
    SetHealth(GetHealth() + amount);
    return GetHealth();
}

float DamageableQFLObject::TakeDamage(float amount) {
    SetHealth(m_fHealth - amount);
    if (m_bInvulnerable && GetHealth() <= 0.0f) SetHealth(1.0f);
    return amount;
}

float DamageableQFLObject::ProcessDamage(DamageInfo& info) { return TakeDamage(info.m_fDamage); }

int DamageableQFLObject::HandleInvulnerabilityOn(Param_Message*) {
    SetInvulnerable(true);
    return 0;
}

int DamageableQFLObject::HandleInvulnerabilityOff(Param_Message*) {
    SetInvulnerable(false);
    return 0;
}

int DamageableQFLObject::HandleBlowupMessage(Param_Message*) {
    SetInvulnerable(false);
    DamageInfo info;
    info.m_fDamage = kBlowUpDamage;
    ProcessDamage(info);
    return 0;
}

void DamageableQFLObject::SetTarget(Object* object) {
    m_Target.ReleaseObject();
    if (object) m_Target.SetObject(object);
}

void DamageableQFLObject::LowerFrameAlpha(float alpha) {
    if (m_pEngineObject) m_pEngineObject->SetAlphaModulate(alpha);
}

VECTOR3D DamageableQFLObject::GetTargetPosition() const {
    return m_pEngineObject ? m_pEngineObject->GetWorldSpaceBSphere().center : VECTOR3D::vZero;
}

// ---- Melee attack positions -------------------------------------------------------------------------

int DamageableQFLObject::AppendPosition() {
    if (m_iPositions == m_iPositionCapacity) {
        const int capacity = m_iPositionCapacity == 0 ? 6 : m_iPositionCapacity * 2;
        auto* grown = new MeleeAttackPosition[capacity];
        for (int i = 0; i < m_iPositions; ++i) grown[i] = m_pPositions[i];
        delete[] m_pPositions;
        m_pPositions = grown;
        m_iPositionCapacity = capacity;
    }
    m_pPositions[m_iPositions] = MeleeAttackPosition{};
    return m_iPositions++;
}

void DamageableQFLObject::InitializeMeleeAttackPositions() {
    const int n = ParamInt(eDP_NumMeleeAttackPositions, kDefault.numMeleeAttackPositions);
    if (n < 1) return;
    for (int i = 0; i < n; ++i) {
        const int slot = AppendPosition();
        m_pPositions[slot].SetPositionRotation(6.283185f / static_cast<float>(n) * static_cast<float>(i));
    }
}

float DamageableQFLObject::GetMeleeAttackPositionRadius() const {
    return ParamFloat(eDP_MeleeAttackPositionsRadius, kDefault.meleeAttackPositionsRadius) * 2048.0f;
}

VECTOR3D DamageableQFLObject::GetMeleeAttackOffset(int index, float distance) const {
    if (index < 0 || index >= m_iPositions) return VECTOR3D::vZero;
    return m_pPositions[index].direction * (GetMeleeAttackPositionRadius() + distance);
}

VECTOR3D DamageableQFLObject::GetMeleeAttackPosition(int index, float distance) const {
    return m_pEngineObject->GetPosition() + GetMeleeAttackOffset(index, distance);
}

void DamageableQFLObject::CleanUpMeleeAttackPositions() {
    const double now = g_GameState.GetGameTimer();
    for (int i = 0; i < m_iPositions; ++i) {
        MeleeAttackPosition& p = m_pPositions[i];
        if (p.state != MeleeAttackPosition::kFree && now - static_cast<double>(p.time) > 0.3) {
            p.state = MeleeAttackPosition::kFree;
            p.attacker.ReleaseObject();
        }
    }
}

VECTOR3D DamageableQFLObject::FindMeleeAttackOffset(Object* attacker, float distance, int* index,
                                                    float* claimDistance, VECTOR3D* position) {
    if (!attacker) {
        if (index) *index = -1;
        return VECTOR3D::vZero;
    }
    CleanUpMeleeAttackPositions();
    const VECTOR3D a = attacker->GetPosition();
    const VECTOR3D self = m_pEngineObject->GetPosition();
    int best = -1;
    float bestScore = 0.0f;
    int current = -1;
    for (int i = 0; i < m_iPositions; ++i) {
        MeleeAttackPosition& slot = m_pPositions[i];
        Object* holder = slot.attacker.GetObject();
        if (holder == attacker) current = i;
        const VECTOR3D p = self + GetMeleeAttackOffset(i, distance);
        float score;
        if (i == current && index && *index == i && claimDistance && position) {
            // The way from the attacker to its previous target point, clipped to the previous claim.
            VECTOR3D d = *position - a;
            const float len = d.Mag();
            if (len > 0.0f) d *= std::fmin(std::sqrt(*claimDistance), len) / len;
            score = (p - (*position - d)).Mag2();
        } else {
            score = (a - p).Mag2();
            if (slot.state == MeleeAttackPosition::kOccupied && i != current) continue;
        }
        if (best != -1 && !(score < bestScore)) continue;
        if (slot.state != MeleeAttackPosition::kFree && holder && i != current &&
            !(score < slot.claimDistance))
            continue;
        best = i;
        bestScore = score;
    }
    if (best == -1) {
        if (index) *index = -1;
        return VECTOR3D::vZero;
    }
    if (current != -1 && current != best) {
        m_pPositions[current].state = MeleeAttackPosition::kFree;
        m_pPositions[current].attacker.ReleaseObject();
    }
    MeleeAttackPosition& chosen = m_pPositions[best];
    chosen.state = MeleeAttackPosition::kClaimed;
    chosen.attacker.SetObject(attacker);
    chosen.claimDistance = bestScore;
    chosen.time = g_GameState.GetGameTimer();
    const VECTOR3D offset = GetMeleeAttackOffset(best, distance);
    if (index) {
        *index = best;
        if (claimDistance) *claimDistance = bestScore;
        if (position) *position = self + offset;
    }
    return offset;
}

bool DamageableQFLObject::MarkMyMeleeAttackPositionAsOccupied(Object* attacker) {
    for (int i = 0; i < m_iPositions; ++i) {
        MeleeAttackPosition& slot = m_pPositions[i];
        if (!attacker || slot.attacker.GetObject() != attacker) continue;
        slot.state = MeleeAttackPosition::kOccupied;
        slot.attacker.SetObject(attacker);
        slot.claimDistance = 0.0f;
        slot.time = g_GameState.GetGameTimer();
        if (s_idMeleeCombatRepositionNPCCheat >= 0 &&
            g_pDebug->GetDynamicCheatCode(s_idMeleeCombatRepositionNPCCheat)) {
            PackedColor yellow;
            yellow.Set(255, 255, 0, 255);
            g_pDebug->AddDebugLine(attacker->GetWorldSpaceBSphere().center,
                                   m_pEngineObject->GetPosition() + GetMeleeAttackOffset(i, 409.6f), 0.0f,
                                   yellow, yellow);
        }
        return true;
    }
    return false;
}

// ---- Saving ------------------------------------------------------------------------------------------

bool DamageableQFLObject::ShouldSave() const {
    const float m = GetHealthMultiplier();
    return m_fHealth != ParamFloat(eDP_InitialHealth, kDefault.initialHealth) * m ||
           m_fHealthMax != ParamFloat(eDP_MaxHealth, kDefault.maxHealth) * m ||
           (m_bInvulnerable != 0) != (ParamInt(eDP_Invulnerable, kDefault.invulnerable) == 1);
}

int DamageableQFLObject::Save(DataResource* resource) {
    resource->Write(m_fHealth);
    resource->Write(m_fHealthMax);
    resource->Write(static_cast<int>(m_bInvulnerable != 0));
    resource->Write(m_iAttackers);
    m_Target.Save(resource);
    return 0;
}

int DamageableQFLObject::Load(DataResource* resource) {
    int invulnerable = 0;
    resource->Read(&m_fHealth);
    resource->Read(&m_fHealthMax);
    resource->Read(&invulnerable);
    m_bInvulnerable = invulnerable != 0 ? 1 : 0;
    resource->Read(&m_iAttackers);
    m_Target.Load(resource);
    return 0;
}

// ---- Statics -----------------------------------------------------------------------------------------

bool DamageableQFLObject::Is(const Object* object) {
    if (!object) return false;
    const QFLObject* game = object->GetQFLObjectUnchecked();
    return game && (game->GetFlags() & kDamageableFlag) != 0;
}

DamageableQFLObject* DamageableQFLObject::Get(const Object* object) {
    if (!Is(object)) return nullptr;
    // GetQFLObject's check that the game object is this object's, without its virtual calls (a
    // tagged game object is never the null one); a mismatch still goes through it to be reported.
    QFLObject* game = object->GetQFLObjectUnchecked();
    return static_cast<DamageableQFLObject*>(game->GetEngineObject() == object ? game
                                                                               : object->GetQFLObject());
}
