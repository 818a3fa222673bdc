#include "Game/Level/Switch.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int switchType = Switch::kOneTime;
    int type = Switch::kRotate;
    int enabled = 1;
    float rotation = 20.0f;
    float distance = 500.0f;
    float time = 0.5f;
} kDefault;

constexpr float kDegrees = 0.017453292f;

void PlayOn(Actor* actor, DataUnitID anim) {
    ActorSetChannel request;
    request.flags = ActorSetChannel::kSpeed | ActorSetChannel::kTime;
    request.animation = anim;
    request.speed = 1.0f;
    request.time = 0.0f;
    actor->SetChannel(0, &request);
}

void StopChannel(Actor* actor) {
    ActorSetChannel request;
    request.flags = ActorSetChannel::kSpeed;
    request.animation = 0;
    request.speed = 1.0f;
    actor->SetChannel(0, &request);
    actor->DisableAnimation(false);
}

}  // namespace

const MessageMap Switch::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgEnable, &Switch::HandleMessageEnable),
    MessageMap::Parameter(Def::MsgDisable, &Switch::HandleMessageDisable),
    MessageMap::Fixed(1, &Switch::HandleMessageActivate),
    MessageMap::Fixed(kMsgActivateQuery, &Switch::HandleMessageActivateQuery),
    MessageMap::End(),
};

