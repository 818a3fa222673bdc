#include "Game/Level/TamblePlayer.h"

#include "Engine/World/GameMessage.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

// What the player does where its template lacks a parameter.
constexpr struct {
    int sequence = 0;
    int destroy = 1;
} kDefault;

}  // namespace

const MessageMap TamblePlayer::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgPrefetch, &TamblePlayer::Prefetch),
    MessageMap::Parameter(Def::MsgPlay, &TamblePlayer::Play),
    MessageMap::Parameter(Def::MsgDestroy, &TamblePlayer::Destroy),
    MessageMap::End(),
};

TamblePlayer::TamblePlayer(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

TamblePlayer::~TamblePlayer() {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(&m_InputUser, -1);
}

// The run state is left as the template made it: Run does nothing until a scene plays.
int TamblePlayer::Initialize(const ObjInitParams*) {
    m_uiPlayHandle = 0;
    return 0;
}

int TamblePlayer::Prefetch(Param_Message*) {
    const int sequence = ParamInt(Def::Sequence, kDefault.sequence);
    if (sequence != 0) g_pSequencedb->Prefetch(static_cast<DataUnitID>(sequence), 7, ePrefetchLeave, true);
    return 0;
}

int TamblePlayer::Play(Param_Message*) {
    const int sequence = ParamInt(Def::Sequence, kDefault.sequence);
    if (m_uiPlayHandle != 0 || sequence == 0) return 0;
    m_uiPlayHandle = g_pSequencedb->Play(static_cast<DataUnitID>(sequence), 0);
    m_pEngineObject->SetRunState(Object::kRunAlways);
    return 0;
}

int TamblePlayer::Destroy(Param_Message*) {
    if (m_uiPlayHandle != 0) {
        g_pSequencedb->FastForward(m_uiPlayHandle);
        m_bDestroyPending = 1;
    } else {
        m_pEngineObject->Destroy();
    }
    return 0;
}

int TamblePlayer::Run() {
    if (g_pSequencedb->AreSkipableSequencesPlaying() && g_pDeviceManager) {
        if (g_pDeviceManager->GetTapCount(&m_InputUser, kCommandNextChapter, true) != 0)
            g_pSequencedb->FastForwardAllSkipable(false);
        if (g_pDeviceManager->GetTapCount(&m_InputUser, kCommandSkipToEnd, true) != 0)
            g_pSequencedb->FastForwardAllSkipable(true);
    }
    // Handle 0 is no scene of this player's, not a scene that has ended.
    if (m_uiPlayHandle == 0 || !g_pSequencedb->IsDone(m_uiPlayHandle)) return 0;
    m_uiPlayHandle = 0;
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgDone, nullptr);
    m_pEngineObject->SetRunState(Object::kRunNever);
    if (m_bDestroyPending || ParamInt(Def::Destroy, kDefault.destroy) != 0) m_pEngineObject->Destroy();
    return 0;
}

int TamblePlayer::RestoreMethod() const { return m_uiPlayHandle == 0 ? kRestoreAsLevel : kRestoreFull; }

// The play handle, and whether a destroy message came during the scene.
int TamblePlayer::Save(DataResource* r) {
    r->Write(m_uiPlayHandle);
    r->Write(m_bDestroyPending != 0);
    return 0;
}

int TamblePlayer::Load(DataResource* r) {
    bool pending = false;
    r->Read(&m_uiPlayHandle);
    r->Read(&pending);
    m_bDestroyPending = pending ? 1 : 0;
    return 0;
}
