#include "Game/Damage/DamageInfo.h"

int SendDamageMsg(Object* victim, DamageInfo& info) {
    DamageMsg message(info);
    return g_pMessage->Message(info.GetAttacker(), victim, &message, sizeof message, 1);
}
