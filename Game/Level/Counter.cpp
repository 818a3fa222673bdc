#include "Game/Level/Counter.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Level/LevelPrint.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int initialCounter = 1;
    int destroy = 0;
    int waitUntilEndOfFrame = 0;
} kDefault;

}  // namespace

const MessageMap Counter::s_msgmap[] = {
    MessageMap::Parameter(Def::IncreaseMessage, &Counter::HandleMessageIncrease),
    MessageMap::Parameter(Def::DecreaseMessage, &Counter::HandleMessageDecrease),
    MessageMap::Parameter(Def::ResetMessage, &Counter::HandleMessageReset),
    MessageMap::End(),
};

Counter::Counter(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int Counter::Initialize(const ObjInitParams*) {
    m_iCount = ParamInt(Def::InitialCounter, kDefault.initialCounter);
    return 0;
}

int Counter::HandleMessageIncrease(Param_Message*) {
    PrintLevelObject(m_pEngineObject, "INCREMENTED!");
    ++m_iCount;
    CheckZero();
    return 0;
}

int Counter::HandleMessageDecrease(Param_Message*) {
    PrintLevelObject(m_pEngineObject, "DECREMENTED!");
    --m_iCount;
    CheckZero();
    return 0;
}

int Counter::HandleMessageReset(Param_Message*) {
    m_iCount = ParamInt(Def::InitialCounter, kDefault.initialCounter);
    return 0;
}

void Counter::CheckZero() {
    if (m_iCount != 0) return;
    // Waiting lets a count that passes through zero within one frame send nothing.
    if (ParamInt(Def::WaitUntilEndOfFrame, kDefault.waitUntilEndOfFrame)) {
        m_pEngineObject->AddToPostRunList();
        return;
    }
    SendZero();
}

int Counter::PostRun() {
    if (m_iCount == 0) SendZero();
    return 0;
}

void Counter::SendZero() {
    PrintLevelObject(m_pEngineObject, "Equals zero!");
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::Message, nullptr);
    if (ParamInt(Def::Destroy, kDefault.destroy)) m_pEngineObject->Destroy();
}

int Counter::Save(DataResource* r) {
    r->Write(m_iCount);
    return 0;
}

int Counter::Load(DataResource* r) {
    r->Read(&m_iCount);
    return 0;
}

int Counter::RestoreMethod() const {
    return m_iCount == ParamInt(Def::InitialCounter, kDefault.initialCounter) ? kRestoreAsLevel
                                                                              : kRestoreFull;
}
