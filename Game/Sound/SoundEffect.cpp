#include "Game/Sound/SoundEffect.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

// What the object does where its template lacks a parameter.
constexpr struct {
    int startImmediately = 0;
    int playMode = SoundEffect::kContinuous;
    int overlayMusic = 0;
    float period = 6.0f;
    float periodDeviation = 1.5f;
    int location = SoundEffect::kEffectSite;
    float fadeOutTimer = 1.0f;
    float fadeInTimer = 0.0f;
} kDefault;

}  // namespace

const MessageMap SoundEffect::s_msgmap[] = {
    MessageMap::Parameter(Def::MessageOn, &SoundEffect::StartMessage),
    MessageMap::Parameter(Def::MessageOff, &SoundEffect::StopMessage),
    MessageMap::Parameter(Def::MessageDestroy, &SoundEffect::DestroyMessage),
    MessageMap::End(),
};

SoundEffect::SoundEffect(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

SoundEffect::~SoundEffect() { m_Sound.SetSound(0, ParamFloat(Def::FadeOutTimer, kDefault.fadeOutTimer)); }

void SoundEffect::ReadList() {
    int count = 0;
    auto* list = reinterpret_cast<DataUnitID*>(ParamList(Def::SoundList, &count));
    if (list != m_pList) m_iLastIndex = -1;
    m_pList = list;
    m_iListCount = count;
}

int SoundEffect::Initialize(const ObjInitParams* params) {
    ReadList();
    if (m_iListCount == 0) return -17;
    m_Sound.SetControllingObject(m_pEngineObject);
    m_pEngineObject->Show(false);
    AddObjectToWorld(params);
    if (ParamInt(Def::PlayMode, kDefault.playMode) != kOnce) {
        if (ParamInt(Def::OverlayMusic, kDefault.overlayMusic))
            m_pEngineObject->Error("Plays Overlay Music and is other then \"Once\"");
        if (ParamInt(Def::Location, kDefault.location) == kAtPlayer)
            m_pEngineObject->Error("Plays Through A Player and is other then \"Once\"");
    }
    m_Sound.SetPlayFlags(
        (ParamInt(Def::Location, kDefault.location) == kAtCamera ? SmartSound::kAtCamera : 0u) +
        (ParamInt(Def::PlayMode, kDefault.playMode) == kContinuous ? SmartSound::kKeep : 0u));
    if (ParamInt(Def::StartImmediately, kDefault.startImmediately)) PlaySound();
    return 0;
}

VECTOR3D SoundEffect::SoundPosition() const {
    Object* camera = g_pObjectManager->GetCameraObject();
    switch (ParamInt(Def::Location, kDefault.location)) {
        case kAtPlayer: {
            Object* player = g_pObjectManager->GetPlayerObject();
            return player ? player->GetPosition() : m_pEngineObject->GetPosition();
        }
        case kAtCamera:
            return camera ? camera->GetPosition() : m_pEngineObject->GetPosition();
        default: {
            if (!camera) return m_pEngineObject->GetPosition();
            // The point of the object's box (one level unit a side) nearest to the camera.
            const Frame& f = m_pEngineObject->GetFrame();
            VECTOR3D local = f.TransformVectorToFrame(camera->GetPosition() - f.Translation());
            for (int i = 0; i < 3; ++i)
                local[i] = local[i] < -1024.0f ? -1024.0f : (local[i] > 1024.0f ? 1024.0f : local[i]);
            return f.TransformPoint(local);
        }
    }
}

void SoundEffect::PlaySound() {
    m_pEngineObject->SetRunState(
        ParamInt(Def::Location, kDefault.location) == kEffectSite ? Object::kRunVisible : Object::kRunAlways);
    if (ParamInt(Def::PlayMode, kDefault.playMode) == kIntermittent) {
        const float deviation = ParamFloat(Def::PeriodDeviation, kDefault.periodDeviation);
        float wait =
            ParamFloat(Def::Period, kDefault.period) +
            (static_cast<float>(PresentationRand()) * (1.0f / 2147483648.0f) * 2.0f - 1.0f) * deviation;
        if (wait < 0.0f) wait = 0.0f;
        m_fCountdown = wait + ParamFloat(Def::FadeInTimer, kDefault.fadeInTimer);
    }
    if (m_iListCount <= 0) return;
    int r = PresentationRand() % m_iListCount;
    if (r == m_iLastIndex && m_iListCount != 1) {
        r = PresentationRand() % (m_iListCount - 1);
        if (r >= m_iLastIndex) ++r;
    }
    const int previous = m_iLastIndex;
    m_iLastIndex = r;
    const DataUnitID sound = g_pSounddb->ChooseDataUnit(m_pList, m_iListCount, r, previous);
    if (sound == 0) return;
    m_idCurrent = sound;
    if (ParamInt(Def::OverlayMusic, kDefault.overlayMusic)) g_pSounddb->ProtectFromFadeout(eSoundCatMusic);
    m_Sound.SetSound(static_cast<int>(sound), ParamFloat(Def::FadeInTimer, kDefault.fadeInTimer));
    m_Sound.SetPosition(SoundPosition());
    m_Sound.HandleSound();
}

int SoundEffect::Run() {
    m_Sound.SetPosition(SoundPosition());
    const int mode = ParamInt(Def::PlayMode, kDefault.playMode);
    if (mode != kIntermittent) {
        m_Sound.HandleSound();
        if (mode == kOnce && !m_Sound.FIsPlaying() && m_Sound.GetSound() == 0) {
            g_pMessage->SendParameterMessage(m_pEngineObject, Def::SoundEndMsg, nullptr);
            m_pEngineObject->SetRunState(Object::kRunNever);
        }
        return 0;
    }
    m_fCountdown -= g_GameState.GetTimeStep();
    if (m_fCountdown <= 0.0f) {
        m_Sound.SetSound(0, 0.0f);
        PlaySound();
    } else {
        m_Sound.HandleSound();
    }
    return 0;
}

int SoundEffect::StartMessage(Param_Message*) {
    PlaySound();
    return 0;
}

int SoundEffect::StopMessage(Param_Message*) {
    m_Sound.SetSound(0, ParamFloat(Def::FadeOutTimer, kDefault.fadeOutTimer));
    m_pEngineObject->SetDetectState(Object::kDetectNever);
    return 0;
}

int SoundEffect::DestroyMessage(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}

int SoundEffect::Save(DataResource* r) {
    m_Sound.Save(r);
    r->Write(static_cast<int>(m_Flags));
    r->Write(m_fCountdown);
    r->Write(static_cast<int>(m_idCurrent));
    return 0;
}

int SoundEffect::Load(DataResource* r) {
    m_Sound.Load(r);
    int flags = 0, current = 0;
    r->Read(&flags);
    m_Flags = static_cast<unsigned int>(flags);
    r->Read(&m_fCountdown);
    r->Read(&current);
    m_idCurrent = static_cast<DataUnitID>(current);
    ReadList();
    return 0;
}

int SoundEffect::RestoreMethod() const {
    const bool running = m_pEngineObject && m_pEngineObject->DoesRun();
    return running == (ParamInt(Def::StartImmediately, kDefault.startImmediately) != 0) ? kRestoreAsLevel
                                                                                        : kRestoreFull;
}
