#include "Engine/Sound/SoundDataBase.h"

SoundDataBase g_Sounddb;
SoundDataBase* g_pSounddb = &g_Sounddb;

// No sound plays yet.
void SoundDataBase::PauseAll() {}
void SoundDataBase::ResumeAll() {}
void SoundDataBase::Update() {}

void SoundDataBase::EnableSoundSystem(bool) {}

void SoundDataBase::LoadSoundBuffer() {}

void SoundDataBase::DumpStatusAllSounds() {}
