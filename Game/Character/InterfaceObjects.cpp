#include "Game/Character/InterfaceObjects.h"

#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"

PushableBlock* PushableBlock::Get(const Object* object) {
    return object ? dynamic_cast<PushableBlock*>(object->GetQFLObjectUnchecked()) : nullptr;
}

ClimbableLadder* ClimbableLadder::Get(const Object* object) {
    return object ? dynamic_cast<ClimbableLadder*>(object->GetQFLObjectUnchecked()) : nullptr;
}
