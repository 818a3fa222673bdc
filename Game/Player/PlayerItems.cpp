// The hero's items: what it picks up goes into the inventory, what it uses from there is drawn,
// worn, selected or consumed; weapons hang on a channel of the actor while in the hand and leave
// it through the Stow state or the animation's messages; a scabbard shows whether the first sword
// of the inventory is drawn.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/HUD/HUD3dIcon.h"
#include "Game/HUD/RingIcon.h"
#include "Game/Items/Item.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/Weapons/RangedWeapon.h"

namespace {

using Props = PlayerWeaponPropertiesDef;

constexpr unsigned int kRingClass = TheVelkrinDef::kClassId;
constexpr unsigned int kSpellClass = SpellDef::kClassId;
constexpr unsigned int kPlainItemClass = ItemDef::kClassId;
constexpr unsigned int kQuestItemClass = QuestItemDef::kClassId;

unsigned int ClassOfTemplate(int templateIndex) {
    ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    return row ? row->GetClassId() : 0;
}

int PropsInt(ObjectTemplate* props, int index) { return props ? props->GetParams().Int(index, -1) : -1; }

// An item of the template made at the hero's frame for the hero to hold or count: its creation
// record names the hero as its parent and asks for no drop.
Object* SpawnForHero(Object* hero, int templateIndex) {
    const SimpleFrame frame = hero->GetFrame();
    ItemInitParams record(0);
    record.SetParent(hero);
    Object* o = g_pObjectManager->SpawnObject(hero, &frame, &record, templateIndex);
    record.ReleaseParent();
    return o;
}

}  // namespace

ObjectTemplate* Player::GetWeaponProperties(int templateIndex) {
    static_assert(MeleeWeaponDef::RightProperties == RangedWeaponDef::RightProperties);
    ObjectTemplate* row = templateIndex >= 0 ? g_Templatedb(templateIndex) : nullptr;
    ObjectTemplate* props = row ? row->GetParams().Template(MeleeWeaponDef::RightProperties) : nullptr;
    return props && props->GetClassId() == kWeaponPropertiesClass ? props : nullptr;
}

ObjectTemplate* Player::GetWeaponProperties(const Object* weapon) {
    return weapon ? GetWeaponProperties(static_cast<int>(weapon->GetTemplateIndex())) : nullptr;
}

float Player::GetMaxMana() const { return ParamFloat(PlayerDef::MaxMana, kPlayerDefault.maxMana); }

float Player::ChangeMana(float amount) {
    const float wanted = m_rMana + amount;
    const float maximum = GetMaxMana();
    float result = amount;
    m_rMana = wanted;
    if (wanted < 0.0f) {
        m_rMana = 0.0f;
        result = wanted;
    } else if (wanted > maximum) {
        m_rMana = maximum;
        result = wanted - maximum;
    }
    if (result == 0.0f) return result;
    SetMeterValue(m_pManaBar, m_rMana);
    ShowManaMeter();
    TellManaChanged();
    return result;
}

void Player::TellManaChanged() {
    if (!m_pEngineObject || !g_pMessage) return;
    GameMessage changed(kMsgManaChanged, nullptr);
    g_pMessage->SendEx(m_pEngineObject, &changed, sizeof changed, 1);
}

int Player::AddToInventory(int templateIndex, int quantity) {
    if (templateIndex == -1) return -1;
    const bool firstSword = ClassOfTemplate(templateIndex) == kMeleeWeaponClass &&
                            m_Inventory.GetNextOf(0, kMeleeWeaponClass) == -1;
    if (firstSword) {
        ObjectTemplate* props = GetWeaponProperties(templateIndex);
        if (!props) {
            m_pEngineObject->Error("Weapon has invalid weapon props");
            return -1;
        }
        if (PropsInt(props, Props::WeaponChan) == -1) {
            m_pEngineObject->Error("Weapon has invalid weapon channel");
            return -1;
        }
    }
    const int result = m_Inventory.Add(templateIndex, quantity);
    if (firstSword) AttachScabbard();
    return result;
}

int Player::AddToInventory(const Object* item) {
    return item ? AddToInventory(static_cast<int>(item->GetTemplateIndex()), 1) : -1;
}