Switch::Switch(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Switch::~Switch() {
    if (m_pEngineObject && m_pEngineObject->GetModelID() != 0)
        g_pModeldb->Prefetch(m_pEngineObject->GetModelID(), 0, ePrefetchUnlock, true);
    m_olActivator.ReleaseObject();
}

Switch* Switch::Get(Object* object) {
    return object ? dynamic_cast<Switch*>(object->GetQFLObjectUnchecked()) : nullptr;
}

int Switch::Type() const { return ParamInt(Def::SwitchType, kDefault.switchType); }
int Switch::Motion() const { return ParamInt(Def::Type, kDefault.type); }

bool Switch::IsMoving() const { return (m_pEngineObject->GetFlags() & Object::kRunStateMask) != 0; }

int Switch::Initialize(const ObjInitParams* params) {
    m_dwFlags = 0;
    SetEnabled(ParamInt(Def::Enabled, kDefault.enabled) != 0);
    m_fProgress = 0.0f;
    m_vPrevGrab = VECTOR3D();
    const float time = ParamFloat(Def::Time, kDefault.time);
    g_pLand->PreMove(m_pEngineObject);
    if (Motion() == kRotate) {
        m_fRate = time > 0.0f ? 1.0f / time : 0.0f;
        m_fTotal = ParamFloat(Def::Rotation, kDefault.rotation) * kDegrees;
        m_pEngineObject->GetFrameDirty().Rotate(m_fTotal * 0.5f, 0);
    } else {
        m_fTotal = ParamFloat(Def::Distance, kDefault.distance);
        m_fRate = time > 0.0f ? m_fTotal / time : 0.0f;
    }
    g_pLand->PostMove(m_pEngineObject);
    m_vRestPosition = m_pEngineObject->GetPosition();
    m_iSoundHandle = 0;
    if (m_pEngineObject->GetModelID() == 0) return -5;
    g_pModeldb->Prefetch(m_pEngineObject->GetModelID(), 1, ePrefetchLock, true);
    AddObjectToWorld(params);
    if (Actor* actor = m_pEngineObject->GetActor()) StopChannel(actor);
    return 0;
}

int Switch::HandleMessageEnable(Param_Message*) {
    SetEnabled(true);
    return 0;
}

int Switch::HandleMessageDisable(Param_Message*) {
    Disable();
    return 0;
}

int Switch::HandleMessageActivate(Param_Message* message) {
    Activate(message ? message->from : nullptr, nullptr);
    return 0;
}

int Switch::HandleMessageActivateQuery(Param_Message* message) {
    SwitchActivateMsg* query = nullptr;
    if (message && message->size >= sizeof(SwitchActivateMsg))
        query = static_cast<SwitchActivateMsg*>(message->message);
    Activate(message ? message->from : nullptr, query);
    return 0;
}

void Switch::TellReleased() {
    Object* activator = m_olActivator.GetObject();
    if (!activator) return;
    GameMessage released(kMsgReleased, nullptr);
    g_pMessage->Message(m_pEngineObject, activator, &released, sizeof released, 7);
}

void Switch::SendValue(int index) {
    const int value = ParamInt(index, 0);
    if (value == 0) return;
    GameMessage message(static_cast<unsigned int>(value), nullptr);
    g_pMessage->SendEx(m_pEngineObject, &message, sizeof message, 7);
}

void Switch::StartLoop() {
    const DataUnitID sound(static_cast<uint32_t>(ParamInt(Def::OnSound, 0)));
    m_iSoundHandle = sound != 0 ? g_pSounddb->Play(sound, m_pEngineObject->GetPosition(), 1, 0.0f) : 0;
}

void Switch::Activate(Object* activator, SwitchActivateMsg* query) {
    if (!IsEnabled() || IsMoving()) return;
    m_olActivator.SetObject(activator);
    const int type = Type();
    if (type == kOneTime && IsToggled()) {
        TellReleased();
        return;
    }
    SetToggled(!IsToggled());
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_fProgress = 0.0f;
    if (type == kCrank || type == kReset) {
        SetToggled(true);
        StartLoop();
    }
    if (Actor* actor = m_pEngineObject->GetActor())
        PlayOn(actor, DataUnitID(static_cast<uint32_t>(ParamInt(Def::Animation, 0))));
    if (query) query->activated = 1;
}

void Switch::Disable() {
    if (IsResetting()) {
        SetDisabledAfterReset(true);
        return;
    }
    const bool moving = IsMoving();
    TellReleased();
    m_pEngineObject->SetRunState(Object::kRunNever);
    m_fProgress = 0.0f;
    SetEnabled(false);
    // Only a switch stopped in its motion counts as not thrown; one at rest keeps its side, so
    // that the next throw does not turn it past its end.
    if (moving) SetToggled(!IsToggled());
}

bool Switch::MotionFinished() {
    if (Actor* actor = m_pEngineObject->GetActor()) return actor->IsAnimDone(0);
    return m_fProgress >= m_fTotal;
}

void Switch::Step(float dt) {
    g_pLand->PreMove(m_pEngineObject);
    Frame& f = m_pEngineObject->GetFrameDirty();
    if (Motion() == kRotate) {
        float step = m_fRate > 0.0f ? m_fRate * m_fTotal * dt : m_fTotal - m_fProgress;
        m_fProgress += step;
        if (m_fProgress > m_fTotal) {
            step -= m_fProgress - m_fTotal;
            m_fProgress = m_fTotal;
        }
        f.Rotate(IsToggled() ? -step : step, 0);
    } else {
        const float step = m_fRate > 0.0f ? m_fRate * dt : m_fTotal - m_fProgress;
        m_fProgress += step;
        const VECTOR3D up = f.GetAxis(1) * f.invLength.y;
        f.position += up * (IsToggled() ? -step : step);
    }
    g_pLand->PostMove(m_pEngineObject);
}

int Switch::Run() {
    Actor* actor = m_pEngineObject->GetActor();
    const int type = Type();
    if (m_bRestartLoop) {
        // The first run after a load: the record holds no rest position, so it is found back from
        // the progress made along the motion.
        m_bRestartLoop = false;
        if ((type == kCrank || type == kReset) && !IsResetting()) StartLoop();
        m_vRestPosition = m_pEngineObject->GetPosition();
        if (Motion() == kPush) {
            const Frame& f = m_pEngineObject->GetFrame();
            m_vRestPosition -= f.GetAxis(1) * f.invLength.y * (IsToggled() ? -m_fProgress : m_fProgress);
        }
    }
    if (!MotionFinished()) {
        if (type == kCrank) SendValue(IsToggled() ? Def::MsgOn : Def::MsgOff);
        if (!actor) Step(g_GameState.GetTimeStep());
        m_pEngineObject->SetFlags(Object::kRecalcLighting);
        return 0;
    }
    if (actor) actor->DisableAnimation(false);
    if (!IsResetting()) TellReleased();
    if (type == kCrank && m_iSoundHandle != 0) {
        g_pSounddb->PSound_Stop(m_iSoundHandle, 0.0f);
        m_iSoundHandle = 0;
    }
    if (!IsResetting()) {
        int message = Def::MsgOff;
        int sound = Def::OnSound;
        if (!IsToggled() && type != kReset) {
            message = Def::MsgOn;
            sound = Def::OffSound;
        }
        if (type == kReset) {
            m_fRate *= 2.0f;
            SetToggled(false);
            SetResetting(true);
        }
        SendValue(message);
        const DataUnitID id(static_cast<uint32_t>(ParamInt(sound, 0)));
        if (id != 0) m_iSoundHandle = g_pSounddb->Play(id, m_pEngineObject->GetPosition(), 0, 0.0f);
    } else {
        SetResetting(false);
        m_fRate *= 0.5f;
        if (IsDisabledAfterReset()) {
            SetDisabledAfterReset(false);
            Disable();
        }
        SetToggled(false);
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().position = m_vRestPosition;
        g_pLand->PostMove(m_pEngineObject);
    }
    m_fProgress = 0.0f;
    if (!IsResetting()) {
        m_pEngineObject->SetRunState(Object::kRunNever);
        if (actor) StopChannel(actor);
    }
    return 0;
}

VECTOR3D Switch::GrabPosition(const VECTOR3D& hand) {
    const BoundingBox& box = m_pEngineObject->GetBoundingBox();
    float h = box.corner.y + box.edge[1].y;
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D up = f.GetAxis(1) * f.invLength.y;
    if (Motion() == kRotate) {
        h /= f.invLength.y;
        if (Type() != kCrank) {
            const float along = (hand - f.position).Dot(up);
            if (along > 0.2f * h && along < h) h = along;
        }
    }
    return f.position + up * h;
}

VECTOR3D Switch::Velocity(const VECTOR3D& hand) {
    if (!IsMoving()) return VECTOR3D();
    const VECTOR3D grab = GrabPosition(hand);
    const bool first = m_vPrevGrab.x == 0.0f && m_vPrevGrab.y == 0.0f && m_vPrevGrab.z == 0.0f;
    const VECTOR3D v = first ? VECTOR3D() : grab - m_vPrevGrab;
    m_vPrevGrab = grab;
    return v;
}

int Switch::Save(DataResource* r) {
    r->Write(m_fProgress);
    r->Write(m_iSoundHandle);
    r->Write(m_fRate);
    r->Write(static_cast<unsigned int>(m_dwFlags));
    m_olActivator.Save(r);
    return 0;
}

int Switch::Load(DataResource* r) {
    int handle = 0;
    unsigned int flags = 0;
    r->Read(&m_fProgress);
    r->Read(&handle);
    r->Read(&m_fRate);
    r->Read(&flags);
    m_dwFlags = flags;
    // A link's Load takes the saved object without letting go of the one it held.
    m_olActivator.ReleaseObject();
    m_olActivator.Load(r);
    m_fTotal = Motion() == kRotate ? ParamFloat(Def::Rotation, kDefault.rotation) * kDegrees
                                   : ParamFloat(Def::Distance, kDefault.distance);
    m_iSoundHandle = 0;
    m_bRestartLoop = true;
    return 0;
}
