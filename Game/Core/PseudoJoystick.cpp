#include "Game/Core/PseudoJoystick.h"

#include <cmath>
#include <limits>

namespace {
constexpr float kTiny = std::numeric_limits<float>::min();  // the smallest normal float
}  // namespace

INPUTMAPENTRY g_DefaultCommandMap[59] = {
    {1001, 0, ePadStart, -1.0f},
    {1002, 0, ePadSelect, -1.0f},
    {1003, 0, ePadStart, -1.0f},
    {1005, 0, ePadLeftStickUp, -1.0f},
    {1005, 0, ePadUp, -1.0f},
    {1006, 0, ePadLeftStickDown, -1.0f},
    {1006, 0, ePadDown, -1.0f},
    {1007, 0, ePadLeftStickLeft, -1.0f},
    {1007, 0, ePadLeft, -1.0f},
    {1008, 0, ePadLeftStickRight, -1.0f},
    {1008, 0, ePadRight, -1.0f},
    {1009, 0, ePadCross, -1.0f},
    {1010, 0, ePadCircle, -1.0f},
    {1011, 0, ePadSquare, -1.0f},
    {1014, 0, ePadTriangle, -1.0f},
    {1015, 0, ePadLeftStickUp, -1.0f},
    {1016, 0, ePadLeftStickDown, -1.0f},
    {1017, 0, ePadLeftStickLeft, -1.0f},
    {1018, 0, ePadLeftStickRight, -1.0f},
    {1019, 0, ePadTriangle, -1.0f},
    {1020, 0, ePadCross, -1.0f},
    {1021, 0, ePadLeftStickLeft, -1.0f},
    {1022, 0, ePadLeftStickRight, -1.0f},
    {1025, 0, ePadL1, -1.0f},
    {1026, 0, ePadR1, -1.0f},
    {1031, 0, ePadRightStickDown, -1.0f},
    {1032, 0, ePadRightStickUp, -1.0f},
    {1033, 0, ePadRightStickLeft, -1.0f},
    {1034, 0, ePadRightStickRight, -1.0f},
    {1037, 0, ePadLeftStickUp, -1.0f},
    {1038, 0, ePadLeftStickDown, -1.0f},
    {1039, 0, ePadLeftStickLeft, -1.0f},
    {1040, 0, ePadLeftStickRight, -1.0f},
    {1041, 0, ePadRightStickUp, -1.0f},
    {1042, 0, ePadRightStickDown, -1.0f},
    {1043, 0, ePadRightStickLeft, -1.0f},
    {1044, 0, ePadRightStickRight, -1.0f},
    {1045, 0, ePadUp, -1.0f},
    {1046, 0, ePadDown, -1.0f},
    {1047, 0, ePadLeft, -1.0f},
    {1048, 0, ePadRight, -1.0f},
    {1049, 0, ePadLeftStickUp, -1.0f},
    {1050, 0, ePadLeftStickDown, -1.0f},
    {1051, 0, ePadLeftStickLeft, -1.0f},
    {1052, 0, ePadLeftStickRight, -1.0f},
    {1053, 0, ePadSquare, -1.0f},
    {1055, 0, ePadCross, -1.0f},
    {1054, 0, ePadCircle, -1.0f},
    {1057, 0, ePadTriangle, -1.0f},
    {1059, 0, ePadL2, -1.0f},
    {1060, 0, ePadR1, -1.0f},
    {1061, 0, ePadR2, -1.0f},
    {1062, 0, ePadL1, -1.0f},
    {1072, 0, ePadCross, -1.0f},
    {1071, 0, ePadStart, -1.0f},
    {1073, 0, ePadCross, -1.0f},
    {1074, 0, ePadStart, -1.0f},
    {1087, 1, ePadTriangle, -1.0f},
    {-1, -1, 0, -1.0f},
};

int g_rgicPlayerJoystick[4] = {1015, 1016, 1021, 1022};
int g_rgicCameraJoystick[4] = {1031, 1032, 1033, 1034};
int g_rgicFPAimJoystick[4] = {1037, 1038, 1039, 1040};
int g_rgicFPMoveJoystick[4] = {1041, 1042, 1043, 1044};

// Defined in this order so that program end releases their locks first-person move first.
PseudoJoystick g_pjsMove(g_rgicPlayerJoystick);
PseudoJoystick g_pjsLook(g_rgicCameraJoystick);
PseudoJoystick g_pjsFPAim(g_rgicFPAimJoystick);
PseudoJoystick g_pjsFPMove(g_rgicFPMoveJoystick);

void UpdatePseudoJoysticks() {
    g_pjsMove.Update();
    g_pjsLook.Update();
    g_pjsFPAim.Update();
    g_pjsFPMove.Update();
}

PseudoJoystick::PseudoJoystick(const int* commands) {
    for (int i = 0; i < 4; ++i) m_aiCommands[i] = commands[i];
}

VECTOR2D PseudoJoystick::Normalized(VECTOR2D v) {
    const float m2 = v.Mag2();
    if (m2 < kTiny) return v;
    const float m = std::sqrt(m2);
    return VECTOR2D(v.x / m, v.y / m);
}

float PseudoJoystick::GetAmplitude() const {
    const float a = GetRawVector().Mag();
    return a > 1.0f ? 1.0f : a;
}

void PseudoJoystick::Update() {
    if (!g_pDeviceManager) return;
    const float y = g_pDeviceManager->GetAnalogAxis(this, m_aiCommands[0], m_aiCommands[1], eCaptureMax);
    const float x = g_pDeviceManager->GetAnalogAxis(this, m_aiCommands[2], m_aiCommands[3], eCaptureMax);
    if (m_fLockAngle != 0.0f && (x != 0.0f || y != 0.0f)) {
        const VECTOR2D now = Normalized(VECTOR2D(x, y));
        const VECTOR2D held = Normalized(VECTOR2D(m_fHeldX, m_fHeldY));
        if (now.Dot(held) >= std::cos(m_fLockAngle * 0.017453289f)) return;  // the lock holds
    }
    m_fPrevY = m_fY;
    m_fPrevX = m_fX;
    m_fY = y;
    m_fX = x;
    m_fLockAngle = 0.0f;
}

void PseudoJoystick::Lock(float angle, VECTOR3D direction) {
    m_fLockAngle = angle;
    m_fHeldY = m_fY;
    m_fHeldX = m_fX;
    m_vLockDirection = direction.Mag2() < kTiny ? VECTOR3D::vZero : direction;
}

VECTOR3D PseudoJoystick::GetRelativeDirection(VECTOR3D reference) const {
    VECTOR3D f(reference.x, 0.0f, reference.z);
    if (IsLocked() && m_vLockDirection != VECTOR3D::vZero) f = m_vLockDirection;
    const VECTOR3D s(-f.z, 0.0f, f.x);
    VECTOR3D result = f * m_fX + s * m_fY;
    const float m2 = result.Mag2();
    if (m2 >= kTiny) result /= std::sqrt(m2);
    return result;
}
