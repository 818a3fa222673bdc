#include "Game/Level/PressurePlate.h"

#include "Engine/Collide/Collision.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/ColliderObject.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    float sinkDist = 1000.0f;
    float sinkSpeed = 1000.0f;
    float riseSpeed = 500.0f;
    int initState = PressurePlate::kInitDown;
    int stayDown = 0;
    int onMessage = PressurePlate::kRise;
    int sendTrigger = PressurePlate::kReachedTop;
    int playerOnly = 0;
} kDefault;

constexpr unsigned int kPlayerType = 3;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

}  // namespace

const MessageMap PressurePlate::s_msgmap[] = {
    MessageMap::Fixed(1, &PressurePlate::HandleMessageActivate),
    MessageMap::End(),
};

PressurePlate::PressurePlate(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

PressurePlate::~PressurePlate() {
    if (m_pEngineObject && m_pEngineObject->GetModelID() != 0)
        g_pModeldb->Prefetch(m_pEngineObject->GetModelID(), 0, ePrefetchUnlock, true);
}

int PressurePlate::Initialize(const ObjInitParams* params) {
    m_iPressTimer = 0;
    m_fTopHeight = m_pEngineObject->GetPosition().y;
    m_fSinkSpeed = ParamFloat(Def::SinkSpeed, kDefault.sinkSpeed);
    m_fRiseSpeed = ParamFloat(Def::RiseSpeed, kDefault.riseSpeed);
    m_iInitState = ParamInt(Def::InitState, kDefault.initState);
    m_iTriggerMode = ParamInt(Def::OnMessage, kDefault.onMessage);
    m_iSendMode = ParamInt(Def::SendTrigger, kDefault.sendTrigger);
    m_iState = kUp;
    m_bEnabled = 1;
    if (m_iInitState == kInitDown) {
        g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->GetFrameDirty().position.y -= ParamFloat(Def::SinkDist, kDefault.sinkDist);
        g_pLand->PostMove(m_pEngineObject);
        m_iState = kDown;
        if (ParamInt(Def::StayDown, kDefault.stayDown) == 0) {
            m_pEngineObject->SetRunState(Object::kRunAlways);
            m_pEngineObject->SetDetectState(Object::kDetectAlways);
        }
    }
    if (m_iTriggerMode == kEnable) m_bEnabled = 0;
    if (m_pEngineObject->GetModelID() == 0) return -5;
    g_pModeldb->Prefetch(m_pEngineObject->GetModelID(), 1, ePrefetchLock, true);
    AddObjectToWorld(params);
    return 0;
}

bool PressurePlate::IsAbove(Object* object) const {
    if (!object) return false;
    const BoundingBox& b = m_pEngineObject->GetBoundingBox();
    const BoundingBox& c = object->GetBoundingBox();
    const VECTOR3D& p = m_pEngineObject->GetPosition();
    const VECTOR3D& o = object->GetPosition();
    const float margin = (c.edge[0].x + c.edge[2].z) / 8.0f;
    const float cx = o.x + c.corner.x + 0.5f * (c.edge[0].x + c.edge[1].x + c.edge[2].x);
    const float cz = o.z + c.corner.z + 0.5f * (c.edge[0].z + c.edge[1].z + c.edge[2].z);
    const float x0 = p.x + b.corner.x, x1 = x0 + b.edge[0].x;
    const float z0 = p.z + b.corner.z, z1 = z0 + b.edge[2].z;
    const bool inX = cx + margin >= x0 && cx - margin <= x1;
    const bool inZ = cz + margin >= z0 && cz - margin <= z1;
    return inX && inZ && o.y >= p.y + b.corner.y + b.edge[1].y;
}

int PressurePlate::ReceiveCollision(Param_Collide* collision) {
    if (!m_bEnabled || !collision || !collision->m_pOther) return 0;
    Object* other = collision->m_pOther;
    if (ClassOf(other) == ColliderObject::kClassId) {
        auto* proxy = dynamic_cast<ColliderObject*>(other->GetQFLObject());
        if (proxy && proxy->GetOwner()) other = proxy->GetOwner();
    }
    const bool counts =
        other->GetObjectType() == kPlayerType ||
        (ClassOf(other) == PushableDef::kClassId && ParamInt(Def::PlayerOnly, kDefault.playerOnly) == 0);
    if (!counts || !IsAbove(other)) return 0;
    m_iPressTimer = kPressFrames;
    if (m_iState == kUp) {
        const DataUnitID sound(static_cast<uint32_t>(ParamInt(Def::SinkSound, 0)));
        if (sound != 0) g_pSounddb->Play(sound, m_pEngineObject->GetPosition(), 0, 0.0f);
        m_iState = kSinking;
    }
    if ((m_pEngineObject->GetFlags() & Object::kRunStateMask) == 0) {
        m_pEngineObject->SetRunState(Object::kRunAlways);
        m_pEngineObject->SetDetectState(Object::kDetectAlways);
    }
    return 0;
}

void PressurePlate::StartRising(bool sound) {
    const DataUnitID id(static_cast<uint32_t>(ParamInt(Def::RiseSound, 0)));
    if (sound && id != 0) g_pSounddb->Play(id, m_pEngineObject->GetPosition(), 0, 0.0f);
    m_iState = kRising;
}

int PressurePlate::HandleMessageActivate(Param_Message* message) {
    if (m_iTriggerMode == kEnable || m_iTriggerMode == kBoth) m_bEnabled = 1;
    const unsigned int value = message && message->message ? message->message->GetMsgValue() & 0xFFFFu : 0;
    if (m_iTriggerMode == kEnable || m_iPressTimer != 0 || value != 1) return 0;
    if (m_iState == kDown) {
        StartRising(true);
    } else if (m_iState == kSinking) {
        StartRising(false);
    } else {
        return 0;
    }
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_pEngineObject->SetDetectState(Object::kDetectAlways);
    return 0;
}

int PressurePlate::Run() {
    const float dt = g_GameState.GetTimeStep();
    if ((m_iState == kDown || m_iState == kSinking) && m_iPressTimer > 0) --m_iPressTimer;
    if (m_iState == kDown && m_iPressTimer == 0 && ParamInt(Def::StayDown, kDefault.stayDown) == 0)
        StartRising(true);
    const float bottom = m_fTopHeight - ParamFloat(Def::SinkDist, kDefault.sinkDist);
    if (m_iState == kSinking) {
        g_pLand->PreMove(m_pEngineObject);
        float& y = m_pEngineObject->GetFrameDirty().position.y;
        y -= m_fSinkSpeed * dt;
        const bool arrived = y <= bottom;
        if (arrived) y = bottom;
        g_pLand->PostMove(m_pEngineObject);
        if (arrived) {
            m_iState = kDown;
            if (m_iSendMode == kReachedBottom || m_iSendMode == kSendBoth)
                g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgBottom, nullptr);
        }
    } else if (m_iState == kRising) {
        g_pLand->PreMove(m_pEngineObject);
        float& y = m_pEngineObject->GetFrameDirty().position.y;
        y += m_fRiseSpeed * dt;
        const bool arrived = y >= m_fTopHeight;
        if (arrived) y = m_fTopHeight;
        g_pLand->PostMove(m_pEngineObject);
        if (arrived) {
            m_iState = kUp;
            m_pEngineObject->SetRunState(Object::kRunNever);
            m_pEngineObject->SetDetectState(Object::kDetectNever);
            if (m_iSendMode == kReachedTop || m_iSendMode == kSendBoth)
                g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgTop, nullptr);
        }
    }
    return 0;
}

int PressurePlate::Save(DataResource* r) {
    r->Write(static_cast<int>(m_iState));
    r->Write(static_cast<int>(m_iInitState));
    r->Write(static_cast<int>(m_iTriggerMode));
    r->Write(static_cast<int>(m_iSendMode));
    r->Write(m_bEnabled != 0);
    r->Write(static_cast<int>(m_iPressTimer));
    r->Write(m_fTopHeight);
    r->Write(m_fSinkSpeed);
    r->Write(m_fRiseSpeed);
    return 0;
}

int PressurePlate::Load(DataResource* r) {
    int v = 0;
    bool enabled = true;
    r->Read(&v);
    m_iState = v;
    r->Read(&v);
    m_iInitState = v;
    r->Read(&v);
    m_iTriggerMode = v;
    r->Read(&v);
    m_iSendMode = v;
    r->Read(&enabled);
    m_bEnabled = enabled ? 1 : 0;
    r->Read(&v);
    m_iPressTimer = v;
    r->Read(&m_fTopHeight);
    r->Read(&m_fSinkSpeed);
    r->Read(&m_fRiseSpeed);
    return 0;
}
