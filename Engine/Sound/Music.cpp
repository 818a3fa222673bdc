#include "Engine/Sound/Music.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/FileManager.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Sound/SoundDataBase.h"

Music* g_pMusic = nullptr;

namespace {

void CopyName(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from ? from : ""); }

}  // namespace

// ---- A music source ----

MusicInterface::MusicInterface() : m_dwFlags(0) {
    m_szName[0] = '\0';
    m_szCurrentFile[0] = '\0';
    m_szSaveFile[0] = '\0';
}

const char* MusicInterface::GetCurrentFile() {
    return (m_dwFlags & kPlaying) ? m_szCurrentFile : SilenceFile();
}

void MusicInterface::Play(char* name, float fadeIn, float fadeOut) {
    g_pSounddb->SetAutoFadeTimes(eSoundCatMusic, fadeIn, fadeOut);
    const bool playing = std::strcmp(name, SilenceFile()) != 0;
    if (!(m_dwFlags & kDisabled)) Play_PS(name, fadeIn, fadeOut);
    // The name may be the current file itself (EnableMusic plays it again).
    if (name != m_szCurrentFile) CopyName(m_szCurrentFile, sizeof m_szCurrentFile, name);
    SetFlag(kPlaying, playing);
}

void MusicInterface::Stop(float fadeOut) {
    if (!(m_dwFlags & kPlaying)) return;
    Stop_PS(fadeOut);
    m_dwFlags &= ~kPlaying;
}

void MusicInterface::DisableMusic() {
    if (m_dwFlags & kDisabled) return;
    if (m_dwFlags & kPlaying) Stop(0.0f);
    DisableMusic_PS();
    m_dwFlags |= kDisabled;
}

void MusicInterface::EnableMusic() {
    if (!(m_dwFlags & kDisabled)) return;
    m_dwFlags &= ~kDisabled;
    char file[128];
    CopyName(file, sizeof file, m_szCurrentFile);
    CopyName(m_szCurrentFile, sizeof m_szCurrentFile, SilenceFile());
    Play(file, 0.0f, 3.0f);
}

void MusicInterface::SetAttenuation(float attenuation, float time) {
    g_pSounddb->SetMasterAttenuation(eSoundCatMusic, attenuation, time);
}

float MusicInterface::GetAttenuation() { return g_pSounddb->GetMasterAttenuation(eSoundCatMusic); }

void MusicInterface::SetSaveFile(const char* name) { CopyName(m_szSaveFile, sizeof m_szSaveFile, name); }

// ---- The manager ----

Music::Music() : m_iNextSlotId(0) {
    m_szResourceFile[0] = '\0';
    m_szDirectory[0] = '\0';
}

Music::~Music() {
    ServiceTrace::Record("Music::~Music");
    // Each source is freed, never destroyed: whoever made it keeps it.
    for (const Slot& s : m_Slots) s.music->Free();
    m_Slots.Clear();
    m_Factories.Clear();
}

void Music::Register(Factory factory) { m_Factories.Add(factory); }

int Music::CreateMusicInterface(char* file) {
    MusicInterface* music = nullptr;
    for (Factory f : m_Factories)
        if ((music = f(file, m_szResourceFile)) != nullptr) break;
    if (!music) return -1;
    const int id = m_iNextSlotId++;
    m_Slots.Add(Slot{id, music});
    return id;
}

MusicInterface* Music::GetMusicInterface(int id) {
    for (const Slot& s : m_Slots)
        if (s.id == id) return s.music;
    return nullptr;
}

void Music::SetDirectory(const char* directory) {
    g_pFileManager->MakeFullPathname(directory, m_szDirectory, sizeof m_szDirectory);
}

void Music::SetCurrentResourceFile(char* name) { CopyName(m_szResourceFile, sizeof m_szResourceFile, name); }

