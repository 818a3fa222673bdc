// Npc: the game object of every non-player character. Until the characters are built this holds
// only what other areas already ask of them, through NpcShared: the class test and the noise list
// that listening characters read.
#pragma once

#include "Game/Character/NpcShared.h"

class Npc : public NpcShared {};
