// The player's construction, set-up, destruction, statics, accessors and message map.
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/NpcShared.h"
#include "Game/Core/Prefetcher.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/GUI/GUIManager.h"
#include "Game/Player/GUIInventory.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

int Player::s_idShowDamageCheat = -1;
int Player::s_idStateCheat = -1;
int Player::s_idShowColliderCheat = -1;
int Player::s_idShowTeamCheat = -1;
bool Player::s_bTracePosition = false;

const MessageMap Player::s_msgmap[] = {
    MessageMap::Fixed(kMsgTrackHeight, &Player::GetTrackHeight),
    MessageMap::Fixed(kMsgLockActor, &Player::HandleMessageLockActor),
    MessageMap::Fixed(kMsgReleaseActor, &Player::HandleMessageReleaseActor),
    MessageMap::Fixed(200, &Player::ReceiveFootStepMsg),
    MessageMap::Fixed(201, &Player::ReceiveFootStepMsg),
    MessageMap::Fixed(202, &Player::ReceiveFootStepMsg),
    MessageMap::Fixed(203, &Player::ReceiveFootStepMsg),
    MessageMap::Fixed(204, &Player::ReceiveFootStepMsg),
    MessageMap::Fixed(0x2062, &Player::ReceiveBurnMsg),
    MessageMap::Fixed(450, &Player::ReceiveSpawnEffectsMsg),
    MessageMap::Fixed(100, &Player::ReceiveArmMsg),
    MessageMap::Fixed(101, &Player::ReceiveDisarmMsg),
    MessageMap::Fixed(109, &Player::ReceiveAllowComboMsg),
    MessageMap::Fixed(110, &Player::ReceiveDisallowComboMsg),
    MessageMap::Fixed(16, &Player::ReceivePauseMsg),
    MessageMap::Fixed(107, &Player::ReceiveStowMsg),
    MessageMap::Fixed(108, &Player::ReceiveEquipMsg),
    MessageMap::Fixed(111, &Player::ReceiveAttachMsg),
    MessageMap::Fixed(150, &Player::ReceiveDropItemMsg),
    MessageMap::Fixed(102, &Player::ReceiveFireMsg),
    MessageMap::Fixed(kMsgSoundNotify, &Player::HandleMessageSoundNotify),
    MessageMap::Fixed(kMsgPushableBlocked, &Player::HandleMessagePushableBlocked),
    MessageMap::Fixed(kMsgStartConversation, &Player::ReceiveStartConversationMsg),
    MessageMap::Fixed(kMsgEndConversation, &Player::ReceiveEndConversationMsg),
    MessageMap::Fixed(kMsgQueryConversation, &Player::ReceiveQueryConversationMsg),
    MessageMap::Chain(DamageableQFLObject::s_msgmap),
};

