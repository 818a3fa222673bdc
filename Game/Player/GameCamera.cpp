#include "Game/Player/GameCamera.h"

#include "Engine/World/ObjectManager.h"

int GameCamera::Initialize(const ObjInitParams*) {
    g_pObjectManager->SetCameraObject(GetEngineObject());
    return 0;
}

GameCamera::~GameCamera() {
    if (g_pObjectManager->GetCameraObject() == GetEngineObject()) g_pObjectManager->SetCameraObject(nullptr);
}
