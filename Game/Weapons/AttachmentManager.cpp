#include "Game/Weapons/AttachmentManager.h"

#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"
#include "Game/Weapons/MeleeWeapon.h"
#include "Game/Weapons/Missile.h"
#include "Game/Weapons/RangedWeapon.h"
#include "Game/Weapons/Stream.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kPi = 3.14159265f;
// A saved table longer than this is a damaged record.
constexpr int kMaxSavedEntries = 4096;

unsigned int ClassOf(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0u;
}

}  // namespace

AttachmentManager::AttachmentManager(Object* owner) {
    if (owner) m_olOwner.SetObject(owner);
}

AttachmentManager::~AttachmentManager() {
    if (Object* owner = m_olOwner.GetObject()) {
        Actor* actor = owner->GetActor();
        for (Entry& e : m_daEntries) {
            if (e.channel != -1 && actor) actor->DetachObject(e.channel);
            if (Object* o = e.object.GetObject()) o->Destroy();
        }
    }
    m_daEntries.Clear();
    m_olOwner.ReleaseObject();
}

int AttachmentManager::SetUp() {
    if (m_bSetUp) return 1;
    AddObjects(NPCDef::WeaponChannels, NPCDef::Weapons);
    AddObjects(NPCDef::AttachmentChannels, NPCDef::Attachments);
    m_bSetUp = 1;
    return 1;
}

void AttachmentManager::AddObjects(int channelListParameter, int templateListParameter) {
    Object* owner = m_olOwner.GetObject();
    if (!owner) return;
    int channels = 0, templates = 0;
    const int* c = owner->GetParams().List(channelListParameter, &channels);
    const int* t = owner->GetParams().List(templateListParameter, &templates);
    const int n = channels < templates ? channels : templates;
    for (int i = 0; c && t && i < n; ++i) AddObject(c[i], t[i]);
}

void AttachmentManager::AddObject(int channel, int templateIndex) {
    Object* owner = m_olOwner.GetObject();
    if (!owner || !g_pObjectManager) return;
    ItemInitParams record(0);
    record.SetParent(owner);
    SimpleFrame at = owner->GetFrame();
    Object* object = g_pObjectManager->SpawnObject(owner, &at, &record, templateIndex);
    record.ReleaseParent();
    if (!object || channel == -1) return;
    // An object that cannot hang on the character would lie loose, collideable and pickable.
    if (!AttachObject(channel, object)) {
        object->Destroy();
        return;
    }
    Entry e;
    e.object.SetObject(object);
    e.channel = channel;
    m_daEntries.Add(e);
}

int AttachmentManager::AttachObject(int channel, Object* object) {
    Object* owner = m_olOwner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    if (!actor || !actor->IsCharacterSetUp()) return 0;
    if (!actor->AttachObject(channel, object, false, false)) return 0;
    switch (ClassOf(object)) {
        case MeleeWeaponDef::kClassId:
        case RangedWeaponDef::kClassId:
            if (Item* item = Item::Get(object)) item->Equip(owner);
            break;
        case MissileDef::kClassId:
        case BouncingObjectDef::kClassId:
        case LightningDef::kClassId:
            if (Missile* m = Missile::Get(object)) m->Sleep();
            break;
        default:
            break;
    }
    return 1;
}

Object* AttachmentManager::GetAttachedObjectByNode(int channel) {
    Object* owner = m_olOwner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    return actor ? actor->GetAttachedObjectByNode(channel) : nullptr;
}

Object* AttachmentManager::DetachObject(int channel) {
    Object* owner = m_olOwner.GetObject();
    Actor* actor = owner ? owner->GetActor() : nullptr;
    Object* object = actor ? actor->DetachObject(channel) : nullptr;
    if (object) RemoveObject(object);
    return object;
}

void AttachmentManager::RemoveObject(const Object* object) {
    for (int i = 0; i < m_daEntries.Count(); ++i)
        if (m_daEntries[i].object.GetObject() == object) {
            m_daEntries.Remove(i);
            return;
        }
}

void AttachmentManager::Arm(int channel, const ObjectTemplate* attack) {
    Object* object = GetAttachedObjectByNode(channel);
    if (MeleeWeapon* blade = MeleeWeapon::Get(object)) {
        blade->SetAttackTemplate(attack);
        blade->Arm();
    } else if (Stream* jet = Stream::Get(object)) {
        jet->StartStream();
    }
}

