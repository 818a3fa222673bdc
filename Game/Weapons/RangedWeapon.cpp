#include "Game/Weapons/RangedWeapon.h"
#include "Game/Core/RandomDraw.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Core/GeneratorParams.h"
#include "Game/Items/ItemPicker.h"
#include "Game/Weapons/Missile.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kDegrees = 0.017453292f;

unsigned int ClassOf(int templateIndex) {
    const ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    return row ? row->GetClassId() : 0u;
}

}  // namespace

const MessageMap RangedWeapon::s_msgmap[] = {
    MessageMap::Fixed(kMsgFire, &RangedWeapon::Fire),
    MessageMap::Fixed(kMsgAmmoEject, &RangedWeapon::Reload),
    MessageMap::End(),
};

RangedWeapon::RangedWeapon(Object* object) : Item(object) {
    if (m_pEngineObject) m_pEngineObject->RegisterMessageMap(s_msgmap);
}

RangedWeapon::~RangedWeapon() {
    m_olHeldDummy.ReleaseObject();
    m_olFireTarget.ReleaseObject();
}

bool RangedWeapon::Is(const Object* object) {
    return object && object->GetTemplateIndex() != 0xFFFF &&
           ClassOf(object->GetTemplateIndex()) == Def::kClassId;
}

RangedWeapon* RangedWeapon::Get(const Object* object) {
    return Is(object) ? dynamic_cast<RangedWeapon*>(object->GetQFLObject()) : nullptr;
}

int RangedWeapon::GetProjectileTemplate() const {
    const int generator = ParamInt(Def::MissileGenerator, -1);
    ObjectTemplate* row = generator >= 0 ? g_Templatedb(generator) : nullptr;
    if (!row || row->GetClassId() != ObjectGeneratorDef::kClassId) return -1;
    int count = 0;
    const int* list = row->GetParams().List(ObjectGeneratorDef::Obj, &count);
    return list && count > 0 ? list[0] : -1;
}

int RangedWeapon::GetAmmoTemplate() const {
    const int ammo = ParamInt(Def::AmmoTemplate, -1);
    return ammo < 1 ? -1 : ammo;
}

int RangedWeapon::PlayEmptyAmmoSound(int) {
    const int sound = ParamInt(Def::NoAmmoSound, 0);
    if (sound == 0 || !g_pSounddb) return -6;
    g_pSounddb->Play(DataUnitID(static_cast<unsigned int>(sound)), m_pEngineObject->GetPosition(), 0, 0.0f);
    return 0;
}

int RangedWeapon::AddToInventory(Object* character) {
    const ObjectTemplate* row = character ? g_Templatedb(character->GetTemplateIndex()) : nullptr;
    // A weapon without ammunition of its own adds none (no entry for template -1).
    if (row && row->GetClassId() == PlayerDef::kClassId && GetAmmoTemplate() != -1)
        if (ItemPicker* player = ItemPicker::Get(character))
            player->AddTemplateToInventory(GetAmmoTemplate(), ParamInt(Def::InitialAmmo, 0));
    return Item::AddToInventory(character);
}

void RangedWeapon::PlayOwn(int animParam, int channel) {
    const int anim = ParamInt(animParam, 0);
    Actor* actor = m_pEngineObject->GetActor();
    if (anim == 0 || !actor) return;
    ActorSetChannel request;
    request.animation = DataUnitID(static_cast<unsigned int>(anim));
    actor->SetChannel(channel, &request);
}

int RangedWeapon::ProcessEquipped(Object* character) {
    SetState(eItemPickedUp);
    m_pEngineObject->SetNeverCollideable(true);
    SetOwner(character);
    PlayOwn(Def::EquippedAnim, 0);
    return 0;
}

int RangedWeapon::ProcessStowed(Object*) {
    // The dummy in the hand goes with the weapon.
    DestroyHeldDummy(false);
    return LeaveWorld();
}

int RangedWeapon::SetToIdle() {
    PlayOwn(Def::IdleAnim, 0);
    return 0;
}

