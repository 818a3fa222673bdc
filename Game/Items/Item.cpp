#include "Game/Items/Item.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/NpcShared.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/Interface.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUD3dIcon.h"
#include "Game/HUD/HUDHBox.h"
#include "Game/Items/ItemPicker.h"
#include "Shared/DataResource.h"

namespace {

// What the item does where its template lacks a parameter.
constexpr struct {
    int sparkleEffect = -1;
    int startState = 0;
    int instantActivate = 0;
    int maxCount = 0;
    int blowUpGen = -1;
    float autoPickupDist = 0.5f;
    float autoPickupYOffset = 2.0f;
} kDefault;

enum EStartState { kStartDropping = 0, kStartOnGround = 1, kStartEquipped = 2 };

constexpr float kLevelUnit = 2048.0f;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

void PlayOn(Object* object, int sound) {
    if (sound != 0) g_pSounddb->Play(static_cast<DataUnitID>(sound), object, 0, 0.0f);
}

}  // namespace

const MessageMap Item::s_msgmap[] = {
    MessageMap::Fixed(kMsgEnterTamble, &Item::EnterTamble),
    MessageMap::Fixed(kMsgLeaveTamble, &Item::LeaveTamble),
    MessageMap::Chain(DamageableQFLObject::s_msgmap),
};

Item::Item(Object* object) : DamageableQFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Item::~Item() {
    DestroyModelWalk();
    DestroyCollider();
    m_olOwner.ReleaseObject();
    m_olSparkle.ReleaseObject();
}

bool Item::Is(const Object* object) { return object && object->GetObjectType() == kItemType; }

Item* Item::Get(const Object* object) {
    if (!Is(object)) return nullptr;
    return dynamic_cast<Item*>(object->GetQFLObject());
}

void Item::SetOwner(Object* object) {
    m_olOwner.ReleaseObject();
    if (object) m_olOwner.SetObject(object);
}

void Item::SetState(EItemStates state) {
    m_eState = state;
    m_pEngineObject->SetNeverCollideable(state == eItemPickedUp);
}

bool Item::IsModelWalking() const { return m_pModelWalk && m_pModelWalk->GetObject(); }

bool Item::IsInstantActivate() const { return ParamInt(Def::InstantActivate, kDefault.instantActivate) == 1; }

int Item::HandleNoPickupMsg(Param_Message*) {
    SetNoPickup(true);
    return 0;
}

int Item::HandleCanPickUpMsg(Param_Message*) {
    SetNoPickup(false);
    return 0;
}

int Item::EnterTamble(Param_Message*) {
    SetFlag(kInTamble, true);
    return 0;
}

int Item::LeaveTamble(Param_Message*) {
    SetFlag(kInTamble, false);
    return 0;
}

int Item::Initialize(const ObjInitParams* params) {
    AddObjectToWorld(params);
    bool drop = true;
    if (params && params->iParamType == ItemInitParams::kParamType)
        drop = static_cast<const ItemInitParams*>(params)->iDrop != 0;
    switch (ParamInt(Def::StartState, kDefault.startState)) {
        case kStartOnGround:
            SetFlag(kStaysPut, true);
            drop = false;
            break;
        case kStartEquipped:
            SetState(eItemPickedUp);
            drop = false;
            break;
        default:
            break;
    }
    if (drop) StartDrop();
    return 0;
}

int Item::Run() {
    if (m_eState != eItemPickedUp) Sparkle();
    if (m_eState == eItemStartingToDrop)
        UpdateStartingToDrop();
    else if (m_eState == eItemDropping)
        UpdateDrop();
    return 0;
}

int Item::Detect() {
    if (m_eState == eItemFlying) {
        UpdateFlying();
    } else if (m_eState == eItemDropping) {
        if (DetectLandscapeCollisions() == 0) DetectObjectCollisions();
    }
    // A pick-up during the flight may have destroyed the object.
    if (!m_pEngineObject->IsDestroyed()) RestOnModel();
    return 0;
}

