// DamageableQFLObject: the game-side base of everything with health that can be hurt. Until the
// damage rules are built this is the least form other areas reach: the damageable mark (bit 0 of
// the game object's flag word), the team and the aiming point.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/QFLObject.h"

class DamageableQFLObject : public QFLObject {
public:
    static constexpr unsigned int kDamageableFlag = 0x1;

    explicit DamageableQFLObject(Object* object) : QFLObject(object) { m_Flags |= kDamageableFlag; }

    virtual int GetTeamTemplate() const { return -1; }
    virtual VECTOR3D GetTargetPosition() const;

    static bool Is(const Object* object);
    static DamageableQFLObject* Get(const Object* object);
};
