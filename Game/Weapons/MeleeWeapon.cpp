#include "Game/Weapons/MeleeWeapon.h"

#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

bool MeleeWeapon::Is(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == Def::kClassId;
}

MeleeWeapon* MeleeWeapon::Get(const Object* object) {
    return Is(object) ? dynamic_cast<MeleeWeapon*>(object->GetQFLObject()) : nullptr;
}
