#include "Game/Camera/CameraShake.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kLevelUnit = 2048.0f;

// What the shake does where its template lacks a parameter.
constexpr struct {
    float maxXPerturbation = 0.7f;
    float maxYPerturbation = 0.35f;
    float duration = 1.0f;
    float fadeTime = 1.0f;
    float minDistance = 10000.0f;
    float maxDistance = 10000.0f;
} kDefault;

GameCamera* TheCamera() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    return camera ? GameCamera::Get(camera) : nullptr;
}

}  // namespace

const MessageMap CameraShake::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgOn, &CameraShake::HandleMsgOn),
    MessageMap::End(),
};

CameraShake::CameraShake(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

// A shake that goes while it runs leaves no shaking behind it.
CameraShake::~CameraShake() {
    if (!m_bShaking) return;
    GameCamera* camera = TheCamera();
    if (camera && camera->GetMaxCameraShakeX() == m_rSetX && camera->GetMaxCameraShakeY() == m_rSetY)
        camera->DisableCameraShake();
}

void CameraShake::Start() {
    m_rTimeLeft = ParamFloat(Def::Duration, kDefault.duration);
    m_pEngineObject->SetRunState(Object::kRunAlways);
}

int CameraShake::Initialize(const ObjInitParams* params) {
    if (params && params->spawner.GetObjectConst()) Start();
    return 0;
}

int CameraShake::HandleMsgOn(Param_Message*) {
    Start();
    return 0;
}

int CameraShake::Run() {
    GameCamera* camera = TheCamera();
    if (!camera) return -13;
    if (m_rTimeLeft <= 0.0f) {
        camera->DisableCameraShake();
        m_bShaking = false;
        m_pEngineObject->SetRunState(0);
        return 0;
    }
    float x = ParamFloat(Def::MaxXPerturbation, kDefault.maxXPerturbation) * kLevelUnit;
    float y = ParamFloat(Def::MaxYPerturbation, kDefault.maxYPerturbation) * kLevelUnit;
    const float fade = ParamFloat(Def::FadeTime, kDefault.fadeTime);
    if (m_rTimeLeft < fade) {
        x *= m_rTimeLeft / fade;
        y *= m_rTimeLeft / fade;
    }
    const float d = (camera->GetEngineObject()->GetPosition() - m_pEngineObject->GetPosition()).Mag();
    const float n = ParamFloat(Def::MinDistance, kDefault.minDistance) * kLevelUnit;
    const float f = ParamFloat(Def::MaxDistance, kDefault.maxDistance) * kLevelUnit;
    float g;
    if (d <= n)
        g = 1.0f;
    else if (d >= f)
        g = 0.0f;
    else
        g = 1.0f - (d - n) / (f - n);
    m_rSetX = x * g;
    m_rSetY = y * g;
    camera->EnableCameraShake(m_rSetX, m_rSetY);
    m_bShaking = true;
    m_rTimeLeft -= g_pGameState->GetTimeStep();
    return 0;
}

int CameraShake::Save(DataResource* r) {
    r->Write(m_rTimeLeft);
    return 0;
}

int CameraShake::Load(DataResource* r) {
    r->Read(&m_rTimeLeft);
    return 0;
}
