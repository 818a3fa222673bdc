// The Push/Pull state: the hero grips a pushable block while the action command is held, settles at
// the grip point, attaches the block and pushes or pulls it with the stick; the animations' root
// motion moves the hero and the block follows. A change of direction detaches the block, blends the
// grip distance over the transition and attaches again.
#include <cmath>
#include <limits>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Animation.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/InterfaceObjects.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr int kCmdAction = 1057;
constexpr float kTiny = std::numeric_limits<float>::min();
constexpr float kStepHeight = 200.0f;

constexpr struct {
    float pullDist = 400.0f;
    float attachAngle = 30.0f;
} kPushDefault;

}  // namespace

int Player::PushPullStateStartValidate() {
    Object* o = m_olInterfaceObject.GetObject();
    PushableBlock* block = PushableBlock::Get(o);
    const float angle = ParamFloat(PlayerDef::AttachAngle, kPushDefault.attachAngle);
    if (!block || !block->CanIPushFromHere(m_pEngineObject->GetFrame(), angle)) return -6;
    Frame& f = m_pEngineObject->GetFrameDirty();
    const Frame saved = f;
    m_rPushDistance = ParamFloat(PlayerDef::PushDist, kPlayerDefault.pushDist);
    block->WhereShouldIGo(f, m_rPushDistance);
    f.position.y = saved.position.y;
    bool ok = true;
    if (m_pModelWalk && m_pModelWalk->GetObject()) {
        const float before = m_pModelWalk->GetHeight();
        const float after = m_pModelWalk->Update();
        ok = std::fabs(after - before) <= kStepHeight;
    } else if (g_pLand) {
        const VECTOR3D& p = f.position;
        const float h =
            g_pLand->ActualHeightAndNormal(m_pEngineObject->GetLayerIndex(), p.x, p.y, p.z, nullptr, 0, 0);
        ok = std::fabs(h - m_rLandHeight) <= kStepHeight;
    }
    if (ok) {
        CollideList list;
        const bool solid = TestColliderForCollision(&list, true, true);
        f = saved;
        if (solid) ok = block->CanIPushFromHere(saved, angle * 0.5f);
    }
    f = saved;
    if (m_pCollider) m_pCollider->SetColliderObjectPosition(saved.position);
    return ok ? 0 : -6;
}

int Player::PushPullStateStart() {
    if (!PushableBlock::Get(m_olInterfaceObject.GetObject())) return -6;
    ChangeToAnim(DataUnitID(static_cast<uint32_t>(ParamInt(PlayerDef::PushIdle, 0))), 0, 0.4f, 0.0f, 1.0f,
                 false);
    g_pjsMove.Lock(0.0f, VECTOR3D());
    g_pjsMove.SetRawVector(VECTOR2D(0.0f, 0.0f));
    return 0;
}

namespace {

void SendToBlock(Object* from, Object* block, unsigned int number) {
    GameMessage message(number, nullptr);
    g_pMessage->Message(from, block, &message, sizeof message, 7);
}

}  // namespace