int Item::ReceiveCollision(Param_Collide* collision) {
    if (m_eState == eItemPickedUp || !collision) return 0;
    Object* other = collision->m_pOther;
    if (other && ClassOf(other) == ColliderObject::kClassId) {
        if (auto* proxy = dynamic_cast<ColliderObject*>(other->GetQFLObjectUnchecked()))
            if (Object* owner = proxy->GetOwner()) other = owner;
    }
    if (!other) return -9;
    if (!ItemPicker::Get(other)) {
        if (m_pCollider) m_pCollider->AddToPolySoup(other, collision->m_pMySpheres);
        return 0;
    }
    const bool touched =
        collision->m_pCollideListData && (collision->m_pCollideListData->m_nKind & CollideListData::kTouched);
    if (touched) {
        if (CanBePickedUp(other)) return ProcessPickedUp(other);
        if (m_eState == eItemFlying) {
            m_vVelocity = VECTOR3D();
            EndFlying();
            StartDrop();
            return 0;
        }
    } else if (m_eState == eItemFlying) {
        return 0;
    }
    const float dist = other->GetParams().Float(PlayerDef::ItemAutoPickupDist, kDefault.autoPickupDist);
    const float offset =
        other->GetParams().Float(PlayerDef::ItemAutoPickupYOffset, kDefault.autoPickupYOffset);
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const VECTOR3D& them = other->GetPosition();
    const float dx = at.x - them.x, dz = at.z - them.z;
    const float dy = at.y - other->GetWorldSpaceBSphere().center.y;
    if (dx * dx + dz * dz < dist * dist * (kLevelUnit * kLevelUnit) &&
        (dy < 0.0f ? -dy : dy) < offset * kLevelUnit && CanBePickedUp(other))
        StartFlying(other);
    return 0;
}

bool Item::CanBePickedUp(Object*) const {
    ItemPicker* player = ItemPicker::GetPlayer();
    if (!player) return false;
    if (!m_pEngineObject->IsVisible()) return false;
    if (m_dwFlags & kInTamble) return false;
    const int maximum = ParamInt(Def::MaxCount, kDefault.maxCount);
    if (maximum < 1) return true;
    return maximum > player->GetItemQuantity(m_pEngineObject->GetTemplateIndex());
}

// A failed addition leaves the item in the world: the hero did not take it.
int Item::ProcessPickedUp(Object* picker) {
    EndFlying();
    PlayOn(m_pEngineObject, ParamInt(Def::PickupSound, 0));
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::PickupMsg, nullptr);
    SetOwner(picker);
    if (IsInstantActivate()) {
        Activate();
    } else if (AddToInventory(picker) <= 0) {
        SetOwner(nullptr);
        SetState(eItemNone);
        StartDrop();
        return 0;
    }
    ShowPickUpNotice();
    m_pEngineObject->Destroy();
    return 0;
}

// The message list's pick-up notice: a box of the item's model beside its name.
void Item::ShowPickUpNotice() {
    ObjectTemplate* ui = Interface::GetUITemplate();
    const int listTemplate = ui ? ui->GetParams().Int(UserInterfacePropertiesDef::GameMessageGUI, -1) : -1;
    ObjectTemplate* list = listTemplate >= 0 ? g_Templatedb(listTemplate) : nullptr;
    if (!list || !g_pGUIGameMessageList) return;
    const ParamClass& p = list->GetParams();
    using ListDef = GameMessageListGUIDef;
    auto* box = new HUDHBox(p.Int(ListDef::HudContainer, -1));
    box->Show();
    auto* icon = new HUD3dIcon(p.Int(ListDef::HUD3dIconTemplate, -1));
    icon->SetModelIDFromTemplate(static_cast<int>(m_pEngineObject->GetTemplateIndex()));
    icon->Show();
    box->Add(icon);
    const int name = ParamInt(Def::Name, 0);
    box->Add(
        new GUIControl_Text(p.Int(ListDef::PickupNameText, -1), DataUnitID(static_cast<uint32_t>(name))));
    g_pGUIGameMessageList->Add(box);
}

int Item::AddToInventory(Object* picker) {
    ItemPicker* player = ItemPicker::Get(picker);
    return player ? player->AddToInventory(m_pEngineObject) : -1;
}

