// SmartSound: a positional sound that owns one handle, follows a controlling object or sits at a
// fixed point, and plays only while the camera is within the sound's drop-off distance.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"

class DataResource;
class Object;

class SmartSound {
public:
    enum : unsigned int { kKeep = 0x1, kAtCamera = 0x4 };

    SmartSound() { Init(); }
    ~SmartSound();
    SmartSound(const SmartSound&) = delete;
    SmartSound& operator=(const SmartSound&) = delete;

    void Init();
    void SetControllingObject(Object* object);
    void SetPosition(const VECTOR3D& position);
    void SetSound(int sound, float fade);
    void SetPlayFlags(unsigned int flags) { m_uPlayFlags = flags; }
    unsigned int GetPlayFlags() const { return m_uPlayFlags; }
    bool FIsPlaying() const;
    void HandleSound();
    int Save(DataResource* r);
    int Load(DataResource* r);

    DataUnitID GetSound() const { return m_idSound; }
    int GetHandle() const { return m_iHandle; }

private:
    ObjectLink m_olControl;
    VECTOR3D m_vPosition;
    int32_t m_bPositionGiven;
    DataUnitID m_idSound;
    int32_t m_iHandle;
    float m_fDropOff2;
    int32_t m_iState;
    uint32_t m_uPlayFlags;
    float m_fFadeIn;
};