Player::Player(Object* object) : DamageableQFLObject(object) {
    m_olSelf.SetObject(object);
    m_frTeleport = Frame();
    object->RegisterMessageMap(s_msgmap);
    m_rMana = ParamFloat(PlayerDef::InitialMana, kPlayerDefault.initialMana);
    if (ParamInt(PlayerDef::InventoryGUI, kPlayerDefault.inventoryGUI) < 0 ||
        ParamInt(PlayerDef::InventoryCell, kPlayerDefault.inventoryCell) < 0)
        object->Error("Player Inventory parameters not set up");
    else if (g_pGUIManager) {
        m_pGUIInventory = new GUIInventory(ParamInt(PlayerDef::InventoryGUI, kPlayerDefault.inventoryGUI),
                                           ParamInt(PlayerDef::InventoryCell, kPlayerDefault.inventoryCell));
        g_pGUIManager->Add(m_pGUIInventory);
        m_pGUIInventory->InitDescriptionBox();
    }
    m_dwFlags = m_dwStates = m_dwPrevStates = 0;
    m_rPushDistance = ParamFloat(PlayerDef::PushDist, kPlayerDefault.pushDist);
    m_LedgeAnalyzer.Setup(LedgeAnalyzer::kDefaultWalkableSlope,
                          ParamFloat(PlayerDef::HangHeightOffset, kPlayerDefault.hangHeightOffset),
                          ParamFloat(PlayerDef::HangDistance, kPlayerDefault.hangDistance));
    m_pCollider = g_pCollide->AllocateCollider();
    m_pModelWalk = g_pCollide->AllocateModelWalk(object, s_rPlayerWalkableSlope, s_rPlayerSlideableSlope);
    m_rMaxPurity = m_rCurPurity = ParamFloat(PlayerDef::MaxPurity, kPlayerDefault.maxPurity);
    m_pPendingHitReaction = nullptr;
    m_iSpellTemplate = -1;
    m_Speech.Initialize(ParamInt(PlayerDef::JawChan, -1), object,
                        ParamFloat(PlayerDef::JawAngle, kPlayerDefault.jawAngle) * kDegreesToRadians,
                        static_cast<unsigned char>(ParamInt(PlayerDef::JawChanAxis, 0)));
    if (ParamInt(PlayerDef::EyelidChan, -1) != -1) {
        FacialEffects& face = m_Speech.GetFacial();
        face.InitializeChannels(object, ParamInt(PlayerDef::EyebrowChan, -1),
                                ParamInt(PlayerDef::EyelidChan, -1));
        face.Initialize(ParamFloat(PlayerDef::MaxEyebrowAngle, kPlayerDefault.maxEyebrowAngle),
                        ParamFloat(PlayerDef::MaxEyelidAngle, kPlayerDefault.maxEyelidAngle),
                        kPlayerDefault.blinkInterval);
        face.Reset();
    }
    MakeMeters();
    if (s_idStateCheat == -1) {
        s_idShowDamageCheat = g_pDebug->RegisterCheatCode("Show Damage");
        s_idStateCheat = g_pDebug->RegisterCheatCode("Show Player States");
        s_idShowColliderCheat = g_pDebug->RegisterCheatCode("Show Player Collider");
        s_idShowTeamCheat = g_pDebug->RegisterCheatCode("Show Teams");
    }
}

Player::~Player() {
    RemoveMeters();
    if (g_pSounddb) g_pSounddb->SetListenerObject(nullptr);
    PrefetchTemplates(true);
    if (g_pCollide) {
        g_pCollide->FreeCollider(m_pCollider);
        g_pCollide->FreeModelWalk(m_pModelWalk);
    }
    m_pCollider = nullptr;
    m_pModelWalk = nullptr;
    if (m_pEngineObject && g_pObjectManager && g_pObjectManager->GetPlayerObject() == m_pEngineObject)
        g_pObjectManager->SetPlayerObject(nullptr);
    if (g_pDeviceManager) m_InputUser.UnlockCommand(-1);
}

int Player::Initialize(const ObjInitParams*) {
    if (g_pSounddb) g_pSounddb->SetListenerObject(m_pEngineObject);
    g_pObjectManager->SetPlayerObject(m_pEngineObject);
    g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    m_dwFlags |= kPostInitPending;
    m_GazeSystem.SetUp(m_pEngineObject, ParamInt(PlayerDef::HeadChan, -1), ParamInt(PlayerDef::NeckChan, -1),
                       ParamFloat(PlayerDef::NeckLimitUp, GazeSystem::kDefaultLimitDegrees),
                       ParamFloat(PlayerDef::NeckLimitDown, GazeSystem::kDefaultLimitDegrees),
                       ParamFloat(PlayerDef::NeckLimitSide, GazeSystem::kDefaultLimitDegrees),
                       ParamFloat(PlayerDef::MaxTurnAngle, GazeSystem::kDefaultMaxTurnDegrees));
    m_GazeSystem.ClearNeckMat();
    m_rTrackHeight = m_pEngineObject->GetPosition().y;
    m_iOriginalTeamTemplate = m_iTeamTemplate = ParamInt(PlayerDef::Team, kPlayerDefault.team);
    return 0;
}