void AttachmentManager::Disarm(int channel, const ObjectTemplate* attack) {
    Object* object = GetAttachedObjectByNode(channel);
    if (MeleeWeapon* blade = MeleeWeapon::Get(object)) {
        blade->SetAttackTemplate(attack);
        blade->Disarm();
    } else if (Stream* jet = Stream::Get(object)) {
        jet->EndStream();
    }
}

void AttachmentManager::DisarmAll() {
    for (int i = 0; i < m_daEntries.Count(); ++i) Disarm(m_daEntries[i].channel, nullptr);
}

void AttachmentManager::DrawAmmo(int weaponChannel, int handChannel) {
    if (RangedWeapon* bow = RangedWeapon::Get(GetAttachedObjectByNode(weaponChannel)))
        bow->SpawnProjectileAndAttachToCharacter(m_olOwner.GetObject(), handChannel);
}

void AttachmentManager::KillDrawnAmmo(int weaponChannel, int handChannel) {
    if (RangedWeapon* bow = RangedWeapon::Get(GetAttachedObjectByNode(weaponChannel))) {
        bow->KillSpawnedAttachedProjectile(m_olOwner.GetObject(), handChannel);
        bow->SetToIdle();
    }
}

int AttachmentManager::Fire(int channel, Object* target, VECTOR3D* aimPoint, float coneScale) {
    RangedWeapon* bow = RangedWeapon::Get(GetAttachedObjectByNode(channel));
    return bow ? bow->StartFire(target, aimPoint, 1.0f, false, coneScale) : -9;
}

void AttachmentManager::Activate(int channel) {
    Object* object = GetAttachedObjectByNode(channel);
    if (ClassOf(object) != ObjectGeneratorDef::kClassId || !g_pMessage) return;
    GameMessage start(static_cast<unsigned int>(object->GetParams().Int(ObjectGeneratorDef::MsgStart, 1)),
                      nullptr);
    g_pMessage->Message(m_olOwner.GetObject(), object, &start, sizeof start, 7);
}

Object* AttachmentManager::DropObject(int channel) {
    Object* object = DetachObject(channel);
    Item* item = object && object->GetObjectType() == Item::kItemType ? Item::Get(object) : nullptr;
    if (!item) return object;
    const VECTOR3D y = object->GetFrame().NAxis(1);
    const VECTOR3D up(0.0f, 1.0f, 0.0f);
    float c = y.Dot(up);
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    VECTOR3D axis = y.Cross(up);
    float angle = std::acos(c);
    // Upside down there is no cross product to turn about: half a turn about x.
    if (axis.Normalize() <= 0.0f) {
        axis = VECTOR3D(1.0f, 0.0f, 0.0f);
        angle = c < 0.0f ? kPi : 0.0f;
    }
    if (angle != 0.0f) {
        g_pLand->PreMove(object);
        object->GetFrameDirty().Rotate(angle, axis);
        g_pLand->PostMove(object);
    }
    item->Drop();
    return object;
}

void AttachmentManager::DestroyObject(int channel) {
    if (Object* object = DetachObject(channel)) object->Destroy();
}

void AttachmentManager::DestroyAll() {
    for (int i = m_daEntries.Count() - 1; i >= 0; --i) {
        if (i >= m_daEntries.Count()) continue;
        if (Object* object = DetachObject(m_daEntries[i].channel)) object->Destroy();
    }
}

void AttachmentManager::DropAll() {
    for (int i = m_daEntries.Count() - 1; i >= 0; --i) {
        if (i >= m_daEntries.Count()) continue;
        DropObject(m_daEntries[i].channel);
    }
}

int AttachmentManager::Save(DataResource* r) {
    r->Write(m_bSetUp);
    r->Write(m_daEntries.Count());
    for (Entry& e : m_daEntries) {
        e.object.Save(r);
        r->Write(e.channel);
    }
    return 0;
}

int AttachmentManager::Load(Object* owner, DataResource* r) {
    m_olOwner.ReleaseObject();
    if (owner) m_olOwner.SetObject(owner);
    m_daEntries.Clear();
    r->Read(&m_bSetUp);
    int n = 0;
    r->Read(&n);
    if (n < 0 || n > kMaxSavedEntries) return -1;
    if (n > 0) m_daEntries.Grow(n);
    for (int i = 0; i < n; ++i) {
        m_daEntries[i].object.Load(r);
        r->Read(&m_daEntries[i].channel);
    }
    return 0;
}
