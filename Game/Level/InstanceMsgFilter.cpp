#include "Game/Level/InstanceMsgFilter.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Level/ForwardMessage.h"

namespace {

constexpr struct { int behavior = InstanceMsgFilter::kInTheList; } kDefault;

}  // namespace

int InstanceMsgFilter::Initialize(const ObjInitParams*) {
    m_pEngineObject->Show(false);
    return 0;
}

int InstanceMsgFilter::ReceiveMessage(Param_Message* message) {
    Object* about = message->message ? message->message->GetAboutObject() : nullptr;
    int inList = 0;
    if (about && g_pLevelObj) {
        int count = 0;
        const int* list = ParamList(Def::InstanceList, &count);
        for (int i = 0; list && i < count && !inList; ++i)
            if (g_pLevelObj->GetObjectByInstanceId(list[i]) == about) inList = 1;
    }
    if (inList == ParamInt(Def::Behavior, kDefault.behavior)) ForwardToLinks(m_pEngineObject, message);
    return 0;
}
