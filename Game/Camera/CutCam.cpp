#include "Game/Camera/CutCam.h"

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Core/PseudoJoystick.h"
#include "Shared/DataResource.h"

namespace {

// What the cut does where its template lacks a parameter.
constexpr struct {
    int cutType = CutCam::kEndOnEvent;
    float duration = 3.0f;
    int lockPlayer = 0;
    int trackInstance = 0;
    float playerMoveLockAngle = 90.0f;
} kDefault;

GameCamera* TheCamera() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return camera ? GameCamera::Get(camera) : nullptr;
}

}  // namespace

const MessageMap CutCam::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgStartCut, &CutCam::HandleMessageActivate),
    MessageMap::Parameter(Def::MsgEndCut, &CutCam::HandleMessageDeactivate),
    MessageMap::End(),
};

CutCam::CutCam(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

CutCam::~CutCam() {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
}

int CutCam::Initialize(const ObjInitParams*) {
    m_rElapsed = 0.0f;
    // The marker model is for the level's author only.
    if (m_pEngineObject->HasModel()) m_pEngineObject->FreeModel(true, true);
    return 0;
}

int CutCam::RestoreMethod() const { return m_pEngineObject->RunState() != Object::kRunAlways ? 1 : 0; }

int CutCam::Run() {
    m_rElapsed += g_pGameState->GetTimeStep();
    if (ParamInt(Def::CutType, kDefault.cutType) == kEndOnTime &&
        ParamFloat(Def::Duration, kDefault.duration) < m_rElapsed)
        return Deactivate();
    return 0;
}

Object* CutCam::GetTrackObject() const {
    const int instance = ParamInt(Def::TrackInstance, kDefault.trackInstance);
    if (instance && g_pLevelObj)
        if (Object* o = g_pLevelObj->GetObjectByInstanceId(instance)) return o;
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    return links.Next();
}

int CutCam::HandleMessageActivate(Param_Message*) {
    Object* cameraObject = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    GameCamera* camera = TheCamera();
    if (!camera) return 0;
    CutCam* prev = camera->GetCutCam();
    if (camera->GetCameraMode() == eCameraFixed && prev) {
        // A cut follows a cut: the hero keeps its heading across the change of view, and the view
        // to return to stays the one from before the first cut.
        g_pjsMove.Lock(ParamFloat(Def::PlayerMoveLockAngle, kDefault.playerMoveLockAngle),
                       cameraObject->GetFrame().NAxis(0));
        m_frInitial = prev->m_frInitial;
        prev->m_pEngineObject->SetRunState(0);
        // The previous cut's locks go with it; this cut locks again under its own identity.
        if (prev != this && g_pDeviceManager) g_pDeviceManager->UnlockCommand(&prev->m_InputUser, -1);
    } else {
        camera->SetCameraMode(eCameraFixed);
        m_frInitial = cameraObject->GetFrame();
    }
    camera->SetCameraTargetFrame(m_pEngineObject->GetFrame());
    camera->SetCutCam(m_pEngineObject);
    m_rElapsed = 0.0f;
    if (ParamInt(Def::LockPlayer, kDefault.lockPlayer) != 0 && g_pDeviceManager)
        g_pDeviceManager->LockCommand(&m_InputUser, -1, false);
    Object* track = GetTrackObject();
    g_pLand->PreMove(cameraObject);
    Frame& frame = cameraObject->GetFrameDirty();
    const VECTOR3D at = m_pEngineObject->GetPosition();
    frame = m_pEngineObject->GetFrame();
    frame.position = at;
    cameraObject->Moved();
    g_pLand->PostMove(cameraObject);
    camera->SetTrackObject(track);
    m_pEngineObject->SetRunState(Object::kRunAlways);
    return 0;
}

int CutCam::HandleMessageDeactivate(Param_Message*) {
    if (ParamInt(Def::CutType, kDefault.cutType) != kEndOnEvent) return 0;
    GameCamera* camera = TheCamera();
    if (!camera) return 0;
    if (CutCam* active = camera->GetCutCam()) active->Deactivate();
    return 0;
}

int CutCam::Deactivate() {
    Object* cameraObject = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!cameraObject) return 0;
    g_pLand->PreMove(cameraObject);
    cameraObject->GetFrameDirty() = m_frInitial;
    cameraObject->Moved();
    g_pLand->PostMove(cameraObject);
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
    m_pEngineObject->SetRunState(0);
    if (GameCamera* camera = GameCamera::Get(cameraObject)) {
        // A view held fixed before the cut is held where it was: the mode comes back with no cut
        // in force, or it would take the cut's place again.
        camera->SetCutCam(nullptr);
        camera->SetCameraTargetFrame(m_frInitial);
        camera->RestorePrevCamMode();
    }
    m_rElapsed = 0.0f;
    return 0;
}

int CutCam::Save(DataResource* r) {
    r->Write(m_rElapsed);
    r->WriteData(&m_frInitial, sizeof(Frame));
    return 0;
}

int CutCam::Load(DataResource* r) {
    r->Read(&m_rElapsed);
    unsigned int size = sizeof(Frame);
    r->ReadData(&m_frInitial, &size);
    return 0;
}
