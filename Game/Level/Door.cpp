#include "Game/Level/Door.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr struct {
    int dir = Door::kClockwise;
    int locked = 0;
    int lockBehind = 0;
    int autoOpen = 1;
    float openDist = 6000.0f;
    float closeDist = 9000.0f;
    float deltaHeight = 2000.0f;
    float openAngle = 1.57f;
    float angOpenSpeed = 1.5f;
    float angOpenAccel = 0.9f;
    int numBounces = 0;
    float bounceMultiplier = 0.15f;
    float openSpeed = 2000.0f;
    float closeSpeed = 2000.0f;
    float distance = 2000.0f;
} kDefault;

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

}  // namespace

bool Door::s_bTrace = false;

const MessageMap Door::s_msgmap[] = {
    MessageMap::Fixed(1, &Door::HandleMessageOn),
    MessageMap::Fixed(2, &Door::HandleMessageOff),
    MessageMap::Parameter(Def::MsgLock, &Door::HandleMessageLock),
    MessageMap::Parameter(Def::MsgUnlock, &Door::HandleMessageUnlock),
    MessageMap::End(),
};

Door::Door(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Door::~Door() {
    if (m_iLoopHandle != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_iLoopHandle, 0.0f);
    m_iLoopHandle = 0;
    m_daCompanions.Clear();
}

bool Door::IsSwinging() const { return ParamInt(Def::Dir, kDefault.dir) < kUp; }

bool Door::ShouldAutoOpen() const { return ParamInt(Def::AutoOpen, kDefault.autoOpen) != 0 && !IsLocked(); }

int Door::Initialize(const ObjInitParams* params) {
    m_fAngularSpeed = 0.0f;
    m_fSwingAngle = 0.0f;
    m_fSlideOffset = 0.0f;
    m_iLoopHandle = 0;
    m_iCurrentState = 0;
    m_iTargetState = 0;
    m_bLocked = ParamInt(Def::Locked, kDefault.locked) != 0;
    if (ShouldAutoOpen()) m_pEngineObject->SetRunState(Object::kRunVisible);
    const float open = ParamFloat(Def::OpenDist, kDefault.openDist);
    const float close = ParamFloat(Def::CloseDist, kDefault.closeDist);
    m_fAutoOpenDist2 = open * open;
    m_fAutoCloseDist2 = close * close;
    m_daCompanions.Clear();
    if (m_pEngineObject->GetModelID() == 0 && g_pDebug && g_pDebug->GetOutput())
        g_pDebug->GetOutput()->Error("Door: I have no model, that ain't good.");
    AddObjectToWorld(params);
    return 0;
}

int Door::Run() {
    if (m_bFindCompanions) {
        m_bFindCompanions = 0;
        if (m_pEngineObject->RunState() == Object::kRunAlways) GetCompanionVectors();
    }
    CheckForAutoOpenOrClose();
    if (m_pEngineObject->RunState() == Object::kRunAlways) {
        if (IsSwinging())
            UpdateOpenDoor();
        else
            UpdateRaiseDoor();
    }
    if (s_bTrace) Trace();
    return 0;
}

void Door::Trace() const {
    const uint32_t id =
        static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex()));
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const VECTOR3D leaf = m_pEngineObject->GetFrame().GetAxis(0);
    char line[256];
    std::snprintf(line, sizeof line,
                  "door %u:%u %.1f %.1f %.1f state %d target %d%s angle %.4f slide %.1f leaf %.4f %.4f\n",
                  id >> 16, id & 0xFFFFu, static_cast<double>(at.x), static_cast<double>(at.y),
                  static_cast<double>(at.z), m_iCurrentState, m_iTargetState, IsLocked() ? " locked" : "",
                  static_cast<double>(m_fSwingAngle), static_cast<double>(m_fSlideOffset),
                  static_cast<double>(leaf.x), static_cast<double>(leaf.z));
    OutputDebugString(line);
}

void Door::Ask(bool open) {
    if (IsSwinging())
        Open(open);
    else
        RaiseDoor(open);
}

