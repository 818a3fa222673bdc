// The player's smaller services: footsteps and effects started by animation events, the answer to
// a burn query, conversation entry and exit, effect generators spawned at a point, hero switching,
// and the static questions other code asks about the current player.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr unsigned int kObjectGeneratorClass = ObjectGeneratorDef::kClassId;
constexpr unsigned int kMsgBurnAnswer = 0x2061;

Player* CurrentPlayer() {
    return g_pObjectManager ? Player::Get(g_pObjectManager->GetPlayerObject()) : nullptr;
}

}  // namespace

const AnimEventMessage* FromAnimEvent(const Param_Message* m) {
    if (!m || !m->message || m->size < sizeof(AnimEventMessage) || m->message->GetWord() != 1) return nullptr;
    return static_cast<const AnimEventMessage*>(m->message);
}

bool Player::IsInTamble() {
    Player* p = CurrentPlayer();
    return p && p->IsInState(ePS_Controlled);
}

int Player::GetCurrentEdge() {
    Player* p = CurrentPlayer();
    return p ? p->m_iCurrentEdge : -1;
}

bool Player::ShowDamageCheatActivated() {
    return s_idShowDamageCheat >= 0 && g_pDebug->GetDynamicCheatCode(s_idShowDamageCheat) != 0;
}

int Player::ReceiveFootStepMsg(Param_Message* message) {
    const AnimEventMessage* m = FromAnimEvent(message);
    if (!m) return 0;
    if (Actor* actor = m_pEngineObject->GetActor()) {
        const NodeController* c = actor->GetNodeController(0);
        if (c) {
            const DataUnitID a = c->m_Animation, b = c->m_BlendAnimation;
            const float f = c->m_fBlendFraction;
            if (b != 0 && m->animation == b && f < 0.5f) return 0;
            if (b != 0 && m->animation == a && f > 0.5f) return 0;
        }
    }
    const int strength = static_cast<int>(m->GetMsgValue() & 0xFFFF) - 200;
    if (strength < eFootSoundLight || strength > eFootSoundNoDetect) return 0;
    PlayFootStepSound(
        m_pEngineObject, m_pModelWalk,
        static_cast<EFootStepCategory>(ParamInt(PlayerDef::FootStepSet, kPlayerDefault.footStepSet)),
        static_cast<EFootSoundStrength>(strength), 1.0f, &m_FootstepSounds);
    return 0;
}

int Player::ReceiveSpawnEffectsMsg(Param_Message* message) {
    const AnimEventMessage* m = FromAnimEvent(message);
    if (!m) return 0;
    Actor* actor = m_pEngineObject->GetActor();
    Object* generator = actor ? actor->GetAttachedObjectByNode(m->node) : nullptr;
    const ObjectTemplate* row = generator ? g_Templatedb(generator->GetTemplateIndex()) : nullptr;
    if (!row || row->GetClassId() != kObjectGeneratorClass) return 0;
    const int start = generator->GetParams().Int(ObjectGeneratorDef::MsgStart, -1);
    if (start == -1) return 0;
    GameMessage go(static_cast<unsigned int>(start), nullptr);
    g_Message.Message(m_pEngineObject, generator, &go, sizeof go, 7);
    return 0;
}

int Player::ReceiveBurnMsg(Param_Message* message) {
    GameMessage answer(kMsgBurnAnswer, nullptr);
    g_Message.Message(m_pEngineObject, message ? message->from : nullptr, &answer, sizeof answer, 2);
    return 0;
}

void Player::SetInConversation(bool on) {
    if (on) {
        RemoveState(ePS_Move, false);
        RemoveState(ePS_Idle, false);
        if (!AddState(ePS_Talking)) return;
        m_dwFlags |= kInConversation;
        return;
    }
    RemoveState(ePS_Talking, false);
    AddState(ePS_Idle);
    m_dwFlags &= ~kInConversation;
}

int Player::SpawnEffectGenerator(int tmpl, const VECTOR3D& position, VECTOR3D* direction) {
    if (tmpl == -1) return -9;
    SimpleFrame frame = m_pEngineObject->GetFrame();
    frame.NormalizeAxis(true, true, true);
    frame.position = position;
    if (direction) {
        const VECTOR3D z = -(*direction * (1.0f / direction->Mag()));
        VECTOR3D x = VECTOR3D::vUnitAxisY.Cross(z);
        if (x.Mag2() < 1e-12f) x = VECTOR3D::vUnitAxisX;
        x = x * (1.0f / x.Mag());
        const VECTOR3D y = z.Cross(x);
        frame.SetAxis(0, x);
        frame.SetAxis(1, y);
        frame.SetAxis(2, z);
    }
    ObjInitParams params;
    params.SetParent(m_pEngineObject);
    params.SetSpawner(m_pEngineObject);
    g_pObjectManager->SpawnObject(m_pEngineObject, &frame, &params, tmpl);
    params.ReleaseParent();
    params.ReleaseSpawner();
    return 0;
}

// The ring comes off rather than only going dark: a ring still linked as worn would drain the next
// hero's purity. The unarmed weapons went with the actor's attachments.
void Player::PreSwitchFromOtherPlayer() {
    if (Actor* actor = m_pEngineObject->GetActor()) actor->DetachAllObjects(true);
    m_daUnarmedWeapons.Clear();
    if (m_olVelkrin.GetObject()) StowRing();
    m_iSpellTemplate = -1;
    PrefetchTemplates(true);
}

void Player::HandleSwitchFromOtherPlayer(bool fNewInventory) {
    if (fNewInventory) {
        m_Inventory.Clear();
        SpawnInitialInventory();
    }
    m_olWeapon.ReleaseObject();
    g_pCollide->FreeCollider(m_pCollider);
    m_pCollider = g_pCollide->AllocateCollider();
    m_pCollider->SetWalkablePolySlope(s_rPlayerWalkableSlope);
    m_pCollider->SetSlideablePolySlope(s_rPlayerSlideableSlope);
    if (!m_pCollider->IsColliderObjectSet()) SpawnCollider();
    AttachUnarmedWeapons();
    AttachScabbard();
    AttachAttachments();
    RemoveAllStates();
    PrefetchTemplates(false);
}

// A hero never played before starts from the values of the one before it, held to its own
// template's maxima.
void Player::ClampToTemplateMaxima() {
    const float maxHealth =
        ParamFloat(PlayerDef::MaxHealth, kPlayerDefault.maxHealth) * GetHealthMultiplier();
    if (GetHealthMax() > maxHealth) SetHealthMax(maxHealth);
    SetHealth(GetHealth());
    SetMana(m_rMana);
    SetMaxPurity(m_rMaxPurity);
    if (m_rCurPurity > m_rMaxPurity) m_rCurPurity = m_rMaxPurity;
}
