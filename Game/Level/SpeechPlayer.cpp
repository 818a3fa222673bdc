#include "Game/Level/SpeechPlayer.h"

#include "Engine/World/Object.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"

SpeechPlayer::~SpeechPlayer() { m_olSpeaker.ReleaseObject(); }

void SpeechPlayer::PerformAction(Object* target) {
    int count = 0;
    ParamList(Def::Sounds, &count);
    if (count == 0) {
        m_pEngineObject->Error("has no sounds to play!");
        return;
    }
    m_olSpeaker.SetObject(target);
    PlayCurrentSound();
    if (m_iCurrentSound != count) m_pEngineObject->SetRunState(Object::kRunAlways);
}

void SpeechPlayer::PlayCurrentSound() {
    int count = 0;
    int* list = ParamList(Def::Sounds, &count);
    const int sound = list && m_iCurrentSound >= 0 && m_iCurrentSound < count ? list[m_iCurrentSound] : 0;
    if (sound == 0) {
        m_pEngineObject->Error("trying to play invalid sound!");
        return;
    }
    Object* speaker = m_olSpeaker.GetObject();
    if (!speaker) return;
    const DataUnitID id(static_cast<unsigned int>(sound));
    if (Npc* npc = Npc::Get(speaker))
        npc->PlayVocalSound(id);
    else if (Player* player = Player::Get(speaker))
        player->PlayVocalSound(id);
    else
        m_pEngineObject->Error("Speaker is neither NPC nor player!  Won't work!");
    ++m_iCurrentSound;
}

int SpeechPlayer::Run() {
    Object* speaker = m_olSpeaker.GetObject();
    if (!speaker) {
        m_pEngineObject->SetRunState(0);
        return 0;
    }
    bool finished = true;
    if (Npc* npc = Npc::Get(speaker))
        finished = npc->HasCurrentDialogFinished();
    else if (Player* player = Player::Get(speaker))
        finished = player->HasCurrentDialogFinished();
    if (!finished) return 0;
    PlayCurrentSound();
    int count = 0;
    ParamList(Def::Sounds, &count);
    if (m_iCurrentSound == count) m_pEngineObject->SetRunState(0);
    return 0;
}