int Player::PostInitialize() {
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor || !actor->IsCharacterSetUp()) return -6;
    if (!(m_dwFlags & kNoInitialInventory)) SpawnInitialInventory();
    m_dwFlags &= ~kNoInitialInventory;
    AttachAttachments();
    AttachUnarmedWeapons();
    AttachScabbard();
    m_iSpellTemplate = ParamInt(PlayerDef::DefaultSpell, kPlayerDefault.defaultSpell);
    PrefetchTemplates(false);
    return 0;
}

// The hero's moves and its first sword's attacks are locked in their caches while it lives.
void Player::PrefetchTemplates(bool release) {
    if (!m_pEngineObject) return;
    Prefetcher::PrefetchTemplate(m_pEngineObject->GetTemplateIndex(), ePrefetchLockMode, release);
    int weapon = -1, quantity = 0;
    if (m_Inventory.GetItemInfo(m_Inventory.GetNextOf(0, MeleeWeaponDef::kClassId), weapon, quantity) < 0)
        return;
    if (ObjectTemplate* row = g_Templatedb(weapon))
        Prefetcher::PrefetchTemplate(row->GetParams().Int(MeleeWeaponDef::RightProperties, -1),
                                     ePrefetchLockMode, release);
}

bool Player::Is(const Object* object) {
    if (!object) return false;
    const unsigned short index = object->GetTemplateIndex();
    if (index == 0xFFFF || index >= g_Templatedb.Size()) return false;
    const ObjectTemplate* row = g_Templatedb(index);
    return row && row->GetClassId() == kPlayerClass;
}

Player* Player::Get(const Object* object) {
    if (!Is(object)) return nullptr;
    return static_cast<Player*>(object->GetQFLObject());
}

Object* Player::GetTargetObject() { return m_olTarget.GetObject(); }

bool Player::IsNpcHostile(const Object* target, float range) const {
    return NpcShared::IsNpcHostile(m_pEngineObject, target, range);
}

int Player::FindNumEnemiesWithin(float range) const {
    NPCArray& npcs = g_QFLGlobals.m_NPCList;
    int count = 0;
    for (int i = 0; i < npcs.Count(); ++i)
        if (IsNpcHostile(npcs.Get(i), range)) ++count;
    return count;
}

Object* Player::GetEquippedWeapon() { return m_olWeapon.GetObject(); }

int Player::AttachObject(int node, Object* object, bool destroyOld, bool hideUntilPlaced, bool keepScale) {
    Actor* actor = m_pEngineObject ? m_pEngineObject->GetActor() : nullptr;
    if (!actor) return 0;
    if (destroyOld)
        if (Object* old = actor->DetachObject(node)) old->Destroy();
    if (!object) return 0;
    return actor->AttachObject(node, object, hideUntilPlaced, keepScale) ? 1 : 0;
}

void Player::AttachAttachments() {
    int n = 0, channels = 0;
    const int* templates = ParamList(PlayerDef::Attachments, &n);
    const int* channel = ParamList(PlayerDef::AttachmentChannels, &channels);
    if (n == 0 || n != channels) return;
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    for (int i = 0; i < n; ++i) {
        if (templates[i] == -1 || channel[i] < 0) continue;
        if (Object* o = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, templates[i]))
            AttachObject(channel[i], o, true, false, false);
    }
}

// The weapon's "Player Weapon Properties" template (its right hand's; melee and ranged weapons
// hold it at the same index).
ObjectTemplate* Player::GetWeaponProperties() const {
    return GetWeaponProperties(const_cast<ObjectLink&>(m_olWeapon).GetObject());
}

void Player::StartTeleport(const Frame& frame) {
    m_dwFlags |= kTeleportPending;
    m_frTeleport = frame;
    AddState(ePS_Teleporting);
}
