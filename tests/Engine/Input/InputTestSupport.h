// Fixtures of the input tests: a device whose values the test sets, a manager of the test's own,
// and waveforms with known curves.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "ConsoleSdk/Pad/PadHost.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Data/Waveform.h"

namespace inputtest {

class FakeDevice : public InputDevice {
public:
    int initState = 2;
    int captureState = 2;
    int reconnect = 1;
    int reinit = 2;
    int captures = 0;
    float values[ePadNumInputs] = {};
    float next[ePadNumInputs] = {};  // what the next captures read
    std::vector<std::array<float, 2>> intensities;

    int Initialize() override { return initState; }
    int GetInputCount() override { return ePadNumInputs; }
    void Terminate() override {}
    int Reconnect() override { return reconnect; }
    int ReInit() override { return reinit; }
    int Capture(float, bool) override {
        ++captures;
        std::memcpy(values, next, sizeof values);
        return captureState;
    }
    float* GetInputStates() override { return values; }
    float GetDeadZone(int input) override {
        return input >= ePadLeftStickUp && input <= ePadRightStickRight ? 0.4f : 0.0f;
    }
    void SetVibrationIntensity(DynamicArray<float, 0> mix) override {
        intensities.push_back({mix[0], mix[1]});
    }
};

// A manager of the test's own in g_pDeviceManager, over two fake devices or the real pads.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdk::pad::ResetForTest();
        m_pPrevious = g_pDeviceManager;
        m = new InputDeviceManager;
        g_pDeviceManager = m;
    }
    void TearDown() override {
        if (m->IsInitialized()) m->Terminate();
        delete m;
        g_pDeviceManager = m_pPrevious;
        if (m_bFakes) {
            InputDeviceManager::SetDevice(eInputDevicePad1, &g_PS2Pad1);
            InputDeviceManager::SetDevice(eInputDevicePad2, &g_PS2Pad2);
        }
        sdk::pad::ResetForTest();
    }
    void UseFakes() {
        m_bFakes = true;
        InputDeviceManager::SetDevice(eInputDevicePad1, &pad[0]);
        InputDeviceManager::SetDevice(eInputDevicePad2, &pad[1]);
    }
    void Frame(bool commit = true) { m->Update(commit); }

    InputDeviceManager* m = nullptr;
    FakeDevice pad[2];

private:
    InputDeviceManager* m_pPrevious = nullptr;
    bool m_bFakes = false;
};

// Curves by unit number (the low 16 bits of the identifier); database 1.
enum ETestCurve : uint32_t {
    kConst08 = 0x10001,  // 0.8 on both channels, 2 s
    kRamp = 0x10002,     // value = time on both channels, 2 s
    kConst07 = 0x10003,  // 0.7 on channel 0 only, 2 s
    kNeg03 = 0x10004,    // -0.3 on channel 0, 2 s
    kConst004 = 0x10005,
    kConst04 = 0x10006,  // 0.4 on both channels, 2 s
    kBroken = 0x10007,   // its load fails
    kMissing = 0x0007,   // no such unit: a run-time identifier that nobody made
};

class TestWaveform : public Waveform {
public:
    explicit TestWaveform(DataUnitID id) : Waveform(id) {
        std::vector<float> s;
        int channels = 2;
        for (int i = 0; i < 20; ++i) {
            float t = static_cast<float>(i) / 10.0f;
            switch (id) {
                case kConst08:
                    s.insert(s.end(), {0.8f, 0.8f});
                    break;
                case kRamp:
                    s.insert(s.end(), {t, t});
                    break;
                case kConst07:
                    channels = 1;
                    s.push_back(0.7f);
                    break;
                case kNeg03:
                    channels = 1;
                    s.push_back(-0.3f);
                    break;
                case kConst004:
                    s.insert(s.end(), {0.04f, 0.04f});
                    break;
                default:
                    s.insert(s.end(), {0.4f, 0.4f});
                    break;
            }
        }
        SetSamples(channels, 10, eWaveformFloat, s.data(),
                   static_cast<unsigned int>(s.size() * sizeof(float)));
    }
    int Load() override {
        if (GetID() == kBroken) return -1;
        ResourceLoadCompleted();
        return 0;
    }
};

inline DataUnitHeap<TestWaveform, 16>& TestWaveHeap() {
    static DataUnitHeap<TestWaveform, 16> heap;
    return heap;
}

// The waveform database makes test curves while it lives.
class TestCurves {
public:
    TestCurves() {
        m_Previous =
            RegisterDataUnitClass(eDataTypeWaveform, MakeDataUnitClass<TestWaveform, 16, &TestWaveHeap>());
    }
    ~TestCurves() {
        g_Waveformdb.FlushAll(true, 0);
        RegisterDataUnitClass(eDataTypeWaveform, m_Previous);
    }

private:
    DataUnitClass m_Previous;
};

}  // namespace inputtest
