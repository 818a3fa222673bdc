#include "Game/Flow/TransitionMsgHandler.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Flow/TransitionQueuedMsgList.h"
#include "Game/Level/LevelPrint.h"

void PrintHandler(const Object* handler, const char* text) { PrintLevelObject(handler, text); }

int TransitionMsgHandler::GetID() const {
    const auto level = static_cast<uint32_t>(ParamInt(Def::LevelID, 0));
    const auto number = static_cast<uint32_t>(ParamInt(Def::HandlerID, 0));
    return static_cast<int>((level << 16) + number);
}

int TransitionMsgHandler::ReceiveMessage(Param_Message* message) {
    gQueuedTransitionMsgs.Queue(static_cast<uint32_t>(GetID()), message);
    PrintHandler(m_pEngineObject, "Received message");
    return 0;
}

int TransitionMsgHandler::ForwardMessage(int index) {
    if (index < 0 || index >= gQueuedTransitionMsgs.Count()) return 0;
    PrintHandler(m_pEngineObject, "Sending message");
    // A copy: a receiver may queue a message, and the queue may move.
    LevelTransitionQueuedMsg record = gQueuedTransitionMsgs.Get(index);
    return g_pMessage->SendEx(m_pEngineObject, reinterpret_cast<GameMessage*>(record.Data()), record.m_uSize,
                              1);
}
