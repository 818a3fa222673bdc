#include "Game/Level/ActionObject.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

namespace {

constexpr struct { int target = ActionObject::kTargetPassedIn; } kDefault;

}  // namespace

const MessageMap ActionObject::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgActivate, &ActionObject::Activate),
    MessageMap::Parameter(Def::MsgDestroy, &ActionObject::Destroy),
    MessageMap::End(),
};

ActionObject::ActionObject(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

ActionObject::~ActionObject() = default;

int ActionObject::RestoreMethod() const { return kRestoreAsLevel; }

int ActionObject::Activate(Param_Message* message) {
    switch (ParamInt(Def::Target, kDefault.target)) {
        case kTargetPassedIn:
            PerformAction(message && message->message ? message->message->GetAboutObject() : nullptr);
            break;
        case kPlayer:
            PerformAction(g_pObjectManager->GetPlayerObject());
            break;
        case kLinkedObjects: {
            LinkWalker links;
            links.SetObject(m_pEngineObject);
            while (Object* linked = links.Next()) PerformAction(linked);
            break;
        }
        default:
            break;
    }
    return 0;
}

int ActionObject::Destroy(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}
