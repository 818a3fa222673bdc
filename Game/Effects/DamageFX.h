// DamageFX: the base of effects that attach to an object and show damage on it (fire). It keeps
// the host it rides on and the attacker the damage is credited to, and joins and leaves the
// host's linked objects.
#pragma once

#include "Engine/World/CallBack.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"

class DamageFX : public QFLObject, public CallBack {
public:
    explicit DamageFX(Object* object) : QFLObject(object) {}
    ~DamageFX() override;
    int Initialize(const ObjInitParams* params) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    Object* GetHost();
    Object* GetAttacker() { return m_olAttacker.GetObject(); }
    bool IsBurning() const { return m_iBurning != 0; }
    float GetTimeLeft() const { return m_fTimeLeft; }
    // Appends this effect's object to the host's linked objects; 0 without a host.
    int LinkToHost();
    // Undoes the attachment: out of the host's links and callback slots; 0 without a host.
    int RestoreHost();

protected:
    int m_bUnused = 0;
    ObjectLink m_olHost;
    ObjectLink m_olAttacker;
    int m_iBurning = 0;
    float m_fTimeLeft = 0.0f;
};
