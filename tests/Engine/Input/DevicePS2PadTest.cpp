#include <gtest/gtest.h>

#include <string>

#include "ConsoleSdk/Pad/PadHost.h"
#include "Engine/Input/InputDevice.h"
#include "Engine/Input/InputTestSupport.h"

namespace {
namespace deviceps2padtest_cpp {

using inputtest::ManagerTest;

// The real controllers over the controller stand-in, driven by a scripted input file.
class PadDeviceTest : public ManagerTest {
protected:
    void Script(const std::string& lines) {
        std::string error;
        ASSERT_TRUE(m_Script.Parse(std::string(sdk::pad::kScriptHeader) + "\n" + lines, error)) << error;
        sdk::pad::SetSource(&m_Script);
    }
    // Polls until the first pad has been read once in the ready state.
    int UntilRead(int limit = 30) {
        for (int f = 0; f < limit; ++f) {
            bool ready = m->GetDeviceEntry(0).iState == 2;
            Frame();
            if (ready) return f + 1;
        }
        return -1;
    }
    const float* Values() { return g_PS2Pad1.GetInputStates(); }

    sdk::pad::ScriptedPadSource m_Script;
};

TEST_F(PadDeviceTest, ADualShock2IsSetUpWithPressureAndReadsItsSticksAndPressures) {
    Script("0 0 dualshock2 cross:128 up r3 start lx=0 ly=255 rx=128 ry=127\n");
    ASSERT_TRUE(m->Initialize());
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 0);  // looking for the pad
    EXPECT_EQ(m->GetDeviceEntry(1).iState, 0);  // nothing in the second port
    EXPECT_EQ(DevicePS2Pad::NumOpenPorts(), 2);
    ASSERT_GT(UntilRead(), 0);
    EXPECT_TRUE(g_PS2Pad1.IsDualShock());
    EXPECT_TRUE(g_PS2Pad1.IsPressureMode());
    const float* v = Values();
    EXPECT_NEAR(v[ePadCross], 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v[ePadUp], 1.0f);
    EXPECT_FLOAT_EQ(v[ePadR3], 1.0f);
    EXPECT_FLOAT_EQ(v[ePadStart], 1.0f);
    EXPECT_EQ(v[ePadSquare], 0.0f);
    EXPECT_FLOAT_EQ(v[ePadLeftStickLeft], 1.0f);
    EXPECT_EQ(v[ePadLeftStickRight], 0.0f);
    EXPECT_FLOAT_EQ(v[ePadLeftStickDown], 1.0f);
    for (int i = ePadRightStickUp; i <= ePadRightStickRight; ++i) EXPECT_EQ(v[i], 0.0f) << i;
    m->Terminate();
    EXPECT_EQ(DevicePS2Pad::NumOpenPorts(), 0);
}

TEST_F(PadDeviceTest, StickBytesMapToHalfAxes) {
    const struct {
        int byte;
        float first;   // up or left
        float second;  // down or right
    } cases[] = {{0, 1.0f, 0.0f},   {127, 0.0f, 0.0f},          {128, 0.0f, 0.0f},
                 {255, 0.0f, 1.0f}, {64, 63.0f / 127.0f, 0.0f}, {200, 0.0f, 72.0f / 127.0f}};
    std::string script;
    for (int i = 0; i < 6; ++i) {
        std::string b = std::to_string(cases[i].byte);
        script +=
            std::to_string(i * 100) + " 0 dualshock lx=" + b + " ly=" + b + " rx=" + b + " ry=" + b + "\n";
    }
    Script(script);
    ASSERT_TRUE(m->Initialize());
    for (int i = 0; i < 6; ++i) {
        while (sdk::pad::PortFrame(0) < static_cast<uint32_t>(i * 100 + 50)) Frame();
        const float* v = Values();
        for (int pair : {ePadLeftStickUp, ePadLeftStickLeft, ePadRightStickUp, ePadRightStickLeft}) {
            EXPECT_NEAR(v[pair], cases[i].first, 1e-6f) << cases[i].byte << " input " << pair;
            EXPECT_NEAR(v[pair + 1], cases[i].second, 1e-6f) << cases[i].byte << " input " << pair + 1;
        }
        EXPECT_FALSE(g_PS2Pad1.IsPressureMode());
    }
}

TEST_F(PadDeviceTest, DigitalAndPressurelessPadsReadButtonsAsZeroOrOne) {
    Script("0 0 digital up cross l2\n0 1 dualshock circle:77 lx=0\n");
    ASSERT_TRUE(m->Initialize());
    ASSERT_GT(UntilRead(), 0);
    Frame();
    const float* v = Values();
    EXPECT_FALSE(g_PS2Pad1.IsDualShock());
    EXPECT_FLOAT_EQ(v[ePadUp], 1.0f);
    EXPECT_FLOAT_EQ(v[ePadCross], 1.0f);
    EXPECT_FLOAT_EQ(v[ePadL2], 1.0f);
    for (int i = ePadLeftStickUp; i <= ePadRightStickRight; ++i) EXPECT_EQ(v[i], 0.0f);
    const float* w = g_PS2Pad2.GetInputStates();
    EXPECT_TRUE(g_PS2Pad2.IsDualShock());
    EXPECT_FALSE(g_PS2Pad2.IsPressureMode());
    EXPECT_FLOAT_EQ(w[ePadCircle], 1.0f);  // no pressure: fully held
    EXPECT_FLOAT_EQ(w[ePadLeftStickLeft], 1.0f);
}

TEST_F(PadDeviceTest, APadPulledOutReadsZeroAndIsSetUpAgainWhenItComesBack) {
    Script("0 0 dualshock2 cross\n100 0 none\n150 0 dualshock2 square\n");
    ASSERT_TRUE(m->Initialize());
    ASSERT_GT(UntilRead(), 0);
    EXPECT_FLOAT_EQ(Values()[ePadCross], 1.0f);
    while (sdk::pad::PortFrame(0) < 110) Frame();
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 0);
    EXPECT_EQ(Values()[ePadCross], 0.0f);
    while (sdk::pad::PortFrame(0) < 170) Frame();
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 2);
    EXPECT_TRUE(g_PS2Pad1.IsPressureMode());
    EXPECT_EQ(Values()[ePadCross], 0.0f);
    EXPECT_FLOAT_EQ(Values()[ePadSquare], 1.0f);
}

