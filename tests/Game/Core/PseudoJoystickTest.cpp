// The default command map and the pseudo joysticks: values, amplitudes, the relative direction and
// the lock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Input/InputTestSupport.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Core/Settings.h"

namespace {
namespace pseudojoysticktest_cpp {

class PseudoJoystickTest : public inputtest::ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        UseFakes();
        ASSERT_TRUE(m->Initialize());
        Settings::BindDefaultInputCommands();
    }
    // Sets the left stick (up/down/left/right halves) and reads one frame.
    void Stick(float up, float down, float left, float right) {
        pad[0].next[ePadLeftStickUp] = up;
        pad[0].next[ePadLeftStickDown] = down;
        pad[0].next[ePadLeftStickLeft] = left;
        pad[0].next[ePadLeftStickRight] = right;
        Frame();
        js.Update();
    }
    PseudoJoystick js{g_rgicPlayerJoystick};
};

TEST_F(PseudoJoystickTest, TheDefaultMapBindsEveryRowInOrder) {
    ASSERT_EQ(m->GetMapTable(false), g_DefaultCommandMap);
    const std::vector<std::vector<int>> rows = {
        {1001, 0, 0},  {1002, 0, 1},  {1003, 0, 0},  {1005, 0, 2},  {1005, 0, 10}, {1006, 0, 3},
        {1006, 0, 11}, {1007, 0, 4},  {1007, 0, 12}, {1008, 0, 5},  {1008, 0, 13}, {1009, 0, 17},
        {1010, 0, 16}, {1011, 0, 15}, {1014, 0, 14}, {1015, 0, 2},  {1016, 0, 3},  {1017, 0, 4},
        {1018, 0, 5},  {1019, 0, 14}, {1020, 0, 17}, {1021, 0, 4},  {1022, 0, 5},  {1025, 0, 18},
        {1026, 0, 21}, {1031, 0, 7},  {1032, 0, 6},  {1033, 0, 8},  {1034, 0, 9},  {1037, 0, 2},
        {1038, 0, 3},  {1039, 0, 4},  {1040, 0, 5},  {1041, 0, 6},  {1042, 0, 7},  {1043, 0, 8},
        {1044, 0, 9},  {1045, 0, 10}, {1046, 0, 11}, {1047, 0, 12}, {1048, 0, 13}, {1049, 0, 2},
        {1050, 0, 3},  {1051, 0, 4},  {1052, 0, 5},  {1053, 0, 15}, {1055, 0, 17}, {1054, 0, 16},
        {1057, 0, 14}, {1059, 0, 19}, {1060, 0, 21}, {1061, 0, 22}, {1062, 0, 18}, {1072, 0, 17},
        {1071, 0, 0},  {1073, 0, 17}, {1074, 0, 0},  {1087, 1, 14}, {-1, -1, 0},
    };
    ASSERT_EQ(rows.size(), 59u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(g_DefaultCommandMap[i].command, rows[i][0]) << "row " << i;
        EXPECT_EQ(g_DefaultCommandMap[i].device, rows[i][1]) << "row " << i;
        EXPECT_EQ(g_DefaultCommandMap[i].input, rows[i][2]) << "row " << i;
    }
    // The dead zones came from the device when the map was installed.
    EXPECT_FLOAT_EQ(g_DefaultCommandMap[15].threshold, 0.4f);
    EXPECT_FLOAT_EQ(g_DefaultCommandMap[45].threshold, 0.0f);
    const int* q[] = {g_rgicPlayerJoystick, g_rgicCameraJoystick, g_rgicFPAimJoystick, g_rgicFPMoveJoystick};
    const int expected[4][4] = {{1015, 1016, 1021, 1022},
                                {1031, 1032, 1033, 1034},
                                {1037, 1038, 1039, 1040},
                                {1041, 1042, 1043, 1044}};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(q[j][k], expected[j][k]);
    EXPECT_EQ(g_pjsMove.GetCommands()[0], 1015);
    EXPECT_EQ(g_pjsFPMove.GetCommands()[3], 1044);
}

