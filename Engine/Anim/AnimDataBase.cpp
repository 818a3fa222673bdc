#include "Engine/Anim/AnimDataBase.h"

AnimDataBase g_Animdb(AnimDataBase::kDefaultMemoryLimit);
