#include "Game/Camera/FlyCam.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

// What the fly camera does where the camera's template lacks a parameter.
constexpr struct {
    float baseFlySpeed = 6000.0f;
    float baseFlyTurnSpeed = 2.0f;
    float analogFlyScale = 12.0f;
    float analogFlyTurnScale = 4.0f;
} kDefault;

const VECTOR3D kUp(0.0f, 1.0f, 0.0f);

}  // namespace

const int FlyCam::kLockedCommands[23] = {1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022,
                                         1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034,
                                         1053, 1055, 1054, 1057, 1059, 1060, 1061};

FlyCam::~FlyCam() {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, -1);
}

int FlyCam::EnterFlyMode() {
    if (g_pDeviceManager)
        for (int command : kLockedCommands) g_pDeviceManager->LockCommand(this, command, false);
    return 1;
}

int FlyCam::ExitFlyMode() {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, -1);
    return 1;
}

int FlyCam::UpdateCamera() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!camera) return -9;
    auto axis = [this](int negative, int positive) {
        return g_pDeviceManager ? g_pDeviceManager->GetAnalogAxis(this, negative, positive, eCaptureMax)
                                : 0.0f;
    };
    const ParamClass& params = camera->GetParams();
    using Def = CameraDef;
    const float turnScale = params.Float(Def::AnalogFlyTurnScale, kDefault.analogFlyTurnScale);
    const float moveScale = params.Float(Def::AnalogFlyScale, kDefault.analogFlyScale);
    const float yaw = axis(1018, 1017) * turnScale;
    const float pitch = axis(1032, 1031) * turnScale;
    const float forward = axis(1016, 1015) * moveScale;
    float sideways = axis(1025, 1026);
    if (sideways == 0.0f) sideways = axis(1033, 1034);
    sideways *= moveScale;
    const float vertical = axis(1020, 1019) * moveScale;
    const float speed = params.Float(Def::BaseFlySpeed, kDefault.baseFlySpeed);
    const float turnSpeed = params.Float(Def::BaseFlyTurnSpeed, kDefault.baseFlyTurnSpeed);
    const float dt = g_pGameState->GetTimeStep();

    Frame& frame = camera->GetFrameDirty();
    // The movement takes the axes the camera had before this frame's turn.
    VECTOR3D p = frame.position;
    const VECTOR3D view = -frame.GetAxis(2).Normalized();
    p += view * (speed * forward * dt);
    p += frame.GetAxis(0).Normalized() * (speed * sideways * dt);
    p += frame.GetAxis(1).Normalized() * (speed * vertical * dt);
    if (pitch != 0.0f) frame.Rotate(turnSpeed * pitch * dt, frame.GetAxis(0).Normalized());
    if (yaw != 0.0f) frame.Rotate(turnSpeed * yaw * dt, kUp);
    if (forward != 0.0f || sideways != 0.0f || vertical != 0.0f) frame.position = p;
    camera->Moved();
    return 0;
}