int Music::Play(char* file, float fadeIn, float fadeOut, int id) {
    if (!g_pSounddb || !g_pSounddb->HasBeenInitialized()) return -1;
    MusicInterface* music = GetMusicInterface(id);
    if (!music) {
        id = CreateMusicInterface(file);
        music = GetMusicInterface(id);
    }
    if (id == -1 || !music) return -1;
    char name[512];
    if (MusicDirExists() && std::strcmp(file, music->SilenceFile()) != 0)
        std::snprintf(name, sizeof name, "%s%s", m_szDirectory, file);
    else
        CopyName(name, sizeof name, file);
    if (std::strcmp(name, music->GetLastFile()) == 0) return id;
    music->Play(name, fadeIn, fadeOut);
    return id;
}

int Music::Play(int soundId, float fadeIn, float fadeOut, int id) {
    char file[16];
    std::snprintf(file, sizeof file, "%d", soundId);
    return Play(file, fadeIn, fadeOut, id);
}

void Music::Stop(float fadeOut, int id) {
    if (MusicInterface* music = GetMusicInterface(id)) music->Stop(fadeOut);
}

void Music::SetAttenuation(float attenuation, float time, int id) {
    if (MusicInterface* music = GetMusicInterface(id)) music->SetAttenuation(attenuation, time);
}

float Music::GetAttenuation(int id) {
    MusicInterface* music = GetMusicInterface(id);
    return music ? music->GetAttenuation() : 0.0f;
}

void Music::DisableMusic(int id) {
    if (MusicInterface* music = GetMusicInterface(id)) music->DisableMusic();
}

void Music::DisableAllMusic() {
    ServiceTrace::Record("Music::DisableAllMusic");
    for (const Slot& s : m_Slots) s.music->DisableMusic();
}

void Music::EnableMusic(int id) {
    if (MusicInterface* music = GetMusicInterface(id)) music->EnableMusic();
}

void Music::SetLooping(bool on, int id) {
    if (MusicInterface* music = GetMusicInterface(id)) music->SetFlag(MusicInterface::kLooping, on);
}

const char* Music::GetCurrentFile(int id) {
    MusicInterface* music = GetMusicInterface(id);
    if (!music) return nullptr;
    const char* file = music->GetCurrentFile();
    if (std::strcmp(file, music->SilenceFile()) != 0 && MusicDirExists())
        return g_pFileManager->GetFileName(file);
    return file;
}

int Music::GetCurrentID(int id) {
    const char* file = GetCurrentFile(id);
    return file ? std::atoi(file) : -1;
}

void Music::SetSaveFile(int id) {
    if (MusicInterface* music = GetMusicInterface(id)) music->SetSaveFile(music->GetCurrentFile());
}

const char* Music::GetSaveFile(int id) {
    MusicInterface* music = GetMusicInterface(id);
    return music ? music->GetSaveFile() : nullptr;
}

void Music::Save(RsrcMemoryCardFile* file, char* name) {
    for (const Slot& s : m_Slots) s.music->Save(file, name);
}

void Music::Restore(RsrcMemoryCardFile* file) {
    for (const Slot& s : m_Slots) s.music->Restore(file);
}

void Music::Update() {
    ServiceTrace::Record("Music::Update");
    for (const Slot& s : m_Slots) s.music->Update();
}

// ---- Streamed music ----

MusicInterface* StreamingMusic::Create(char*, char*) { return new StreamingMusic; }

void StreamingMusic::Play_PS(char* name, float fadeIn, float fadeOut) {
    const int id = std::atoi(name);
    if (id != 0)
        m_iHandle = g_pSounddb->Play(static_cast<DataUnitID>(id), VECTOR3D(0.0f, 0.0f, 0.0f), 2, fadeIn);
    else
        Stop_PS(fadeOut);
}

void StreamingMusic::Stop_PS(float fade) {
    if (m_iHandle == 0) return;
    g_pSounddb->PSound_Stop(m_iHandle, fade);
    m_iHandle = 0;
}
