#include "Engine/Sound/Music.h"

#include "Engine/Debug/ServiceTrace.h"

Music* g_pMusic = nullptr;

Music::~Music() { ServiceTrace::Record("Music::~Music"); }

void Music::DisableAllMusic() {
    ServiceTrace::Record("Music::DisableAllMusic");
    m_bDisabled = true;
}

void Music::Update() { ServiceTrace::Record("Music::Update"); }

// No music streams yet: there is no player to make.
MusicInterface* StreamingMusic::Create(char*, char*) { return nullptr; }