void Player::SpawnInitialInventory() {
    int n = 0;
    const int* templates = ParamList(PlayerDef::InitialInventory, &n);
    for (int i = 0; i < n; ++i) {
        Object* o = SpawnForHero(m_pEngineObject, templates[i]);
        if (!o) continue;
        Item* item = Item::Get(o);
        if (!item) {
            m_pEngineObject->Error("Invalid Item in Inventory!");
            continue;
        }
        item->AddToInventory(m_pEngineObject);
        o->SetRunState(Object::kRunNever);
        o->SetDetectState(Object::kDetectNever);
        o->Destroy();
    }
}

void Player::AttachUnarmedWeapons() {
    int n = 0;
    const int* templates = ParamList(PlayerDef::UnarmedWeapons, &n);
    for (int i = 0; i < n; ++i) {
        Object* o = SpawnForHero(m_pEngineObject, templates[i]);
        if (!o) continue;
        ObjectTemplate* props = GetWeaponProperties(o);
        Item* item = Item::Get(o);
        if (props && item && item->Equip(m_pEngineObject) == 0) {
            AttachObject(PropsInt(props, Props::WeaponChan), o, true, false, false);
            ObjectLink link;
            link.SetObject(o);
            m_daUnarmedWeapons.Add(link);
        } else {
            o->Destroy();
        }
    }
}

int Player::CanItemBeEquipped(int templateIndex) const {
    const unsigned int id = ClassOfTemplate(templateIndex);
    return id == kMeleeWeaponClass || id == kRangedWeaponClass || id == kRingClass ? 1 : 0;
}

// The item acts on the hero before one is taken from the inventory, so that an item that cannot
// be made is not lost. Using the weapon in the hand puts it away, and using a bow puts the spell
// away, so that the fire command shoots: the inventory is where the hero chooses between them.
int Player::UseItem(int templateIndex) {
    const unsigned int id = ClassOfTemplate(templateIndex);
    if (id == 0) return 0;
    if (id == kMeleeWeaponClass || id == kRangedWeaponClass) {
        if (id == kRangedWeaponClass) m_iSpellTemplate = -1;
        Object* inHand = m_olWeapon.GetObject();
        if (inHand && static_cast<int>(inHand->GetTemplateIndex()) == templateIndex)
            AddState(ePS_Stow);
        else if (!g_GameState.IsGamePaused())
            EquipWeapon(templateIndex);
        return 1;
    }
    if (id == kPlainItemClass || id == kQuestItemClass) return 1;
    if (id == kRingClass) {
        if (!m_olVelkrin.GetObject())
            EquipRing(templateIndex);
        else
            StowRing();
        return 1;
    }
    if (id == kSpellClass) {
        m_iSpellTemplate = templateIndex;
        if (m_pSpellIcon) m_pSpellIcon->SetModelIDFromTemplate(templateIndex);
        return 1;
    }
    if (m_Inventory.GetItemQuantity(templateIndex) < 1) return 0;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Object* o = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, templateIndex);
    if (!o) return 0;
    Item* item = Item::Get(o);
    if (!item) {
        o->Destroy();
        return 0;
    }
    item->SetOwner(m_pEngineObject);
    item->Activate();
    o->Destroy();
    m_Inventory.Remove(templateIndex, 1);
    return 1;
}

Object* Player::Equip(int templateIndex) {
    if (!CanItemBeEquipped(templateIndex)) return nullptr;
    Object* o = SpawnForHero(m_pEngineObject, templateIndex);
    if (!o) return nullptr;
    Item* item = Item::Get(o);
    if (item && item->Equip(m_pEngineObject) == 0) return o;
    o->Destroy();
    return nullptr;
}

