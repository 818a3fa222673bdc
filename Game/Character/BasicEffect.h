// BasicEffect: a timed effect on a character (a timer, a duration, an active flag and the target),
// the base of the hero's invisibility; a negative duration lasts until the effect is stopped.
#pragma once

#include "Engine/World/ObjectLink.h"

class DataResource;
class Object;

class BasicEffect {
public:
    virtual ~BasicEffect() = default;
    virtual bool Start(float duration, Object* target);
    virtual void Update();
    virtual void Stop();
    virtual int Load(DataResource* r);
    virtual int Save(DataResource* r);

    bool IsActive() const { return m_bActive; }
    Object* GetOwner() { return m_olTarget.GetObject(); }
    float GetDuration() const { return m_fDuration; }
    float GetTimer() const { return m_fTimer; }
    void SetActive(bool on) { m_bActive = on; }

protected:
    float m_fTimer = 0.0f;
    float m_fDuration = 0.0f;
    bool m_bActive = false;
    ObjectLink m_olTarget;
};
