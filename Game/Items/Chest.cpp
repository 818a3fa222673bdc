#include "Game/Items/Chest.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Items/Item.h"
#include "Shared/DataResource.h"

namespace {

// What the chest does where its template lacks a parameter.
constexpr struct {
    int initialState = Chest::kClosed;
    int opensFrom = 0;
    float spewSpeed = 3000.0f;
    float spewAngle = 45.0f;
    float spewDelay = 1.5f;
    int spewObj = -1;
} kDefault;

constexpr float kDegrees = 0.017453292f;
constexpr unsigned int kMsgOn = 1;

Output* Console() { return g_pDebug ? g_pDebug->GetOutput() : nullptr; }

}  // namespace

const MessageMap Chest::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgUnlock, &Chest::HandleMessageUnlock),
    MessageMap::End(),
};

Chest::Chest(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Chest::~Chest() { m_olLid.ReleaseObject(); }

int Chest::Initialize(const ObjInitParams* params) {
    m_iState = kClosed;
    m_fSpewDelay = ParamFloat(Def::SpewDelay, kDefault.spewDelay);
    AddObjectToWorld(params);
    const BoundingBox& box = m_pEngineObject->GetWorldSpaceBoundingBox();
    box.GetCenter(m_vSpewOrigin);
    m_vSpewOrigin.y = box.corner.y + box.edge[1].y;
    if (box.edge[2].Mag2() < box.edge[0].Mag2()) {
        m_vFront = -box.edge[2];
        m_vAcross = -box.edge[0];
    } else {
        m_vFront = -box.edge[0];
        m_vAcross = -box.edge[2];
    }
    return 0;
}

// The loot is hidden and checked; the lid is the first child. A chest designed locked is locked
// with a lid or without one.
int Chest::FirstRun() {
    LinkManager& links = m_pEngineObject->GetLinks();
    for (int i = links.GetCount() - 1; i >= 0; --i) {
        Object* o = links.GetObject(i);
        if (!o) continue;
        o->Show(false);
        if (o->GetObjectType() != Item::kItemType) {
            if (Output* out = Console()) out->Error("Must be linked to OBJTYPE_ITEM");
            links.GetLink(i).ReleaseObject();
            links.GetObject(i);  // an empty link is removed as it is read
        }
    }
    if (ChildrenListNode* children = g_pObjectManager->FindChildList(m_pEngineObject)) {
        Object* lid = children->GetChildren().GetCount() > 0 ? children->GetChildren().GetObject(0) : nullptr;
        if (!lid) return -6;
        m_olLid.ReleaseObject();
        m_olLid.SetObject(lid);
    }
    if (ParamInt(Def::InitialState, kDefault.initialState) == kLocked) {
        m_iState = kLocked;
        m_pEngineObject->SetDetectState(Object::kDetectNever);
    }
    m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

int Chest::Run() {
    if (m_iState != kOpened) return FirstRun();
    m_fSpewDelay -= g_GameState.GetTimeStep();
    if (m_fSpewDelay > 0.0f) return 0;
    if (SpewLoot() == 0)
        m_fSpewDelay = 0.0f;
    else
        m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

int Chest::Detect() {
    Object* player = g_pObjectManager->GetPlayerObject();
    if (!player) return 0;
    const VECTOR3D d = player->GetPosition() - m_pEngineObject->GetPosition();
    const float s = m_vFront.Dot(d);
    const float r = m_pEngineObject->GetWorldSpaceBSphere().radius + kApproach;
    const bool front = ParamInt(Def::OpensFrom, kDefault.opensFrom) == 0;
    if (d.Mag2() < r * r && (front ? s > 0.0f : -s > 0.0f)) OpenMe();
    return 0;
}

void Chest::OpenMe() {
    if (m_iState == kOpened) return;
    m_iState = kOpened;
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_pEngineObject->SetDetectState(Object::kDetectNever);
    if (Object* lid = m_olLid.GetObject()) {
        GameMessage on(kMsgOn, nullptr);
        g_pMessage->Message(m_pEngineObject, lid, &on, sizeof on, 7);
    } else if (Output* out = Console()) {
        const VECTOR3D& at = m_pEngineObject->GetPosition();
        out->Error("Chest at %d %d does not have a lid!", static_cast<int>(at.x / 2048.0f),
                   static_cast<int>(at.z / 2048.0f));
    }
}

// The loot starts its drop (collider and walker) before it is thrown, so that it lands on the
// chest's platform as well as on the landscape.
int Chest::SpewLoot() {
    LinkManager& links = m_pEngineObject->GetLinks();
    for (int i = 0; i < links.GetCount(); ++i)
        if (Object* o = links.GetObject(i))
            if (o->Prefetch(0) == 2) return 0;
    const int n = links.GetCount();
    const float d = m_vFront.Mag(), w = m_vAcross.Mag();
    const float a = d > 0.0f ? std::atan(w / d) : 0.0f;
    const float step = 2.0f * a / static_cast<float>(n + 1);
    if (d > 0.0f) m_vFront = m_vFront * (ParamFloat(Def::SpewSpeed, kDefault.spewSpeed) / d);
    VECTOR3D axis = m_vAcross;
    axis.Normalize();
    m_vFront.Rotate(-(ParamFloat(Def::SpewAngle, kDefault.spewAngle) * kDegrees), axis);
    for (int k = 1; k <= n; ++k) {
        Object* o = links.GetObject(k - 1);
        if (!o) continue;
        g_pLand->PreMove(o);
        o->GetFrameDirty().position = m_vSpewOrigin;
        g_pLand->PostMove(o);
        o->Show(true);
        if (Item* item = Item::Get(o)) {
            VECTOR3D v = m_vFront;
            v.Rotate(a - static_cast<float>(k) * step, VECTOR3D::vUnitAxisY);
            item->Launch(v);
        }
    }
    const int gen = ParamInt(Def::SpewObj, kDefault.spewObj);
    if (gen != -1) {
        SimpleFrame frame = m_pEngineObject->GetFrame();
        frame.position = m_vSpewOrigin;
        g_pObjectManager->SpawnObject(m_pEngineObject, &frame, nullptr, gen);
    }
    int count = 0;
    const int* instances = ParamList(Def::ObjectsToSendTo, &count);
    const unsigned int message =
        static_cast<unsigned int>(ParamInt(Def::OpenSendMsg, static_cast<int>(kMsgOn)));
    for (int i = 0; i < count && g_pLevelObj; ++i)
        if (Object* to = g_pLevelObj->GetObjectByInstanceId(instances[i])) {
            GameMessage m(message, nullptr);
            g_pMessage->Message(m_pEngineObject, to, &m, sizeof m, 7);
        }
    return 1;
}

int Chest::HandleMessageUnlock(Param_Message*) {
    if (m_iState != kLocked) return 0;
    m_pEngineObject->SetDetectState(Object::kDetectVisible);
    m_iState = kClosed;
    return 0;
}

int Chest::Save(DataResource* r) {
    r->Write(m_fSpewDelay);
    r->Write(m_iState);
    m_vFront.Save(r);
    m_vAcross.Save(r);
    m_vSpewOrigin.Save(r);
    m_olLid.Save(r);
    return 0;
}

int Chest::Load(DataResource* r) {
    r->Read(&m_fSpewDelay);
    r->Read(&m_iState);
    m_vFront.Load(r);
    m_vAcross.Load(r);
    m_vSpewOrigin.Load(r);
    m_olLid.Load(r);
    return 0;
}
