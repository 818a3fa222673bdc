// InputDevice: what the input device manager polls; DevicePS2Pad, one per controller port, over
// the console's controller library. A pad is brought into DualShock mode with pressure-sensitive
// buttons when it offers them and is read once per frame into 24 values from 0 to 1.
#pragma once

#include <cstdint>

#include "ConsoleSdk/Pad/Pad.h"
#include "Shared/Dynarray.h"

// The 24 input values of a controller.
enum EPS2PadInput : int {
    ePadStart = 0,
    ePadSelect = 1,
    ePadLeftStickUp = 2,
    ePadLeftStickDown = 3,
    ePadLeftStickLeft = 4,
    ePadLeftStickRight = 5,
    ePadRightStickUp = 6,
    ePadRightStickDown = 7,
    ePadRightStickLeft = 8,
    ePadRightStickRight = 9,
    ePadUp = 10,
    ePadDown = 11,
    ePadLeft = 12,
    ePadRight = 13,
    ePadTriangle = 14,
    ePadSquare = 15,
    ePadCircle = 16,
    ePadCross = 17,
    ePadL1 = 18,
    ePadL2 = 19,
    ePadL3 = 20,
    ePadR1 = 21,
    ePadR2 = 22,
    ePadR3 = 23,
    ePadNumInputs = 24,
};

class InputDevice {
public:
    static constexpr uint32_t kCanVibrate = 1u << 1;

    InputDevice() = default;
    virtual ~InputDevice() = default;
    // The device state for the manager: -1 absent, 0 disconnected, 1 being set up, 2 ready.
    virtual int Initialize() = 0;
    virtual int GetInputCount() = 0;
    virtual void Terminate() = 0;
    virtual int Reconnect() = 0;
    virtual int ReInit() = 0;
    // Seconds since the last capture, and whether this is the first capture since the last commit.
    virtual int Capture(float elapsed, bool first) = 0;
    virtual float* GetInputStates() = 0;
    virtual float GetDeadZone(int input) = 0;
    virtual void NotifyEnabled(bool) {}
    virtual float GetStereoMultiplier() const { return 1.0f; }
    virtual float GetVibrationSnapToZeroBefore() const { return 0.05f; }
    // Motor intensities (motor 0, motor 1); the array given is the device's to release.
    virtual void SetVibrationIntensity(DynamicArray<float, 0> intensities) { intensities.Clear(); }

    void SetCanVibrate(bool can) { m_dwFlags = can ? (m_dwFlags | kCanVibrate) : (m_dwFlags & ~kCanVibrate); }
    bool CanVibrate() const { return (m_dwFlags & kCanVibrate) != 0; }

protected:
    uint32_t m_dwFlags = 0;
};

class DevicePS2Pad : public InputDevice {
public:
    explicit DevicePS2Pad(int port);
    // Knows no pad again, as the program starts (the port stays the same).
    void Reset();

    int Initialize() override;
    int GetInputCount() override { return ePadNumInputs; }
    void Terminate() override;
    int Reconnect() override;
    int ReInit() override;
    int Capture(float elapsed, bool first) override;
    float* GetInputStates() override { return m_afInputs; }
    float GetDeadZone(int input) override;
    void SetVibrationIntensity(DynamicArray<float, 0> intensities) override;

    int GetPadState();
    int GetPort() const { return m_iPort; }
    bool IsDualShock() const { return m_bDualShock != 0; }
    bool IsPressureMode() const { return m_bPressureMode != 0; }
    const unsigned char* GetReadBuffer() const { return m_abReadBuffer; }

    static constexpr float kStickDeadZone = 0.4f;
    static int NumOpenPorts() { return m_cInitialized; }

private:
    int m_iPort;
    int m_iSetupStep;  // 0 choose the mode, 1 pressure mode, 2 done
    int m_bDualShock;
    int m_bPressureMode;
    unsigned char m_abReadBuffer[kPadDataSize];
    float m_afInputs[ePadNumInputs];
    alignas(kPadBufferAlign) unsigned char m_abPadBuffer[kPadBufferSize];

    static int m_cInitialized;
};

extern DevicePS2Pad g_PS2Pad1;
extern DevicePS2Pad g_PS2Pad2;
