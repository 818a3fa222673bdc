#include "Engine/Sound/Music.h"

Music* g_pMusic = nullptr;

// No music streams yet: there is no player to make.
MusicInterface* StreamingMusic::Create(char*, char*) { return nullptr; }