// A weapon that stays in the hand keeps it: the new one goes again.
Object* Player::EquipWeapon(int templateIndex) {
    Object* weapon = Equip(templateIndex);
    if (!weapon) return nullptr;
    m_eWeaponToEquip = -1;
    if (m_olWeapon.GetObject() && !StowWeapon()) {
        weapon->Destroy();
        return nullptr;
    }
    ObjectTemplate* props = GetWeaponProperties(weapon);
    if (!props) {
        weapon->Destroy();
        return nullptr;
    }
    const int channel = PropsInt(props, Props::WeaponChan);
    if (channel == -1) {
        m_pEngineObject->Error("Weapon's node channel is not set!");
        weapon->Destroy();
        return nullptr;
    }
    if (Actor* actor = m_pEngineObject->GetActor()) actor->AttachObject(channel, weapon, false, false);
    m_olWeapon.ReleaseObject();
    m_olWeapon.SetObject(weapon);
    AttachScabbard();
    if (ClassOfTemplate(weapon->GetTemplateIndex()) == kRangedWeaponClass) AddState(ePS_Pitch);
    return weapon;
}

int Player::StowWeapon() {
    Object* weapon = m_olWeapon.GetObject();
    if (!weapon) {
        if (g_pDebug && g_pDebug->GetOutput())
            g_pDebug->GetOutput()->Debug("StowWeapon was called, but we didn't have any weapons equipped!\n");
        return 1;
    }
    ObjectTemplate* props = GetWeaponProperties(weapon);
    const int channel = PropsInt(props, Props::WeaponChan);
    if (!props || channel == -1) return 0;
    if (Actor* actor = m_pEngineObject->GetActor()) {
        actor->DetachObject(channel);
        const int ammo = PropsInt(props, Props::AmmoChannel);
        if (ammo != -1)
            if (Object* loaded = actor->DetachObject(ammo)) loaded->Destroy();
    }
    m_olWeapon.ReleaseObject();
    if (Item* item = Item::Get(weapon)) item->Stow(m_pEngineObject);
    AttachScabbard();
    return 1;
}

Object* Player::EquipRing(int templateIndex) {
    Object* ring = Equip(templateIndex);
    m_olVelkrin.ReleaseObject();
    if (ring) m_olVelkrin.SetObject(ring);
    if (m_pRingIcon) m_pRingIcon->SetRingImage(eRingActive);
    return ring;
}

bool Player::StowRing() {
    Object* ring = m_olVelkrin.GetObject();
    if (!ring) {
        if (g_pDebug && g_pDebug->GetOutput())
            g_pDebug->GetOutput()->Error("Attempting to stow a ring, but we did not have one equipped!\n");
        return false;
    }
    m_olVelkrin.ReleaseObject();
    if (m_pRingIcon) m_pRingIcon->SetRingImage(eRingNormal);
    Item* item = Item::Get(ring);
    return item && item->Stow(m_pEngineObject) == 0;
}

void Player::AttachScabbard() {
    ObjectTemplate* props = nullptr;
    int sword = -1;
    for (int at = m_Inventory.GetNextOf(0, kMeleeWeaponClass); at != -1;
         at = m_Inventory.GetNextOf(at + 1, kMeleeWeaponClass)) {
        int quantity = 0;
        m_Inventory.GetItemInfo(at, sword, quantity);
        props = GetWeaponProperties(sword);
        if (props) break;
    }
    if (!props) {
        RemoveState(ePS_Attack, false);
        return;
    }
    Object* inHand = m_olWeapon.GetObject();
    const bool drawn = inHand && static_cast<int>(inHand->GetTemplateIndex()) == sword;
    const int scabbard = PropsInt(props, drawn ? Props::EmptyScabbard : Props::ScabbardWithSword);
    const int channel = PropsInt(props, Props::ScabbardChan);
    if (scabbard == -1 || channel == -1) return;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Object* o = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, scabbard);
    if (!o) return;
    AttachObject(channel, o, true, false, false);
    m_olScabbard.ReleaseObject();
    m_olScabbard.SetObject(o);
}

int Player::ReceiveEquipMsg(Param_Message*) {
    if (m_eWeaponToEquip == -1) return 0;
    const int at = m_Inventory.GetNextOf(0, static_cast<unsigned int>(m_eWeaponToEquip));
    if (at == -1) return 0;
    int tmpl = -1, quantity = 0;
    m_Inventory.GetItemInfo(at, tmpl, quantity);
    return EquipWeapon(tmpl) ? 0 : -13;
}

int Player::ReceiveStowMsg(Param_Message*) { return StowWeapon() != 0 ? 0 : -13; }

