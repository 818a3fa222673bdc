#include "Game/Behavior/AttackBlockedBehavior.h"

const char* AttackBlockedBehavior::GetString() const { return "AttackBlocked"; }
