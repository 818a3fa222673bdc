#include "Game/Sound/CombatMusic.h"

#include <cstring>

#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Player/Player.h"
#include "Shared/SoundCats.h"

ObjectLink CombatMusic::s_olCurrentMusic;

namespace {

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
    MessageMap::Parameter(eMsgActivate, &CombatMusic::HandleMessageActivate),
    MessageMap::End(),
};

CombatMusic::CombatMusic(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int CombatMusic::ParamInt(int index, int fallback) const {
    const int* v = m_pEngineObject ? m_pEngineObject->GetParams().GetPointer(index, -1) : nullptr;
    return v ? *v : fallback;
}

float CombatMusic::ParamFloat(int index, float fallback) const {
    const int* v = m_pEngineObject ? m_pEngineObject->GetParams().GetPointer(index, -1) : nullptr;
    if (!v) return fallback;
    float f;
    std::memcpy(&f, v, sizeof f);
    return f;
}

int CombatMusic::Initialize(const ObjInitParams*) {
    if (ParamInt(eActivateInstantly, 0)) Activate();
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
        if (CountEnemies(ParamFloat(eStartPlayingDistance, 30.0f)) >= ParamInt(eStartPlayingNumEnemies, 4))
            StartPlaying();
    } else if (CountEnemies(ParamFloat(eStopPlayingDistance, 40.0f)) <= ParamInt(eStopPlayingNumEnemies, 0)) {
        StopPlaying();
    }
    return 0;
}

void CombatMusic::StartPlaying() {
    // The level's music must survive the fight: it fades out and comes back afterwards.
    if (!m_bPlaying) g_pSounddb->ProtectFromFadeout(eSoundCatMusic);
    const float fadeIn = ParamFloat(eFadeInTime, 2.0f);
    g_pSounddb->SetAutoFadeTimes(eSoundCatMusic, fadeIn, ParamFloat(eFadeOutOldMusic, 1.0f));
    auto* list = reinterpret_cast<DataUnitID*>(m_pEngineObject->GetParams().GetPointer(eMusicList, 0));
    TemplateParameters* block = m_pEngineObject->GetParams().GetBlock();
    const int count = block ? block->ListSize(eMusicList) : 0;
    const DataUnitID piece = g_pSounddb->ChooseDataUnit(list, count, -1, -1);
    m_iMusicHandle = g_pSounddb->Play(piece, g_pObjectManager->GetCameraObject(), 1, fadeIn);
    m_bPlaying = 1;
}

void CombatMusic::StopPlaying() {
    if (!m_bPlaying) return;
    m_bPlaying = 0;
    const float fadeOut = ParamFloat(eFadeOutTime, 5.0f);
    g_pSounddb->SetAutoFadeTimes(eSoundCatMusic, ParamFloat(eFadeInOldMusic, 2.0f), fadeOut);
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
            if (ParamInt(eOverride, 0)) StartPlaying();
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
