// ProjectileShield: the shield a character holds up against missiles; of the item type without
// being an item, it notes when a missile last struck it.
#pragma once

#include "Engine/World/QFLObject.h"

class ProjectileShield : public QFLObject {
public:
    static constexpr unsigned int kProjectileType = 9;

    explicit ProjectileShield(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams* params) override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    float GetWhenLastDamaged() const { return m_fWhenLastDamaged; }

private:
    float m_fWhenLastDamaged = 0.0f;
};