void Door::CheckForAutoOpenOrClose() {
    if (ParamInt(Def::AutoOpen, kDefault.autoOpen) == 0) return;
    Object* player = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    if (!player) return;
    const VECTOR3D d = player->GetPosition() - m_pEngineObject->GetPosition();
    if (std::fabs(d.y) > ParamFloat(Def::DeltaHeight, kDefault.deltaHeight))
        Ask(false);
    else if (d.Mag2() <= m_fAutoOpenDist2)
        Ask(true);
    else if (d.Mag2() >= m_fAutoCloseDist2)
        Ask(false);
}

void Door::PlayAtDoor(int index) {
    const DataUnitID sound(static_cast<uint32_t>(ParamInt(index, 0)));
    if (sound != 0 && g_pSounddb) g_pSounddb->Play(sound, m_pEngineObject->GetPosition(), 0, 0.0f);
}

void Door::StopLoop() {
    if (m_iLoopHandle != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_iLoopHandle, 0.0f);
    m_iLoopHandle = 0;
}

void Door::StartLoop(int index) {
    StopLoop();
    const DataUnitID sound(static_cast<uint32_t>(ParamInt(index, 0)));
    if (sound != 0 && g_pSounddb)
        m_iLoopHandle = g_pSounddb->Play(sound, m_pEngineObject->GetPosition(), 1, 0.0f);
}

void Door::Open(bool open) {
    if (m_pEngineObject->GetModelID() == 0) return;
    GetCompanionVectors();
    if (IsLocked()) {
        PlayItsLockedSound();
        return;
    }
    if (IsSliding()) return;
    if (open && m_iTargetState != 0) return;
    if (!open && m_iTargetState == 0) return;
    m_iSwingSign = ParamInt(Def::Dir, kDefault.dir) == kClockwise ? 1 : -1;
    const int target = m_iTargetState + (open ? 1 : -1);
    if (target < -1 || target > 1) return;
    m_iDriveDirection = target - m_iTargetState;
    m_iTargetState = target;
    m_iBounceCount = 0;
    m_fAngularSpeed = ParamFloat(Def::AngOpenSpeed, kDefault.angOpenSpeed);
    PlayAtDoor(open ? Def::OpenStartSound : Def::CloseStartSound);
    StartLoop(open ? Def::OpenLoopSound : Def::CloseLoopSound);
    if (m_iCurrentState == 0) g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgOpen, nullptr);
    m_pEngineObject->SetRunState(Object::kRunAlways);
}

void Door::RestAfterSwing() {
    m_fAngularSpeed = 0.0f;
    m_iCurrentState = m_iTargetState;
    if (m_iTargetState == 0) {
        if (ParamInt(Def::LockBehind, kDefault.lockBehind) != 0) m_bLocked = 1;
        g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgClose, nullptr);
    }
    StopLoop();
    PlayAtDoor(m_iTargetState == 0 ? Def::CloseStopSound : Def::OpenStopSound);
    m_pEngineObject->SetRunState(ShouldAutoOpen() ? Object::kRunVisible : Object::kRunNever);
}

void Door::UpdateOpenDoor() {
    const float dt = g_GameState.GetTimeStep();
    const float openAngle = ParamFloat(Def::OpenAngle, kDefault.openAngle);
    float step = m_fAngularSpeed * dt;
    m_fAngularSpeed +=
        ParamFloat(Def::AngOpenAccel, kDefault.angOpenAccel) * static_cast<float>(m_iDriveDirection) * dt;
    if (m_iTargetState == 0 && std::fabs(m_fSwingAngle) > openAngle) {
        // Pushed past its open angle: from here the door heads back toward closed.
        const int s = Sign(openAngle - m_fSwingAngle);
        m_iDriveDirection = s;
        step = std::fabs(step) * static_cast<float>(s);
        m_fAngularSpeed = std::fabs(m_fAngularSpeed) * static_cast<float>(s);
    }
    bool stop;
    if (m_iTargetState == 0) {
        const float a = m_fSwingAngle;
        stop =
            (a > 0.0f && a + step <= 0.0f) || (a < 0.0f && a + step >= 0.0f) || (a == 0.0f && step != 0.0f);
    } else {
        stop = std::fabs(m_fSwingAngle) > openAngle;
    }
    g_pLand->PreMove(m_pEngineObject);
    if (!stop) {
        m_pEngineObject->GetFrameDirty().Rotate(step * static_cast<float>(m_iSwingSign), 1);
        m_pEngineObject->RecalculateLighting();
        m_fSwingAngle += step;
    } else {
        if (m_iTargetState == 1) {
            // A bounce against the open stop.
            m_fAngularSpeed = -m_fAngularSpeed;
            const float back = m_fAngularSpeed * dt;
            m_pEngineObject->GetFrameDirty().Rotate(back * static_cast<float>(m_iSwingSign), 1);
            m_fSwingAngle += back;
            m_fAngularSpeed *=
                std::clamp(ParamFloat(Def::BounceMultiplier, kDefault.bounceMultiplier), 0.0f, 0.5f);
            ++m_iBounceCount;
        }
        if (m_iBounceCount >= ParamInt(Def::NumBounces, kDefault.numBounces) || m_iTargetState == 0)
            RestAfterSwing();
        PlayAtDoor(Def::BangSound);
    }
    g_pLand->PostMove(m_pEngineObject);
    UpdateCompanionPositions();
}

