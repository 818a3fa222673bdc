// SoundSystem: the listener that 3-D sounds and placed vibrations are heard from. This is the
// least form: a listener position and three axes that the camera sets; the sound work builds the
// console sound system on it. g_pSoundSystem is null until a sound system exists.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class SoundSystem {
public:
    virtual ~SoundSystem() = default;

    // Replaces a world position by the vector from the listener to it.
    virtual void GetVectorToListener(VECTOR3D& position) { position -= m_vListener; }
    virtual void GetListenerPosition(VECTOR3D& position) { position = m_vListener; }
    // Axis 0 right, 1 up, 2 forward.
    virtual void GetListenerAxis(int axis, VECTOR3D& out) {
        out = m_avAxes[axis >= 0 && axis < 3 ? axis : 2];
    }

    void SetListener(const VECTOR3D& position, const VECTOR3D& right, const VECTOR3D& up,
                     const VECTOR3D& forward) {
        m_vListener = position;
        m_avAxes[0] = right;
        m_avAxes[1] = up;
        m_avAxes[2] = forward;
    }

private:
    VECTOR3D m_vListener;
    VECTOR3D m_avAxes[3] = {VECTOR3D::vUnitAxisX, VECTOR3D::vUnitAxisY, VECTOR3D::vUnitAxisZ};
};

extern SoundSystem* g_pSoundSystem;