int Item::Activate() {
    PlayOn(m_pEngineObject, ParamInt(Def::ActivateSound, 0));
    SetFlag(kActivated, true);
    return 0;
}

int Item::Deactivate() {
    PlayOn(m_pEngineObject, ParamInt(Def::DeactivateSound, 0));
    SetFlag(kActivated, false);
    return 0;
}

int Item::InitSparkle() {
    const int tmpl = ParamInt(Def::SparkleEffect, kDefault.sparkleEffect);
    if (tmpl == -1) return 0;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Object* sparkle = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, tmpl);
    m_olSparkle.ReleaseObject();
    if (!sparkle) return -9;
    m_olSparkle.SetObject(sparkle);
    return 0;
}

int Item::Sparkle() { return m_olSparkle.GetObject() ? 0 : InitSparkle(); }

int Item::KillSparkle() {
    if (Object* sparkle = m_olSparkle.GetObject()) sparkle->Destroy();
    return 0;
}

int Item::Equip(Object* character) {
    SetFlag(kStaysPut, false);
    const int result = ProcessEquipped(character);
    if (result == 0) {
        DestroyCollider();
        DestroyModelWalk();
    }
    return result;
}

int Item::LeaveWorld() {
    SetOwner(nullptr);
    m_pEngineObject->Destroy();
    return 0;
}

int Item::Drop() {
    const int result = ProcessDropped();
    return result != 0 ? result : StartDrop();
}

float Item::TakeDamage(float amount) {
    if (m_eState != eItemOnGround && m_eState != eItemDropping) return 0.0f;
    if (IsDead()) return 0.0f;
    const float taken = DamageableQFLObject::TakeDamage(amount);
    if (IsDead()) {
        const int gen = ParamInt(Def::BlowUpGen, kDefault.blowUpGen);
        if (gen != -1) {
            const SimpleFrame frame = m_pEngineObject->GetFrame();
            g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, gen);
        }
        m_pEngineObject->Destroy();
    }
    return taken;
}

int Item::HandleBlowupMessage(Param_Message* message) {
    SetState(eItemOnGround);
    return DamageableQFLObject::HandleBlowupMessage(message);
}

int Item::Save(DataResource* r) {
    const int32_t state = m_eState;
    r->WriteData(&state, 4);
    r->Write(static_cast<unsigned int>(m_dwFlags));
    m_vVelocity.Save(r);
    m_olOwner.Save(r);
    return 0;
}

int Item::Load(DataResource* r) {
    int32_t state = 0;
    unsigned int size = 4;
    r->ReadData(&state, &size);
    unsigned int flags = 0;
    r->Read(&flags);
    m_dwFlags = flags;
    m_vVelocity.Load(r);
    if (!saverecord::Finite(m_vVelocity)) {
        g_pDebug->GetOutput()->Error("Load game failure: an item's velocity is not a number\n");
        return -1;
    }
    m_olOwner.Load(r);
    m_eState = static_cast<EItemStates>(state);
    m_pEngineObject->SetNeverCollideable(m_eState == eItemPickedUp);
    g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    if (m_eState != eItemPickedUp) StartDrop();
    return 0;
}

int Item::RestoreMethod() const {
    Object* owner = const_cast<ObjectLink&>(m_olOwner).GetObject();
    // The hero's inventory holds what it carries; the weapon in its hand is an object of its
    // own, which the hero's record and its actor's attachment name, so it is saved with them.
    if (owner && owner == g_pObjectManager->GetPlayerObject() && m_pEngineObject->IsAttachment())
        return kRestoreFull;
    if (owner && (NpcShared::Is(owner) || owner == g_pObjectManager->GetPlayerObject()))
        return kRestoreLeaveOut;
    return ShouldSave() ? kRestoreFull : kRestoreAsLevel;
}

ItemPicker* ItemPicker::GetPlayer() { return Get(g_pObjectManager->GetPlayerObject()); }

ItemPicker* ItemPicker::Get(const Object* object) {
    if (ClassOf(object) != PlayerDef::kClassId) return nullptr;
    return dynamic_cast<ItemPicker*>(object->GetQFLObjectUnchecked());
}