TEST_F(PseudoJoystickTest, ValuesAmplitudesAndDeadZones) {
    Stick(0, 0, 0, 0);
    EXPECT_EQ(js.GetAmplitude(), 0.0f);
    EXPECT_EQ(js.GetNormalizedVector(), VECTOR2D(0, 0));
    EXPECT_EQ(js.GetRelativeDirection(VECTOR3D(1, 0, 0)), VECTOR3D::vZero);
    // Inside the stick's dead zone of 0.4 nothing moves; beyond it the rest is rescaled to 0..1.
    Stick(0.3f, 0, 0, 0);
    EXPECT_EQ(js.GetAmplitude(), 0.0f);
    Stick(0.7f, 0, 0, 0);  // up is the first axis's negative side
    EXPECT_NEAR(js.GetRawVector().y, -0.5f, 1e-6f);
    EXPECT_NEAR(js.GetAmplitude(), 0.5f, 1e-6f);
    // Diagonal full deflection: the amplitude is held at 1, the previous one is not.
    Stick(0, 1, 0, 1);
    EXPECT_EQ(js.GetRawVector(), VECTOR2D(1, 1));
    EXPECT_FLOAT_EQ(js.GetAmplitude(), 1.0f);
    EXPECT_NEAR(js.GetNormalizedVector().x, 0.70710678f, 1e-6f);
    Stick(0, 0, 0, 0);
    EXPECT_NEAR(js.GetPrevAmplitude(), std::sqrt(2.0f), 1e-6f);
    EXPECT_EQ(js.GetPrevRawVector(), VECTOR2D(1, 1));
    // The stick amplitudes the player's states are tuned for.
    for (float a : {0.1f, 0.35f, 0.5f}) {
        Stick(0, 0, 0, 0.4f + 0.6f * a);
        EXPECT_NEAR(js.GetAmplitude(), a, 1e-6f);
    }
}

TEST_F(PseudoJoystickTest, RelativeDirectionTurnsTheStickAboutTheReference) {
    const struct {
        float up, down, left, right;
        VECTOR3D reference;
        VECTOR3D expected;
    } cases[] = {
        // Camera looking along -z with its x axis (1, 0, 0): right is +x, up is away from it.
        {0, 0, 0, 1, VECTOR3D(1, 0, 0), VECTOR3D(1, 0, 0)},
        {1, 0, 0, 0, VECTOR3D(1, 0, 0), VECTOR3D(0, 0, -1)},
        {0, 1, 0, 0, VECTOR3D(1, 0, 0), VECTOR3D(0, 0, 1)},
        {0, 0, 1, 0, VECTOR3D(1, 0, 0), VECTOR3D(-1, 0, 0)},
        // A tilted reference is flattened first; the result stays normalised.
        {0, 0, 0, 1, VECTOR3D(0, 5, 2), VECTOR3D(0, 0, 1)},
        {1, 0, 0, 1, VECTOR3D(1, 0, 0), VECTOR3D(0.70710678f, 0, -0.70710678f)},
    };
    for (const auto& c : cases) {
        Stick(c.up, c.down, c.left, c.right);
        const VECTOR3D d = js.GetRelativeDirection(c.reference);
        EXPECT_NEAR(d.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(d.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(d.z, c.expected.z, 1e-5f);
    }
}

TEST_F(PseudoJoystickTest, ALockHoldsInsideItsConeAndKeepsItsDirection) {
    Stick(0, 0, 0, 1);  // (1, 0)
    js.Lock(30.0f, VECTOR3D(0, 0, 1));
    EXPECT_TRUE(js.IsLocked());
    // While locked the lock direction replaces the reference.
    EXPECT_NEAR(js.GetRelativeDirection(VECTOR3D(1, 0, 0)).z, 1.0f, 1e-6f);
    // Turned by 20 degrees: values frozen.
    const float c20 = std::cos(20.0f * 0.017453292f), s20 = std::sin(20.0f * 0.017453292f);
    Stick(0, 0.4f + 0.6f * s20, 0, 0.4f + 0.6f * c20);
    EXPECT_EQ(js.GetRawVector(), VECTOR2D(1, 0));
    EXPECT_TRUE(js.IsLocked());
    // Turned by 40 degrees: the lock ends and the new values are taken.
    const float c40 = std::cos(40.0f * 0.017453292f), s40 = std::sin(40.0f * 0.017453292f);
    Stick(0, 0.4f + 0.6f * s40, 0, 0.4f + 0.6f * c40);
    EXPECT_FALSE(js.IsLocked());
    EXPECT_NEAR(js.GetRawVector().x, c40, 1e-5f);
    EXPECT_EQ(js.GetPrevRawVector(), VECTOR2D(1, 0));
    // Released: the lock ends too.
    js.Lock(30.0f, VECTOR3D(0, 0, 1));
    Stick(0, 0, 0, 0);
    EXPECT_FALSE(js.IsLocked());
    // A zero lock direction: the flattened reference is used even while locked.
    Stick(0, 0, 0, 1);
    js.Lock(30.0f, VECTOR3D(0, 0, 0));
    EXPECT_TRUE(js.IsLocked());
    EXPECT_NEAR(js.GetRelativeDirection(VECTOR3D(1, 3, 0)).x, 1.0f, 1e-6f);
}

TEST_F(PseudoJoystickTest, LockedCommandsOfOthersAreNotSeen) {
    InputDeviceUser other;
    ASSERT_TRUE(m->LockCommand(&other, 1022, false));
    Stick(0, 0, 0, 1);
    EXPECT_EQ(js.GetAmplitude(), 0.0f);
    m->UnlockCommand(&other, -1);
    Stick(0, 0, 0, 1);
    EXPECT_EQ(js.GetAmplitude(), 1.0f);
}

}  // namespace pseudojoysticktest_cpp
}  // namespace