void Door::RaiseDoor(bool open) {
    if (open && m_iTargetState != 0) return;
    if (!open && m_iTargetState == 0) return;
    if (IsLocked()) return;
    GetCompanionVectors();
    // Only a slide in progress is turned: a door resting in run state 4 that flipped its state
    // here would flip it back on arrival and call itself open once closed.
    if (m_pEngineObject->RunState() == Object::kRunAlways) {
        // A slide turned back midway goes on from the same point of the other direction.
        const float distance = ParamFloat(Def::Distance, kDefault.distance);
        if (m_fSlideOffset > 0.0f)
            m_fSlideOffset -= distance;
        else if (m_fSlideOffset < 0.0f)
            m_fSlideOffset += distance;
        m_iCurrentState = !m_iCurrentState;
    }
    m_iTargetState = !m_iTargetState;
    StopLoop();
    if (open) {
        PlayAtDoor(Def::OpenStartSound);
        StartLoop(Def::OpenLoopSound);
        g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgOpen, nullptr);
    } else {
        PlayAtDoor(Def::CloseStartSound);
        StartLoop(Def::CloseLoopSound);
    }
    m_pEngineObject->SetRunState(Object::kRunAlways);
}

void Door::UpdateRaiseDoor() {
    const float dt = g_GameState.GetTimeStep();
    const float distance = ParamFloat(Def::Distance, kDefault.distance);
    const bool opening = m_iTargetState != 0;
    bool arrived;
    float step;
    if (opening) {
        arrived = m_fSlideOffset >= distance;
        step = std::min(ParamFloat(Def::OpenSpeed, kDefault.openSpeed) * dt, distance - m_fSlideOffset);
    } else {
        arrived = m_fSlideOffset <= -distance;
        step = std::max(-ParamFloat(Def::CloseSpeed, kDefault.closeSpeed) * dt, -distance - m_fSlideOffset);
    }
    g_pLand->PreMove(m_pEngineObject);
    if (arrived) {
        m_fSlideOffset = 0.0f;
        m_iCurrentState = !m_iCurrentState;
        m_pEngineObject->SetRunState(Object::kRunVisible);
        StopLoop();
        if (!opening) g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgClose, nullptr);
        PlayAtDoor(opening ? Def::OpenStopSound : Def::CloseStopSound);
    } else {
        VECTOR3D& p = m_pEngineObject->GetFrameDirty().position;
        switch (ParamInt(Def::Dir, kDefault.dir)) {
            case kUp:
                p.y += step;
                break;
            case kDown:
                p.y -= step;
                break;
            case kLeft:
                p.x -= step;
                break;
            default:
                p.x += step;
                break;
        }
        m_fSlideOffset += step;
    }
    g_pLand->PostMove(m_pEngineObject);
    UpdateCompanionPositions();
}

void Door::GetCompanionVectors() {
    LinkManager& links = m_pEngineObject->GetLinks();
    m_daCompanions.SetSize(links.GetCount());
    const Frame& f = m_pEngineObject->GetFrame();
    LinkWalker walk;
    walk.SetObject(m_pEngineObject);
    int i = 0;
    while (Object* companion = walk.Next()) {
        if (i < m_daCompanions.Count())
            m_daCompanions[i] = f.TransformVectorToFrame(companion->GetPosition() - f.position);
        ++i;
    }
}

