#include "Engine/Input/InputDevice.h"

#include <cstring>

int DevicePS2Pad::m_cInitialized = 0;

DevicePS2Pad g_PS2Pad1(0);
DevicePS2Pad g_PS2Pad2(1);

namespace {

constexpr float kStickScale = 0.007874016f;     // 1/127
constexpr float kPressureScale = 0.003921569f;  // 1/255

bool Held(unsigned char byte, int bit) { return (byte & (1u << bit)) == 0; }

}  // namespace

DevicePS2Pad::DevicePS2Pad(int port)
    : m_iPort(port), m_iSetupStep(0), m_bDualShock(0), m_bPressureMode(0), m_abReadBuffer{}, m_afInputs{} {
    SetCanVibrate(true);
}

void DevicePS2Pad::Reset() {
    m_iSetupStep = 0;
    m_bDualShock = 0;
    m_bPressureMode = 0;
    std::memset(m_abReadBuffer, 0, sizeof m_abReadBuffer);
    std::memset(m_afInputs, 0, sizeof m_afInputs);
}

int DevicePS2Pad::Initialize() {
    if (m_cInitialized == 0) scePadInit(0);
    ++m_cInitialized;
    if (scePadPortOpen(m_iPort, 0, m_abPadBuffer) != 1) return -1;
    return ReInit();
}

void DevicePS2Pad::Terminate() {
    scePadPortClose(m_iPort, 0);
    if (--m_cInitialized == 0) scePadEnd();
}

float DevicePS2Pad::GetDeadZone(int input) {
    return input >= ePadLeftStickUp && input <= ePadRightStickRight ? kStickDeadZone : 0.0f;
}

int DevicePS2Pad::GetPadState() {
    switch (scePadGetState(m_iPort, 0)) {
        case scePadStateDiscon:
        case scePadStateFindPad:
            m_iSetupStep = 0;
            return 0;
        case scePadStateFindCTP1:
        case scePadStateStable:
            return 2;
        default:
            return 1;
    }
}

int DevicePS2Pad::Reconnect() { return GetPadState() != 0 ? 1 : 0; }

int DevicePS2Pad::ReInit() {
    int state = GetPadState();
    if (state != 2) return state;
    switch (m_iSetupStep) {
        case 0: {
            int count = scePadInfoMode(m_iPort, 0, InfoModeIdTable, -1);
            int dualShock = -1;
            int digital = -1;
            for (int i = 0; i < count; ++i) {
                int mode = scePadInfoMode(m_iPort, 0, InfoModeIdTable, i);
                if (mode == kPadModeDualShock) dualShock = i;
                if (mode == kPadModeDigital) digital = i;
            }
            m_bDualShock = dualShock >= 0 ? 1 : 0;
            scePadSetMainMode(m_iPort, 0, m_bDualShock ? dualShock : digital, 3);
            m_iSetupStep = m_bDualShock ? 1 : 2;
            return 1;
        }
        case 1:
            if (scePadInfoPressMode(m_iPort, 0) == 1) {
                scePadEnterPressMode(m_iPort, 0);
                m_bPressureMode = 1;
            } else {
                m_bPressureMode = 0;
            }
            m_iSetupStep = 2;
            return 1;
        default:
            return 2;
    }
}

int DevicePS2Pad::Capture(float, bool) {
    if (scePadRead(m_iPort, 0, m_abReadBuffer) == 0) return 1;
    const unsigned char* b = m_abReadBuffer;
    float* v = m_afInputs;
    v[ePadStart] = Held(b[2], 3) ? 1.0f : 0.0f;
    v[ePadSelect] = Held(b[2], 0) ? 1.0f : 0.0f;
    v[ePadL3] = Held(b[2], 1) ? 1.0f : 0.0f;
    v[ePadR3] = Held(b[2], 2) ? 1.0f : 0.0f;

    for (int i = ePadLeftStickUp; i <= ePadRightStickRight; ++i) v[i] = 0.0f;
    if (m_bDualShock) {
        // Stick byte and the first input of its pair (up or left; the second is down or right).
        const struct {
            int byte;
            int first;
        } sticks[4] = {
            {7, ePadLeftStickUp}, {6, ePadLeftStickLeft}, {5, ePadRightStickUp}, {4, ePadRightStickLeft}};
        for (const auto& s : sticks) {
            int value = b[s.byte];
            if (value < 128)
                v[s.first] = static_cast<float>(127 - value) * kStickScale;
            else
                v[s.first + 1] = static_cast<float>(value - 128) * kStickScale;
        }
    }

    if (m_bPressureMode) {
        const struct {
            int input;
            int byte;
        } pressures[12] = {{ePadUp, 10},       {ePadDown, 11},   {ePadLeft, 9},    {ePadRight, 8},
                           {ePadTriangle, 12}, {ePadSquare, 15}, {ePadCircle, 13}, {ePadCross, 14},
                           {ePadL1, 16},       {ePadL2, 18},     {ePadR1, 17},     {ePadR2, 19}};
        for (const auto& p : pressures) v[p.input] = static_cast<float>(b[p.byte]) * kPressureScale;
    } else {
        const struct {
            int input;
            int byte;
            int bit;
        } bits[12] = {{ePadUp, 2, 4},       {ePadDown, 2, 6},   {ePadLeft, 2, 7},   {ePadRight, 2, 5},
                      {ePadTriangle, 3, 4}, {ePadSquare, 3, 7}, {ePadCircle, 3, 5}, {ePadCross, 3, 6},
                      {ePadL1, 3, 2},       {ePadL2, 3, 0},     {ePadR1, 3, 3},     {ePadR2, 3, 1}};
        for (const auto& k : bits) v[k.input] = Held(b[k.byte], k.bit) ? 1.0f : 0.0f;
    }
    return GetPadState();
}

void DevicePS2Pad::SetVibrationIntensity(DynamicArray<float, 0> intensities) {
    unsigned char block[kPadActuatorSize] = {};
    if (intensities.Count() >= 2) {
        block[0] = intensities[1] > 0.5f ? 1 : 0;
        block[1] = static_cast<unsigned char>(static_cast<int>(intensities[0] * 255.0f));
    }
    scePadSetActDirect(m_iPort, 0, block);
    intensities.Clear();
}
