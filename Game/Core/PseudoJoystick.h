// The game's controller side: the default binding of the numbered commands, and PseudoJoystick, a
// two-axis stick assembled from four commands and read once per frame. A stick can be locked to keep
// its meaning while the camera cuts: until it leaves the lock's cone or comes to rest it holds its
// values and its reference direction.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Math/VECTOR2D.h"
#include "Engine/Math/VECTOR3D.h"

// The default command map: 58 bindings and the end row. Installed as the input device manager's
// primary map, which fills in the dead zones.
extern INPUTMAPENTRY g_DefaultCommandMap[59];

// The command quadruples {first axis negative, positive, second axis negative, positive}.
extern int g_rgicPlayerJoystick[4];
extern int g_rgicCameraJoystick[4];
extern int g_rgicFPAimJoystick[4];
extern int g_rgicFPMoveJoystick[4];

class PseudoJoystick : public InputDeviceUser {
public:
    explicit PseudoJoystick(const int* commands);

    // Reads the four commands (once per frame).
    void Update();

    VECTOR2D GetRawVector() const { return VECTOR2D(m_fX, m_fY); }
    VECTOR2D GetNormalizedVector() const { return Normalized(GetRawVector()); }
    float GetAmplitude() const;
    VECTOR2D GetPrevRawVector() const { return VECTOR2D(m_fPrevX, m_fPrevY); }
    VECTOR2D GetPrevNormalizedVector() const { return Normalized(GetPrevRawVector()); }
    // Not limited to 1.0.
    float GetPrevAmplitude() const { return GetPrevRawVector().Mag(); }

    // The stick as a world direction about `reference` (flattened), or about the lock direction
    // while locked with one; normalised unless it is next to zero.
    VECTOR3D GetRelativeDirection(VECTOR3D reference) const;

    void Lock(float angle, VECTOR3D direction);
    bool IsLocked() const { return m_fLockAngle != 0.0f; }
    float GetLockAngle() const { return m_fLockAngle; }
    // Sets the current stick vector (the first-person states hold the stick at rest this way).
    void SetRawVector(VECTOR2D v) {
        m_fX = v.x;
        m_fY = v.y;
    }
    const int* GetCommands() const { return m_aiCommands; }

private:
    static VECTOR2D Normalized(VECTOR2D v);

    int m_aiCommands[4];
    float m_fY = 0.0f;
    float m_fX = 0.0f;
    float m_fPrevY = 0.0f;
    float m_fPrevX = 0.0f;
    float m_fHeldY = 0.0f;
    float m_fHeldX = 0.0f;
    float m_fLockAngle = 0.0f;  // degrees; 0 not locked
    VECTOR3D m_vLockDirection;
};

extern PseudoJoystick g_pjsMove;
extern PseudoJoystick g_pjsLook;
extern PseudoJoystick g_pjsFPAim;
extern PseudoJoystick g_pjsFPMove;

// Updates the four sticks; the game does it once per frame while a game is played.
void UpdatePseudoJoysticks();