void RangedWeapon::DestroyHeldDummy(bool moveWeaponOntoIt) {
    Object* owner = GetOwner();
    Object* dummy = m_olHeldDummy.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!dummy || !actor || actor->GetAttachedObjectByNode(m_iDummyChannel) != dummy) return;
    if (moveWeaponOntoIt) {
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty() = static_cast<const SimpleFrame&>(dummy->GetFrame());
        g_pLand->PostMove(m_pEngineObject);
    }
    dummy->Destroy();
}

void RangedWeapon::SpawnProjectileAndAttachToCharacter(Object* character, int channel) {
    int tmpl = ParamInt(Def::DummyProjectile, -1);
    if (tmpl == -1) tmpl = GetProjectileTemplate();
    if (tmpl == -1 || !g_pObjectManager) return;
    // A second draw replaces the first dummy; left alone it would stay in the hand for good.
    if (Object* earlier = m_olHeldDummy.GetObject()) earlier->Destroy();
    m_olHeldDummy.ReleaseObject();
    const unsigned int cls = ClassOf(tmpl);
    SimpleFrame at = m_pEngineObject->GetFrame();
    Object* dummy = nullptr;
    if (cls == MissileDef::kClassId || cls == BouncingObjectDef::kClassId) {
        MissileParams record;
        record.SetParent(m_pEngineObject);
        record.bTracer = 1;
        record.bAsleep = 1;
        record.fVelocityFraction = 1.0f;
        dummy = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, tmpl);
        record.ReleaseLinks();
    } else {
        ObjInitParams plain;
        plain.SetParent(m_pEngineObject);
        plain.SetSpawner(m_pEngineObject);
        dummy = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, tmpl);
        plain.ReleaseParent();
        plain.ReleaseSpawner();
    }
    if (!dummy) return;
    if (Actor* actor = character ? character->GetActor() : nullptr)
        actor->AttachObject(channel, dummy, false, false);
    m_olHeldDummy.SetObject(dummy);
    m_iDummyChannel = channel;
}

void RangedWeapon::KillSpawnedAttachedProjectile(Object*, int) { DestroyHeldDummy(false); }

int RangedWeapon::StartFire(Object* target, VECTOR3D* aimPoint, float velocityScale, bool firstPersonCone,
                            float coneScale) {
    m_olFireTarget.ReleaseObject();
    if (target) m_olFireTarget.SetObject(target);
    m_fVelocityScale = velocityScale;
    m_bFirstPersonCone = firstPersonCone ? 1 : 0;
    m_fConeScale = coneScale;
    m_vAimPoint = aimPoint ? *aimPoint : VECTOR3D();
    if (ParamInt(Def::FireAnim, 0) != 0) {
        PlayOwn(Def::FireAnim, 0);
        return 0;
    }
    return Fire(nullptr);
}

