#include "Game/Npc/Brackwold.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int armChannel = -1;
    float armHealth = 30.0f;
    int switchCount = 3;
    float damagePerSec = 0.0f;
} kDefault;

using CapDef = PartCapDef;
// The MeleeAttack behaviour's id in the behaviour table.
constexpr int kMeleeAttackBehaviorId = 5;

int s_idShowDamage = -1;

bool ShowDamage() {
    if (!g_pDebug) return false;
    if (s_idShowDamage == -1) s_idShowDamage = g_pDebug->RegisterCheatCode("Show Damage");
    return s_idShowDamage != -1 && g_pDebug->GetDynamicCheatCode(s_idShowDamage);
}

}  // namespace

void Brackwold::ReadArms() {
    m_rLeftArmHealth = ParamFloat(Def::LeftArmHealth, kDefault.armHealth);
    m_rRightArmHealth = ParamFloat(Def::RightArmHealth, kDefault.armHealth);
    m_iBodyHitsLeft = ParamInt(Def::SwitchCount, kDefault.switchCount);
}

int Brackwold::Initialize(const ObjInitParams* params) {
    const int result = Npc::Initialize(params);
    if (result != 0) return result;
    ReadArms();
    return 0;
}

float Brackwold::ProcessDamage(DamageInfo& d) {
    if (IsShutdown() || IsDead() || d.m_fDamage <= 0.0f) return 0.0f;
    if (CanBlockAttack(&d)) BlockAttack(&d);
    float damage = d.m_fDamage;
    Actor* actor = GetActor();
    const int node = d.m_iHitSphere;
    const bool onPart = actor && node >= 0 && node < actor->GetNumBoundingSpheres() &&
                        actor->IsNodeChoppable(node) &&
                        actor->IsPartVisible(actor->GetChannelFromBoundingNode(node));
    if (!onPart) {
        --m_iBodyHitsLeft;
        if (g_pMessage)
            g_pMessage->SendParameterMessage(
                m_pEngineObject, m_iBodyHitsLeft < 1 ? Def::AlternateBodyMsg : Def::BodyMsg, nullptr);
        damage = 0.0f;
    } else {
        const int part = actor->GetChannelFromBoundingNode(node);
        int count = 0;
        const int* caps = ParamList(NPCDef::SeverCaps, &count);
        for (int i = 0; caps && i < count; ++i) {
            ObjectTemplate* cap = g_pTemplatedb->GetTemplate(caps[i]);
            if (!cap || cap->GetParams().Int(CapDef::CapChannel, -1) != part) continue;
            float* arm = nullptr;
            if (part == ParamInt(Def::LeftArmChannel, kDefault.armChannel))
                arm = &m_rLeftArmHealth;
            else if (part == ParamInt(Def::RightArmChannel, kDefault.armChannel))
                arm = &m_rRightArmHealth;
            if (arm && *arm >= 0.0f) {
                *arm -= damage;
                if (*arm < 0.0f)
                    DestroyLimb(node, caps[i], part,
                                cap->GetParams().Float(CapDef::DamagePerSec, kDefault.damagePerSec));
            }
            break;
        }
    }
    if (m_rLeftArmHealth < 0.0f && m_rRightArmHealth < 0.0f) damage = GetHealth() + 1.0f;
    const float taken = TakeDamage(damage);
    if (ShowDamage() && g_pDebug)
        g_pDebug->GetOutput()->Print("Brackwold Hit! Dam: %1.1f New Health: %1.1f, HR Strngth: %1.1f",
                                     static_cast<double>(taken), static_cast<double>(GetHealth()),
                                     static_cast<double>(d.m_fHitReactStrength));
    if (IsDead() || (taken > 0.0f && d.GetAttacker() != m_pEngineObject)) SendDamageMsg(m_pEngineObject, d);
    return taken;
}

int Brackwold::GetBehaviorParam(int behaviorId) const {
    if (behaviorId == kMeleeAttackBehaviorId) {
        if (m_rLeftArmHealth < 0.0f) return Def::RightMeleeAttack;
        if (m_rRightArmHealth < 0.0f) return Def::LeftMeleeAttack;
    }
    return Npc::GetBehaviorParam(behaviorId);
}

int Brackwold::Save(DataResource* r) {
    const int result = Npc::Save(r);
    r->Write(m_rLeftArmHealth);
    r->Write(m_rRightArmHealth);
    r->Write(m_iBodyHitsLeft);
    return result;
}

int Brackwold::Load(DataResource* r) {
    const int result = Npc::Load(r);
    if (result != 0) return result;
    r->Read(&m_rLeftArmHealth);
    r->Read(&m_rRightArmHealth);
    r->Read(&m_iBodyHitsLeft);
    return 0;
}
