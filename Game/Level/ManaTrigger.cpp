#include "Game/Level/ManaTrigger.h"

#include "Game/Player/Player.h"

ManaTrigger::~ManaTrigger() = default;

bool ManaTrigger::IsHost(Object* object) const { return Player::Is(object) && Player::Get(object); }

float ManaTrigger::ValueOf(Object* host) const { return Player::Get(host)->GetMana(); }

unsigned int ManaTrigger::Notice() const { return kMsgManaChanged; }

const char* ManaTrigger::WrongHostText() const { return "has a host which is not a Player!  Giving up..."; }
