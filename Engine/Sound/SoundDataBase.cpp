#include "Engine/Sound/SoundDataBase.h"

#include "Engine/Debug/ServiceTrace.h"

SoundDataBase g_Sounddb;
SoundDataBase* g_pSounddb = &g_Sounddb;

// No sound system plays yet: each call only marks that the engine asked.
void SoundDataBase::PauseAll() { ServiceTrace::Record("SoundDataBase::PauseAll"); }
void SoundDataBase::ResumeAll() { ServiceTrace::Record("SoundDataBase::ResumeAll"); }
void SoundDataBase::Update() { ServiceTrace::Record("SoundDataBase::Update"); }
void SoundDataBase::StopAll(bool) { ServiceTrace::Record("SoundDataBase::StopAll"); }
void SoundDataBase::DisplayVoices() { ServiceTrace::Record("SoundDataBase::DisplayVoices"); }
void SoundDataBase::DisplayMemory() { ServiceTrace::Record("SoundDataBase::DisplayMemory"); }

void SoundDataBase::Reset() {
    ServiceTrace::Record("SoundDataBase::Reset");
    FlushAll(true, 0);
}

void SoundDataBase::EnableSoundSystem(bool) {}

void SoundDataBase::LoadSoundBuffer() {}

void SoundDataBase::DumpStatusAllSounds() {}
