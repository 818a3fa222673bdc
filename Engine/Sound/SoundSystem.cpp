#include "Engine/Sound/SoundSystem.h"

SoundSystem* g_pSoundSystem = nullptr;