int RangedWeapon::Fire(Param_Message*) {
    DestroyHeldDummy(true);
    SimpleFrame launch = m_pEngineObject->GetFrame();
    const int fireChan = ParamInt(Def::FireChan, -1);
    if (Actor* actor = m_pEngineObject->GetActor(); actor && fireChan != -1) {
        SimpleFrame node;
        if (actor->GetWorldFrameFromNode(fireChan, node)) launch = node;
    }
    const int interval = ParamInt(Def::TracerInterval, 0);
    if (m_iTracerCountdown == -1 && interval >= 0) m_iTracerCountdown = PresentationRand() % (interval + 1);
    const bool tracer = m_iTracerCountdown == 0;
    m_iTracerCountdown = m_iTracerCountdown > 0 ? m_iTracerCountdown - 1 : interval;

    GeneratorParams record;
    if (Object* owner = GetOwner()) record.SetParent(owner);
    record.SetSpawner(m_pEngineObject);
    record.bTracer = tracer ? 1 : 0;
    const int effect = ParamInt(Def::EffectGenerator, -1);
    if (effect != -1 && g_pObjectManager) {
        SimpleFrame at = launch;
        g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, effect);
    }
    const int generator = ParamInt(Def::MissileGenerator, -1);
    if (generator == -1) {
        record.ReleaseLinks();
        return -9;
    }
    Object* target = m_olFireTarget.GetObject();
    const VECTOR3D aim =
        target ? GetAimedTargetPos(m_pEngineObject, target, m_pEngineObject, -1.0f) : m_vAimPoint;
    if (aim.Mag2() >= kSmallestNormal) {
        const VECTOR3D towards = aim - launch.position;
        // An aim point on the launch position gives no direction: the frame keeps its own.
        if (towards.Mag2() >= kSmallestNormal) {
            Frame turned;
            turned = launch;
            turned.FaceDirection(towards * (1.0f / towards.Mag()), false, 2, 1, true, false, false);
            const VECTOR3D at = launch.position;
            launch = turned;
            launch.position = at;
        }
    }
    const float cone =
        ParamFloat(m_bFirstPersonCone ? Def::FPConeAngle : Def::ConeAngle, 0.0f) * m_fConeScale * kDegrees;
    if (cone != 0.0f) {
        const VECTOR3D axis = launch.NAxis(2);
        launch.Rotate(RandomUnit() * cone, 1);
        launch.Rotate(RandomUnit() * 6.283185f, axis);
    }
    record.fVelocityFactor = ParamInt(Def::AnalogVelocity, 0) != 0 ? m_fVelocityScale : 1.0f;
    if (target) record.target.SetObject(target);
    record.vTargetPoint = m_vAimPoint;
    if (g_pObjectManager) g_pObjectManager->SpawnObject(m_pEngineObject, &launch, &record, generator);
    record.ReleaseLinks();
    return 0;
}

int RangedWeapon::StartReload() {
    if (ParamInt(Def::ReloadAnim, 0) != 0) {
        const int chan = ParamInt(Def::ReloadChan, -1);
        PlayOwn(Def::ReloadAnim, chan == -1 ? 0 : chan);
        return 0;
    }
    return Reload(nullptr);
}

int RangedWeapon::Reload(Param_Message* message) {
    SimpleFrame eject = m_pEngineObject->GetFrame();
    int node = ParamInt(Def::ReloadChan, -1);
    if (message) {
        node = -1;
        if (message->message && message->size >= sizeof(GameMessage) + 4 && message->message->GetWord() == 1)
            std::memcpy(&node, reinterpret_cast<const unsigned char*>(message->message) + sizeof(GameMessage),
                        4);
    }
    // A node outside the skeleton gives no frame: the weapon's own is used.
    if (Actor* actor = m_pEngineObject->GetActor(); actor && node != -1) {
        SimpleFrame at;
        if (actor->GetWorldFrameFromNode(node, at)) eject = at;
    }
    GeneratorParams record;
    if (Object* owner = GetOwner()) record.SetParent(owner);
    record.SetSpawner(m_pEngineObject);
    record.bTracer = 1;
    const int spent = ParamInt(Def::SpentAmmoGenerator, -1);
    if (spent != -1 && g_pObjectManager)
        g_pObjectManager->SpawnObject(m_pEngineObject, &eject, &record, spent);
    record.ReleaseLinks();
    return 0;
}

// The dummy channel goes with the links: without it a loaded dummy could never be taken from the
// hand again.
int RangedWeapon::Save(DataResource* r) {
    Item::Save(r);
    m_olFireTarget.Save(r);
    m_olHeldDummy.Save(r);
    r->Write(m_iDummyChannel);
    return 0;
}

int RangedWeapon::Load(DataResource* r) {
    Item::Load(r);
    m_olFireTarget.ReleaseObject();
    m_olFireTarget.Load(r);
    m_olHeldDummy.ReleaseObject();
    m_olHeldDummy.Load(r);
    r->Read(&m_iDummyChannel);
    m_iTracerCountdown = -1;
    m_fVelocityScale = 1.0f;
    m_fConeScale = 0.0f;
    m_vAimPoint = VECTOR3D();
    m_bFirstPersonCone = 0;
    return 0;
}
