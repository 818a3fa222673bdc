// The hero's magic: mana held between 0 and the template's maximum, and the Casting state, whose
// animation's Fire event spawns the selected spell's effect generator at a node of the skeleton,
// aimed by the spell's aiming mode, and pays the spell's mana cost once.
#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr unsigned int kNpcType = 7;
constexpr unsigned int kGroundType = 8;

// The object generator's creation record for a spell: the generator fires at once towards its
// target link.
struct SpellGeneratorParams : ObjInitParams {
    int typeWord = 1;
    int zero = 0;
    float scale = 1.0f;
    VECTOR3D first;
    VECTOR3D second;
    ObjectLink target;
    int spare[3] = {0, 0, 0};
};

ParamClass* SpellParams(int spell) {
    ObjectTemplate* row = spell >= 0 ? g_Templatedb(spell) : nullptr;
    return row ? &row->GetParams() : nullptr;
}

VECTOR3D AimPointOf(Object* target) {
    if (target->GetObjectType() == kNpcType)
        if (const DamageableQFLObject* d = DamageableQFLObject::Get(target)) return d->GetTargetPosition();
    return target->GetPosition();
}

}  // namespace

// A negative value would be held and compared by the casting while the meter shows 0: mana never
// goes below 0.
void Player::SetMana(float mana) {
    const float old = m_rMana;
    const float maximum = GetMaxMana();
    m_rMana = mana < maximum ? mana : maximum;
    if (m_rMana < 0.0f) m_rMana = 0.0f;
    if (m_rMana != old) TellManaChanged();
    SetMeterValue(m_pManaBar, m_rMana);
}

void Player::PlayNoManaSound() {
    const int sound = ParamInt(PlayerDef::NoManaSound, 0);
    if (sound != 0 && sound != -1 && g_pSounddb)
        g_pSounddb->Play(static_cast<DataUnitID>(sound), m_pEngineObject, 0, 0.0f);
}

int Player::CastingStateStart() {
    ParamClass* spell = SpellParams(m_iSpellTemplate);
    if (!spell) return -13;
    if (m_rMana < spell->Float(SpellDef::ManaCost, 1.0f)) {
        PlayNoManaSound();
        return 0;
    }
    const int anim = spell->Int(SpellDef::CastingAnim, 0);
    if (anim == 0 || anim == -1) return -13;
    if (spell->Int(SpellDef::Aiming, kSpellNoAim) == kSpellAutoTarget &&
        !(IsInState(ePS_Aim) && m_olTarget.GetObject())) {
        Object* nearest = FindNearestTarget(ParamFloat(PlayerDef::ProjAutoTargetDist, 25.0f));
        if (nearest)
            m_olTarget.SetObject(nearest);
        else
            m_olTarget.ReleaseObject();
    }
    m_dwFlags &= ~kSpellFired;
    ChangeToAnim(static_cast<DataUnitID>(anim), 0, -1.0f, -1.0f, 1.0f, false);
    return 0;
}

int Player::CastingStateUpdate() {
    ShowManaMeter();
    ParamClass* spell = SpellParams(m_iSpellTemplate);
    if (!spell) {
        RemoveState(ePS_Casting, false);
        return -13;
    }
    Object* target = m_olTarget.GetObject();
    if (spell->Int(SpellDef::Aiming, kSpellNoAim) == kSpellAutoTarget && !IsInState(ePS_Freelook) && target &&
        !(m_dwFlags & kSpellFired))
        FaceTarget(target,
                   ParamFloat(PlayerDef::AimStateRotationSpeed, kPlayerDefault.aimStateRotationSpeed));
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || actor->IsAnimDone(0)) RemoveState(ePS_Casting, false);
    return 0;
}

int Player::CastingStateEnd() {
    ChangeToAnim(GetReadyAnim(), 0, 0.0f, -1.0f, 1.0f, false);
    return 0;
}

int Player::ReceiveFireMsg(Param_Message* message) {
    if (IsInState(ePS_RangesAttack)) return FireRangedWeapon();
    if (IsInState(ePS_Casting)) FireSpell(message);
    return 0;
}

// A clip with two Fire events casts once: the first fire pays, the second finds the flag set.
int Player::FireSpell(Param_Message* message) {
    const AnimEventMessage* event = FromAnimEvent(message);
    if (!event) return 0;
    ParamClass* spell = SpellParams(m_iSpellTemplate);
    if (!spell) return -13;
    if (m_dwFlags & kSpellFired) return 0;
    const int generator = spell->Int(SpellDef::EffectGen, -1);
    if (generator != -1) {
        Frame frame = m_pEngineObject->GetFrame();
        Actor* actor = m_pEngineObject->GetActor();
        SimpleFrame node;
        if (actor && actor->GetWorldFrameFromNode(event->node, node)) frame.position = node.position;
        if (spell->Int(SpellDef::OrientToGround, 0)) OrientSpellToGround(frame);
        Object* target = m_olTarget.GetObject();
        const int aiming = spell->Int(SpellDef::Aiming, kSpellNoAim);
        bool face = false;
        VECTOR3D point;
        if (IsInState(ePS_Freelook) && aiming != kSpellNoAim) {
            face = true;
            point = GetReticuleAim();
        } else if (aiming == kSpellCanTarget || aiming == kSpellRequiresTarget) {
            if (IsInState(ePS_Aim) && target) {
                face = true;
                point = AimPointOf(target);
            } else if (aiming == kSpellRequiresTarget) {
                PlayNoManaSound();
                return 0;
            }
        } else if (aiming == kSpellAutoTarget && target) {
            face = true;
            point = AimPointOf(target);
        }
        if (face) frame.FacePosition(point, 2, 1, true, false, false);
        SpellGeneratorParams record;
        record.SetParamType(1);
        record.SetParent(m_pEngineObject);
        record.SetSpawner(m_pEngineObject);
        record.target.SetObject(target);
        g_pObjectManager->SpawnObject(m_pEngineObject, &frame, &record, generator);
        record.ReleaseParent();
        record.ReleaseSpawner();
        record.target.ReleaseObject();
    }
    ChangeMana(-spell->Float(SpellDef::ManaCost, 1.0f));
    m_dwFlags |= kSpellFired;
    return 0;
}

// The effect stands on the ground under the node and leans with it.
void Player::OrientSpellToGround(Frame& frame) {
    const float height = m_pEngineObject->GetWorldSpaceBoundingBox().edge[1].y;
    const VECTOR3D start(frame.position.x, m_pEngineObject->GetPosition().y + height * 0.5f,
                         frame.position.z);
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.TestAll(false);
    filter.SetTestByType(kGroundType, true);
    SimpleFrame impact;
    Object* hit = nullptr;
    if (LineOfSight::ShootRay(m_pEngineObject->GetLayerIndex(), start, VECTOR3D(0.0f, -height * 0.5f, 0.0f),
                              impact, hit, true, nullptr, nullptr, nullptr, 0) &&
        impact.position.y > frame.position.y)
        frame.position.y = impact.position.y;
    filter.RevertToDefaults();
    const VECTOR3D normal =
        m_pModelWalk && m_pModelWalk->GetObject() ? m_pModelWalk->GetNormal() : m_vLandNormal;
    const VECTOR3D x = frame.GetAxis(0);
    const float m = x.Mag();
    frame.SetAxis(1, normal);
    frame.SetAxis(2, (m > 0.0f ? x * (1.0f / m) : x).Cross(normal));
}
