#include "Game/Items/AttachmentManager.h"

#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Nav/LineOfSight.h"

// The blades' sweep is not built for characters: arming strikes the owner's target once when it
// stands within the attack's reach in front of the owner.
void AttachmentManager::Arm(Object* owner, int, int attack) {
    DamageableQFLObject* self = DamageableQFLObject::Get(owner);
    Object* target = self ? self->GetTarget() : nullptr;
    DamageableQFLObject* victim = DamageableQFLObject::Get(target);
    ObjectTemplate* row = attack >= 0 ? g_pTemplatedb->GetTemplate(attack) : nullptr;
    if (!victim || victim->IsDead() || !row) return;
    const ParamClass p = row->GetParams();
    VECTOR3D d = target->GetPosition() - owner->GetPosition();
    const float height = std::fabs(d.y);
    d.y = 0.0f;
    const float reach = p.Float(AttackDef::NPCAttackRangeMax, 0.8f) * 2048.0f +
                        victim->GetMeleeAttackPositionRadius() + kReachSlack;
    const Frame& f = owner->GetFrame();
    const VECTOR3D facing = f.GetAxis(2) * -f.invLength.z;
    if (d.Mag2() > reach * reach || height > kReachHeight || facing.Dot(d.Normalized()) < kReachCosine)
        return;
    DamageInfo info;
    info.m_fDamage = kBlowDamage * p.Float(AttackDef::DamageMultiplier, 1.0f);
    info.m_fHitReactStrength = p.Float(AttackDef::HitReactionMult, 1.0f);
    info.m_bCanBeBlocked = p.Int(AttackDef::IsBlockable, 1);
    info.m_fBlockPushDist = p.Float(AttackDef::BlockReactDistance, 1.0f) * 2048.0f;
    info.m_fBlockPushTime = p.Float(AttackDef::BlockReactTime, 0.5f);
    info.m_Attacker.SetObject(owner);
    info.m_vHitPoint = target->GetWorldSpaceBSphere().center;
    info.m_vImpactDir = d;
    info.m_eSource = eDamageMelee;
    victim->ProcessDamage(info);
}

void AttachmentManager::Disarm(Object*, int) {}

void AttachmentManager::DisarmAll(Object*) {}

// No projectile is drawn into the hand until the weapons make their ammunition.
void AttachmentManager::DrawAmmo(Object*, int, int) {}

void AttachmentManager::KillDrawnAmmo(Object*, int, int) {}

bool AttachmentManager::Fire(Object* owner, int channel, Object* target, const VECTOR3D& point, float,
                             int attack) {
    if (!owner) return false;
    if (!target)
        if (DamageableQFLObject* self = DamageableQFLObject::Get(owner)) target = self->GetTarget();
    DamageableQFLObject* victim = DamageableQFLObject::Get(target);
    if (!victim || victim->IsDead()) return false;
    const BoundingSphere sphere = target->GetWorldSpaceBSphere();
    // The aimed point must lie on the target (a sphere of at least a quarter level unit).
    const float reach = sphere.radius > 512.0f ? sphere.radius : 512.0f;
    if ((point - sphere.center).Mag2() > reach * reach) return false;
    VECTOR3D from = owner->GetWorldSpaceBSphere().center;
    SimpleFrame node;
    if (Actor* actor = owner->GetActor();
        actor && channel >= 0 && actor->GetWorldFrameFromNode(channel, node))
        from = node.position;
    const bool ownerMark = owner->IsNotCollideable(), targetMark = target->IsNotCollideable();
    owner->SetNotCollideable(true);
    target->SetNotCollideable(true);
    const VECTOR3D delta = point - from;
    const bool clear = LineOfSight::IsPointVisible(owner->GetLayerIndex(), from, point, delta.Normalized(),
                                                   -1.1f, LineOfSight::kRevertFilter, 0.0f);
    owner->SetNotCollideable(ownerMark);
    target->SetNotCollideable(targetMark);
    if (!clear) return false;
    ObjectTemplate* row = attack >= 0 ? g_pTemplatedb->GetTemplate(attack) : nullptr;
    DamageInfo info;
    info.m_fDamage = kShotDamage * (row ? row->GetParams().Float(AttackDef::DamageMultiplier, 1.0f) : 1.0f);
    info.m_fHitReactStrength = row ? row->GetParams().Float(AttackDef::HitReactionMult, 1.0f) : 1.0f;
    info.m_Attacker.SetObject(owner);
    info.m_vHitPoint = point;
    info.m_vImpactDir = delta;
    info.m_eSource = eDamageProjectile;
    victim->ProcessDamage(info);
    return true;
}