TEST_F(PadDeviceTest, DeadZonesAreTheSticksAlone) {
    for (int i = -1; i <= 24; ++i) {
        float expected = i >= ePadLeftStickUp && i <= ePadRightStickRight ? 0.4f : 0.0f;
        EXPECT_EQ(g_PS2Pad1.GetDeadZone(i), expected) << i;
    }
    EXPECT_EQ(g_PS2Pad1.GetInputCount(), 24);
    EXPECT_TRUE(g_PS2Pad1.CanVibrate());
}

TEST_F(PadDeviceTest, IntensitiesBecomeTheActuatorBlock) {
    Script("0 0 dualshock2\n");
    ASSERT_TRUE(m->Initialize());
    ASSERT_GT(UntilRead(), 0);
    const struct {
        float motor0;
        float motor1;
        int small;
        int large;
    } cases[] = {{1.0f, 0.6f, 1, 255}, {0.5f, 0.5f, 0, 127},   {0.0f, 0.0f, 0, 0},
                 {0.0f, 0.51f, 1, 0},  {0.999f, 1.0f, 1, 254}, {0.05f, 0.0f, 0, 12}};
    for (const auto& c : cases) {
        DynamicArray<float, 0> mix;
        mix.Add(c.motor0);
        mix.Add(c.motor1);
        g_PS2Pad1.SetVibrationIntensity(mix);
        const uint8_t* block = sdk::pad::LastActuator(0);
        EXPECT_EQ(block[0], c.small) << c.motor0 << "," << c.motor1;
        EXPECT_EQ(block[1], c.large) << c.motor0 << "," << c.motor1;
        for (int i = 2; i < 6; ++i) EXPECT_EQ(block[i], 0);
    }
}

}  // namespace deviceps2padtest_cpp
}  // namespace
