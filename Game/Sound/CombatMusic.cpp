#include "Game/Sound/CombatMusic.h"

#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Player/Player.h"
#include "Shared/SoundCats.h"
#include "Engine/Core/RandomStream.h"

ObjectLink CombatMusic::s_olCurrentMusic;

namespace {

// What the music does where its template lacks a parameter.
constexpr struct {
    float startPlayingDistance = 30.0f;
    int startPlayingNumEnemies = 4;
    float stopPlayingDistance = 40.0f;
    int stopPlayingNumEnemies = 0;
    float fadeInTime = 2.0f;
    float fadeOutTime = 5.0f;
    float fadeOutOldMusic = 1.0f;
    float fadeInOldMusic = 2.0f;
    int activateInstantly = 0;
    int override = 0;
} kDefault;

CombatMusic::EnemyQueries s_PlayerQueries;
CombatMusic::EnemyQueries* s_pQueries = &s_PlayerQueries;

}  // namespace

bool CombatMusic::EnemyQueries::IsNpcHostile(Object* player, Object* object, float distance) {
    Player* p = Player::Get(player);
    return p && p->IsNpcHostile(object, distance);
}

int CombatMusic::EnemyQueries::FindNumEnemiesWithin(Object* player, float distance) {
    const Player* p = Player::Get(player);
    return p ? p->FindNumEnemiesWithin(distance) : 0;
}

void CombatMusic::SetEnemyQueries(EnemyQueries* queries) {
    s_pQueries = queries ? queries : &s_PlayerQueries;
}

const MessageMap CombatMusic::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgActivate, &CombatMusic::HandleMessageActivate),
    MessageMap::End(),
};

CombatMusic::CombatMusic(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int CombatMusic::Initialize(const ObjInitParams*) {
    if (ParamInt(Def::ActivateInstantly, kDefault.activateInstantly)) Activate();
    return 0;
}

int CombatMusic::CountEnemies(float distance) {
    Object* player = g_pObjectManager->GetPlayerObject();
    if (!player) return 0;
    LinkManager& links = m_pEngineObject->GetLinks();
    if (links.GetCount() == 0) return s_pQueries->FindNumEnemiesWithin(player, distance);
    int count = 0;
    // Reading a dead link removes it and moves the later ones up.
    for (int i = 0; i < links.GetCount();) {
        Object* linked = links.GetObject(i);
        if (!linked) continue;
        if (s_pQueries->IsNpcHostile(player, linked, distance)) ++count;
        ++i;
    }
    return count;
}

int CombatMusic::Run() {
    if (!m_bPlaying) {
        if (CountEnemies(ParamFloat(Def::StartPlayingDistance, kDefault.startPlayingDistance)) >=
            ParamInt(Def::StartPlayingNumEnemies, kDefault.startPlayingNumEnemies))
            StartPlaying();
    } else if (CountEnemies(ParamFloat(Def::StopPlayingDistance, kDefault.stopPlayingDistance)) <=
               ParamInt(Def::StopPlayingNumEnemies, kDefault.stopPlayingNumEnemies)) {
        StopPlaying();
    }
    return 0;
}

void CombatMusic::StartPlaying() {
    // The level's music must survive the fight: it fades out and comes back afterwards.
    if (!m_bPlaying) g_pSounddb->ProtectFromFadeout(eSoundCatMusic);
    const float fadeIn = ParamFloat(Def::FadeInTime, kDefault.fadeInTime);
    g_pSounddb->SetAutoFadeTimes(eSoundCatMusic, fadeIn,
                                 ParamFloat(Def::FadeOutOldMusic, kDefault.fadeOutOldMusic));
    int count = 0;
    auto* list = reinterpret_cast<DataUnitID*>(ParamList(Def::MusicList, &count));
    const DataUnitID piece =
        g_pSounddb->ChooseDataUnit(list, count, count > 1 ? PresentationRand() % count : -1, -1);
    m_iMusicHandle = g_pSounddb->Play(piece, g_pObjectManager->GetCameraObject(), 1, fadeIn);
    m_bPlaying = 1;
}

void CombatMusic::StopPlaying() {
    if (!m_bPlaying) return;
    m_bPlaying = 0;
    const float fadeOut = ParamFloat(Def::FadeOutTime, kDefault.fadeOutTime);
    g_pSounddb->SetAutoFadeTimes(eSoundCatMusic, ParamFloat(Def::FadeInOldMusic, kDefault.fadeInOldMusic),
                                 fadeOut);
    g_pSounddb->PSound_Stop(m_iMusicHandle, fadeOut);
}

void CombatMusic::Activate() {
    Object* current = s_olCurrentMusic.GetObject();
    if (current && current != m_pEngineObject) {
        // GetQFLObject reports an object whose game object does not answer to it.
        auto* other = static_cast<CombatMusic*>(current->GetQFLObject());
        if (other && other->m_bPlaying) {
            m_bPlaying = 1;
            m_iMusicHandle = other->m_iMusicHandle;
            if (ParamInt(Def::Override, kDefault.override)) StartPlaying();
        }
    }
    s_olCurrentMusic.SetObject(m_pEngineObject);
}

int CombatMusic::HandleMessageActivate(Param_Message*) {
    Activate();
    return 0;
}

int CombatMusic::Save(DataResource*) { return 0; }

int CombatMusic::Load(DataResource*) {
    s_olCurrentMusic.ReleaseObject();
    return 0;
}
