#include "Game/Level/HealthTrigger.h"

#include "Game/Damage/DamageableQFLObject.h"

HealthTrigger::~HealthTrigger() = default;

bool HealthTrigger::IsHost(Object* object) const { return DamageableQFLObject::Is(object); }

float HealthTrigger::ValueOf(Object* host) const { return DamageableQFLObject::Get(host)->GetHealth(); }

unsigned int HealthTrigger::Notice() const { return DamageableQFLObject::kMsgHealthChanged; }

const char* HealthTrigger::WrongHostText() const {
    return "has a host which is not a DamageableQFLObject!  Giving up...";
}