// The weapon in the hand whose properties name an ammunition channel puts a projectile on that
// channel of the hero (the draw's event); any other weapon, or none, does nothing.
int Player::ReceiveAttachMsg(Param_Message*) {
    Object* weapon = m_olWeapon.GetObject();
    ObjectTemplate* props = weapon ? GetWeaponProperties(weapon) : nullptr;
    const int ammo = PropsInt(props, Props::AmmoChannel);
    if (!props || ammo == -1) return 0;
    if (RangedWeapon* bow = RangedWeapon::Get(weapon))
        bow->SpawnProjectileAndAttachToCharacter(m_pEngineObject, ammo);
    return 0;
}

// The weapon in the hand that falls from it leaves the hand and the inventory: one is taken away
// and the scabbard shows it gone.
int Player::ReceiveDropItemMsg(Param_Message* message) {
    const AnimEventMessage* event = FromAnimEvent(message);
    if (!event) return 0;
    Actor* actor = m_pEngineObject->GetActor();
    Object* o = actor ? actor->DetachObject(event->node) : nullptr;
    if (!o) return 0;
    VECTOR3D up = o->GetFrame().GetAxis(1) * o->GetFrame().invLength.y;
    VECTOR3D axis = up.Cross(VECTOR3D::vUnitAxisY);
    const float c = up.Dot(VECTOR3D::vUnitAxisY);
    if (axis.Normalize() > 0.0f) {
        g_pLand->PreMove(o);
        o->GetFrameDirty().Rotate(std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c)), axis);
        g_pLand->PostMove(o);
    }
    if (o == m_olWeapon.GetObject()) {
        m_olWeapon.ReleaseObject();
        m_Inventory.Remove(o->GetTemplateIndex(), 1);
        AttachScabbard();
    }
    if (Item* item = Item::Get(o)) item->Drop();
    return 0;
}

int Player::DropItem(int templateIndex) {
    Object* inHand = m_olWeapon.GetObject();
    Object* o = nullptr;
    if (inHand && static_cast<int>(inHand->GetTemplateIndex()) == templateIndex) {
        ObjectTemplate* props = GetWeaponProperties(inHand);
        Actor* actor = m_pEngineObject->GetActor();
        const int channel = PropsInt(props, Props::WeaponChan);
        if (actor && channel != -1) actor->DetachObject(channel);
        // A loaded arrow does not fall with the bow.
        const int ammo = PropsInt(props, Props::AmmoChannel);
        if (actor && ammo != -1)
            if (Object* loaded = actor->DetachObject(ammo)) loaded->Destroy();
        m_olWeapon.ReleaseObject();
        m_Inventory.Remove(templateIndex, 1);
        AttachScabbard();
        o = inHand;
    } else {
        if (ClassOfTemplate(templateIndex) == kRingClass && m_olVelkrin.GetObject()) StowRing();
        if (ClassOfTemplate(templateIndex) == kSpellClass || m_Inventory.GetItemQuantity(templateIndex) < 1)
            return 0;
        const SimpleFrame frame = m_pEngineObject->GetFrame();
        o = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, templateIndex);
        if (!o) return 0;
        m_Inventory.Remove(templateIndex, 1);
        if (ClassOfTemplate(templateIndex) == kMeleeWeaponClass) AttachScabbard();
    }
    Item* item = Item::Get(o);
    if (!item) {
        o->Destroy();
        return 0;
    }
    item->Drop();
    return 1;
}

// ---- The Stow state ----

int Player::StowStateStart() {
    Object* weapon = m_olWeapon.GetObject();
    if (!weapon) {
        RemoveState(ePS_Stow, false);
        return 0;
    }
    ObjectTemplate* props = GetWeaponProperties(weapon);
    if (!props) return 0;
    const int anim = props->GetParams().Int(Props::StowWpnAnim, 0);
    if (anim == 0 || anim == -1) {
        StowWeapon();
        return -6;
    }
    ChangeToAnim(static_cast<DataUnitID>(anim), 0, -1.0f, -1.0f, 1.0f, false);
    return 0;
}

int Player::StowStateUpdate() {
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || actor->IsAnimDone(0)) RemoveState(ePS_Stow, false);
    return 0;
}

int Player::StowStateEnd() {
    if (m_olWeapon.GetObject()) StowWeapon();
    return 0;
}
