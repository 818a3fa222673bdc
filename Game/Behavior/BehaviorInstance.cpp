#include "Game/Behavior/BehaviorInstance.h"

#include "Engine/World/Object.h"

int BehaviorInstance::Initialize(const ObjInitParams*) {
    m_pEngineObject->Show(false);
    RemoveObjectFromWorld();
    return 0;
}