int Player::PushPullStateUpdate() {
    Object* o = m_olInterfaceObject.GetObject();
    PushableBlock* block = PushableBlock::Get(o);
    const float angle = ParamFloat(PlayerDef::AttachAngle, kPushDefault.attachAngle);
    InputDeviceManager* input = g_pDeviceManager;
    auto end = [this] {
        RemoveState(ePS_PushPull, false);
        AddState(ePS_Idle);
        return 0;
    };
    if (!input || !input->GetDigitalInput(&m_InputUser, kCmdAction, eCaptureNewest)) return end();
    if (!block) return end();
    if (block->IsAttached() && !block->CanIPushFromHere(m_pEngineObject->GetFrame(), angle)) return end();

    // Glue to the grip point.
    g_pLand->PreMove(m_pEngineObject);
    Frame grip = m_pEngineObject->GetFrame();
    block->WhereShouldIGo(grip, m_rPushDistance);
    Frame& f = m_pEngineObject->GetFrameDirty();
    const VECTOR3D own = f.position;
    static_cast<SimpleFrame&>(f) = static_cast<const SimpleFrame&>(grip);
    f.invLength = grip.invLength;
    f.position = grip.position * 0.3f + own * 0.7f;
    g_pLand->PostMove(m_pEngineObject);

    Actor* actor = m_pEngineObject->GetActor();
    if (!actor) return -6;
    const bool done = actor->IsAnimDone(0);
    const DataUnitID a = actor->GetAnimID(0);
    Animation* anim = a != 0 ? g_Animdb.GetAnimFromId(a) : nullptr;
    if (!anim || !anim->IsValid()) {
        if (anim) anim->Release();
        return -6;
    }
    const float length = anim->GetLength();
    anim->Release();
    const float time = actor->GetAnimTime(0);
    actor->EnableRootNodeFrameTranslationAll(true);

    auto param = [this](int index) { return DataUnitID(static_cast<uint32_t>(ParamInt(index, 0))); };
    const DataUnitID pushIdle = param(PlayerDef::PushIdle), pullIdle = param(PlayerDef::PullIdle);
    const DataUnitID pullAnim = param(PlayerDef::PullAnim), pushAnim = param(PlayerDef::PushAnim);
    const DataUnitID toPull = param(PlayerDef::PushToPullTransitionAnim);
    const DataUnitID toPush = param(PlayerDef::PullToPushTransitionAnim);
    const float pushDist = ParamFloat(PlayerDef::PushDist, kPlayerDefault.pushDist);
    const float pullDist = ParamFloat(PlayerDef::PullDist, kPushDefault.pullDist);

    if (a == toPull || a == toPush) {
        if (!done) {
            float t = length > 0.0f ? time / length : 1.0f;
            if (a == toPull) t = 1.0f - t;
            m_rPushDistance = pushDist * t + pullDist * (1.0f - t);
            g_pLand->PreMove(m_pEngineObject);
            block->WhereShouldIGo(m_pEngineObject->GetFrameDirty(), m_rPushDistance);
            g_pLand->PostMove(m_pEngineObject);
            return 0;
        }
        m_rPushDistance = a == toPush ? pushDist : pullDist;
    }

    if (!block->IsAttached()) {
        if (done) {
            VECTOR3D off = m_pEngineObject->GetPosition() - grip.position;
            off.y = 0.0f;
            if (m_vCollisionCorrection.Mag2() >= kTiny || off.Mag2() < 10.0f) {
                g_pLand->PreMove(m_pEngineObject);
                block->WhereShouldIGo(m_pEngineObject->GetFrameDirty(), m_rPushDistance);
                g_pLand->PostMove(m_pEngineObject);
                SendToBlock(m_pEngineObject, o, kMsgPushableAttach);
            }
        }
        return 0;
    }

    const bool pushGroup = a == pushIdle || a == pushAnim || a == toPush;
    const bool pullGroup = a == pullIdle || a == pullAnim || a == toPull;
    const float s = g_pjsMove.GetRelativeDirection(GetCameraReferenceAxis()).Dot(GetFacing());
    auto play = [this](DataUnitID id) { ChangeToAnim(id, 0, -1.0f, -1.0f, 1.0f, false); };
    if (std::fabs(s) < 0.5f) {
        if (pushGroup && done && a != pushIdle)
            play(pushIdle);
        else if (pullGroup && done && a != pullIdle)
            play(pullIdle);
    } else if (s < -0.5f) {
        if (pullGroup) {
            play(pullAnim);
        } else if (pushGroup) {
            SendToBlock(m_pEngineObject, o, kMsgPushableDetach);
            play(toPull);
        }
    } else if (s > 0.5f) {
        if (pushGroup) {
            play(pushAnim);
        } else if (pullGroup) {
            SendToBlock(m_pEngineObject, o, kMsgPushableDetach);
            play(toPush);
        }
    }
    return 0;
}

int Player::PushPullStateEnd() {
    Object* o = m_olInterfaceObject.GetObject();
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    if (row && row->GetClassId() == PushableDef::kClassId)
        SendToBlock(m_pEngineObject, o, kMsgPushableDetach);
    m_rPushDistance = ParamFloat(PlayerDef::PushDist, kPlayerDefault.pushDist);
    m_olInterfaceObject.ReleaseObject();
    return 0;
}

int Player::HandleMessagePushableBlocked(Param_Message* message) {
    Object* from = message ? message->from : nullptr;
    PushableBlock* block = PushableBlock::Get(from);
    if (!IsInState(ePS_PushPull)) {
        if (from) SendToBlock(m_pEngineObject, from, kMsgPushableDetach);
        return 0;
    }
    if (!block) return 0;
    g_pLand->PreMove(m_pEngineObject);
    Frame grip = m_pEngineObject->GetFrame();
    block->WhereShouldIGo(grip, m_rPushDistance);
    Frame& f = m_pEngineObject->GetFrameDirty();
    const VECTOR3D own = f.position;
    static_cast<SimpleFrame&>(f) = static_cast<const SimpleFrame&>(grip);
    f.invLength = grip.invLength;
    f.position = (own + grip.position) * 0.5f;
    g_pLand->PostMove(m_pEngineObject);
    return 0;
}
