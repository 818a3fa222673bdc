#include "Game/Weapons/WeaponEffect.h"

#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataResource.h"

int WeaponEffect::Save(DataResource* r) {
    m_olWeapon.Save(r);
    return 0;
}

int WeaponEffect::Load(DataResource* r) {
    m_olWeapon.ReleaseObject();  // a link held before the load is given back
    m_olWeapon.Load(r);
    return 0;
}

int WeaponEffect::RestoreMethod() const {
    Object* weapon = const_cast<ObjectLink&>(m_olWeapon).GetObject();
    if (weapon) {
        const ObjectTemplate* row = g_Templatedb(weapon->GetTemplateIndex());
        if (row && row->GetClassId() == MeleeWeaponDef::kClassId)
            return weapon->GetQFLObject()->RestoreMethod();
    }
    return kRestoreAsLevel;
}