void Door::UpdateCompanionPositions() {
    const Frame& door = m_pEngineObject->GetFrame();
    LinkWalker walk;
    walk.SetObject(m_pEngineObject);
    int i = 0;
    while (Object* companion = walk.Next()) {
        if (i >= m_daCompanions.Count()) break;
        g_pLand->PreMove(companion);
        const VECTOR3D at = door.position + door.RotateVector(m_daCompanions[i]);
        Frame& c = companion->GetFrameDirty();
        if (IsSwinging()) {
            const VECTOR3D a = c.GetAxis(0) * c.invLength.x, b = door.GetAxis(0) * door.invLength.x;
            if (a.Dot(b) >= 0.0f) {
                c = door;
            } else {
                // Facing the other way: the door's orientation turned half a turn about its up axis.
                c.SetAxis(0, door.GetAxis(0) * -door.invLength.x);
                c.SetAxis(1, door.GetAxis(1) * door.invLength.y);
                c.SetAxis(2, door.GetAxis(2) * -door.invLength.z);
                c.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
            }
        }
        c.position = at;
        g_pLand->PostMove(companion);
        ++i;
    }
    const unsigned int run = m_pEngineObject->RunState();
    if (run != Object::kRunVisible && run != Object::kRunAlways) m_daCompanions.Clear();
}

void Door::PlayItsLockedSound() {
    Object* player = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    if (!player || !player->GetQFLObject()) return;
    int count = 0;
    int* list = ParamList(Def::ItsLockedSound, &count);
    if (!list || count <= 0 || !g_pSounddb) return;
    const DataUnitID sound = g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(list), count,
                                                        count > 1 ? PresentationRand() % count : -1, -1);
    if (Player* hero = Player::Get(player)) hero->PlayVocalSound(sound);
}

int Door::HandleMessageOn(Param_Message*) {
    if (IsSwinging())
        Open(true);
    else if (m_iTargetState == 0)
        RaiseDoor(true);
    return 0;
}

int Door::HandleMessageOff(Param_Message*) {
    if (!IsSwinging()) {
        if (m_iTargetState == 1) RaiseDoor(false);
        return 0;
    }
    if (m_iTargetState == m_iCurrentState || m_iTargetState == 0) {
        if (m_iCurrentState != 0) Open(false);
        return 0;
    }
    // Opening: turned back where it stands, without sounds or messages.
    m_iDriveDirection = -m_iTargetState;
    m_iCurrentState = m_iTargetState;
    m_iTargetState = 0;
    m_fAngularSpeed = -std::fabs(m_fAngularSpeed);
    return 0;
}

int Door::HandleMessageLock(Param_Message*) {
    m_bLocked = 1;
    return 0;
}

int Door::HandleMessageUnlock(Param_Message*) {
    m_bLocked = 0;
    if (ShouldAutoOpen() && m_pEngineObject->RunState() != Object::kRunAlways)
        m_pEngineObject->SetRunState(Object::kRunVisible);
    return 0;
}

int Door::Save(DataResource* r) {
    r->Write(m_bLocked);
    r->Write(m_iDriveDirection);
    r->Write(m_iCurrentState);
    r->Write(m_iTargetState);
    r->Write(m_fAngularSpeed);
    r->Write(m_fSwingAngle);
    r->Write(m_fSlideOffset);
    r->Write(m_fAutoOpenDist2);
    r->Write(m_fAutoCloseDist2);
    return 0;
}

int Door::Load(DataResource* r) {
    r->Read(&m_bLocked);
    r->Read(&m_iDriveDirection);
    r->Read(&m_iCurrentState);
    r->Read(&m_iTargetState);
    r->Read(&m_fAngularSpeed);
    r->Read(&m_fSwingAngle);
    r->Read(&m_fSlideOffset);
    r->Read(&m_fAutoOpenDist2);
    r->Read(&m_fAutoCloseDist2);
    // The record holds neither the swing's sign nor the companions' offsets: a door saved in
    // motion takes them again, or its frame would stand still and its companions stay behind.
    m_iSwingSign = ParamInt(Def::Dir, kDefault.dir) == kClockwise ? 1 : -1;
    m_iLoopHandle = 0;
    // Taken at the first run, once the companions the links name have been loaded too.
    m_bFindCompanions = 1;
    return 0;
}
