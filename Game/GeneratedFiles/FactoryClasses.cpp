#include "Game/GeneratedFiles/FactoryClasses.h"

#include "Engine/World/Object.h"

// The targeting-position list belongs to the navigation support; until it exists the position is
// only hidden.
int RangedTargetingPosition::Initialize(const ObjInitParams*) {
    m_pEngineObject->Show(false);
    return 0;
}
