#include <gtest/gtest.h>

#include <vector>

#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Input/InputTestSupport.h"

namespace {
namespace inputdevicemanagertest_cpp {

using inputtest::ManagerTest;

class CommandTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        UseFakes();
        ASSERT_TRUE(m->Initialize());
        m->SetMapTable(m_Map.data(), false);
    }
    void Hold(int device, int input, float value) { pad[device].next[input] = value; }
    float Analog(int command, EInputCaptureMethod method = eCaptureNewest) {
        return m->GetAnalogInput(&user, command, method);
    }

    std::vector<INPUTMAPENTRY> m_Map = {
        {1001, 0, ePadCross, -1.0f},
        {1002, 0, ePadLeftStickUp, -1.0f},
        {1003, 0, ePadLeftStickDown, -1.0f},
        {1004, 0, ePadSquare, -1.0f},
        {1004, 0, ePadCircle, -1.0f},
        {1005, 0, ePadL1, 0.25f},
        {1006, -1, 0, -1.0f},
        {1007, 1, ePadCross, -1.0f},
        {1008, 0, ePadTriangle, -1.0f},
        {1008, 1, ePadTriangle, -1.0f},
        {-1, -1, 0, 0.0f},
    };
    InputDeviceUser user, other;
};

TEST_F(CommandTest, DeadZonesScaleWhatIsBeyondThem) {
    EXPECT_FLOAT_EQ(m_Map[1].threshold, 0.4f);  // filled in from the device
    EXPECT_FLOAT_EQ(m_Map[0].threshold, 0.0f);
    EXPECT_FLOAT_EQ(m_Map[5].threshold, 0.25f);  // its own stays
    const struct {
        int command;
        int input;
        float value;
        float expected;
    } cases[] = {
        {1002, ePadLeftStickUp, 0.7f, 0.5f},  {1002, ePadLeftStickUp, 0.4f, 0.0f},
        {1002, ePadLeftStickUp, 0.39f, 0.0f}, {1002, ePadLeftStickUp, 1.0f, 1.0f},
        {1001, ePadCross, 0.5f, 0.5f},        {1001, ePadCross, 0.0f, 0.0f},
        {1005, ePadL1, 0.625f, 0.5f},         {1005, ePadL1, 0.25f, 0.0f},
    };
    for (const auto& c : cases) {
        Hold(0, c.input, c.value);
        Frame();
        EXPECT_NEAR(Analog(c.command), c.expected, 1e-6f) << c.command << " at " << c.value;
        EXPECT_EQ(m->GetDigitalInput(&user, c.command, eCaptureNewest), c.expected > 0.0f);
    }
    EXPECT_EQ(Analog(1006), 0.0f);  // binds nothing
    EXPECT_EQ(Analog(4242), 0.0f);  // no entry
}

TEST_F(CommandTest, TwoBindingsReadTheLargerAndAxesCombineTwoCommands) {
    Hold(0, ePadSquare, 0.3f);
    Hold(0, ePadCircle, 0.8f);
    Hold(0, ePadLeftStickUp, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(Analog(1004), 0.8f);
    EXPECT_FLOAT_EQ(m->GetAnalogAxis(&user, 1002, 1003, eCaptureNewest), -1.0f);
    EXPECT_EQ(m->GetDigitalAxis(&user, 1002, 1003, eCaptureNewest), -1);
    Hold(0, ePadLeftStickDown, 0.7f);
    Frame();
    EXPECT_FLOAT_EQ(m->GetAnalogAxis(&user, 1002, 1003, eCaptureNewest), 0.5f - 1.0f);
    EXPECT_EQ(m->GetDigitalAxis(&user, 1002, 1003, eCaptureNewest), 0);  // both held
    Hold(0, ePadLeftStickUp, 0.0f);
    Frame();
    EXPECT_EQ(m->GetDigitalAxis(&user, 1002, 1003, eCaptureNewest), 1);
    Hold(0, ePadLeftStickDown, 0.0f);
    Frame();
    EXPECT_EQ(m->GetDigitalAxis(&user, 1002, 1003, eCaptureNewest), 0);  // neither
}

TEST_F(CommandTest, TapsCountPressesAndReleasesThatBeganThisFrame) {
    // value per frame, presses, releases
    const struct {
        float value;
        int presses;
        int releases;
    } frames[] = {{1.0f, 1, 0}, {1.0f, 0, 0}, {0.0f, 0, 1}, {0.0f, 0, 0}, {1.0f, 1, 0}};
    for (const auto& f : frames) {
        Hold(0, ePadCross, f.value);
        Frame();
        EXPECT_EQ(m->GetTapCount(&user, 1001, true), f.presses);
        EXPECT_EQ(m->GetTapCount(&user, 1001, false), f.releases);
    }
    // Several captures between two commits: every press among them counts.
    for (float v : {0.0f, 1.0f, 0.0f, 1.0f}) {
        Hold(0, ePadCross, v);
        Frame(false);
    }
    Hold(0, ePadCross, 0.0f);
    Frame(true);
    EXPECT_EQ(m->GetTapCount(&user, 1001, true), 2);
    EXPECT_EQ(m->GetTapCount(&user, 1001, false), 3);
    // Both bindings of one command count.
    Hold(0, ePadSquare, 1.0f);
    Hold(0, ePadCircle, 1.0f);
    Frame();
    EXPECT_EQ(m->GetTapCount(&user, 1004, true), 2);
}

TEST_F(CommandTest, CaptureMethodsReadTheHistory) {
    for (float v : {0.2f, 0.8f, 0.6f}) {
        Hold(0, ePadCross, v);
        Frame(false);
    }
    Hold(0, ePadCross, 0.5f);
    Frame(true);  // history 0.2 0.8 0.6 0.5, newest last
    const struct {
        EInputCaptureMethod method;
        float expected;
    } cases[] = {
        {eCaptureNewest, 0.5f}, {eCaptureMax, 0.8f},       {eCaptureRecentMax, 0.8f},
        {eCaptureMin, 0.2f},    {eCaptureRecentMin, 0.5f}, {eCaptureMean, 0.525f},
    };
    for (const auto& c : cases) EXPECT_NEAR(Analog(1001, c.method), c.expected, 1e-6f) << c.method;
}

// A pad that never initialised holds no frame; every method reads it as idle, where the smallest
// value of an empty history would otherwise read as fully pressed and the mean as not a number.
TEST_F(CommandTest, AnAbsentPadReadsIdleWhateverTheMethod) {
    m->Terminate();
    pad[1].initState = -1;
    ASSERT_TRUE(m->Initialize());
    EXPECT_EQ(m->GetDeviceEntry(1).iState, -1);
    Frame();
    for (int method = eCaptureNewest; method <= eCaptureMean; ++method) {
        EXPECT_EQ(Analog(1007, static_cast<EInputCaptureMethod>(method)), 0.0f) << method;
        EXPECT_FALSE(m->GetDigitalInput(&user, 1007, static_cast<EInputCaptureMethod>(method)));
    }
    EXPECT_EQ(m->GetTapCount(&user, 1007, true), 0);
    // Before Initialize nothing is held either.
    InputDeviceManager fresh;
    fresh.SetMapTable(m_Map.data(), false);
    EXPECT_EQ(fresh.GetAnalogInput(&user, 1001, eCaptureMin), 0.0f);
    EXPECT_EQ(pad[1].captures, 0);
}

TEST_F(CommandTest, NoDeviceAnsweringMeansInputFailed) {
    m->Terminate();
    pad[0].initState = -1;
    pad[1].initState = -1;
    EXPECT_FALSE(m->Initialize());
    pad[1].initState = 0;
    m->Terminate();
    EXPECT_TRUE(m->Initialize());
}

TEST_F(CommandTest, LocksGoByOwnerAndPriority) {
    Hold(0, ePadSquare, 1.0f);
    Hold(0, ePadCross, 1.0f);
    Frame();
    EXPECT_TRUE(m->LockCommand(&user, 1001, false));
    EXPECT_FALSE(m->LockCommand(&user, 1001, false));  // no second record
    EXPECT_EQ(m->GetLocks().Count(), 1);
    EXPECT_FLOAT_EQ(Analog(1001), 1.0f);  // the owner reads it
    EXPECT_EQ(m->GetAnalogInput(&other, 1001, eCaptureNewest), 0.0f);
    EXPECT_TRUE(m->IsCommandLocked(&other, 1001));
    EXPECT_FALSE(m->IsCommandLocked(&user, 1001));
    EXPECT_FALSE(m->LockCommand(&user, 4242, false));
    EXPECT_FALSE(m->IsCommandLocked(&other, 4242));
    EXPECT_TRUE(m->IsCommandLocked(&other, 1006));  // no binding has a device

    // A priority lock taken first is not taken back by a later lock of priority 0.
    InputDeviceUser menu;
    EXPECT_TRUE(m->LockCommand(&menu, 1004, true));
    EXPECT_TRUE(m->LockCommand(&other, 1004, false));
    EXPECT_EQ(m->GetAnalogInput(&other, 1004, eCaptureNewest), 0.0f);
    EXPECT_FLOAT_EQ(m->GetAnalogInput(&menu, 1004, eCaptureNewest), 1.0f);
    // Priority-0 records stand before every priority record, newest of them last.
    const auto& locks = m->GetLocks();
    ASSERT_EQ(locks.Count(), 5);
    EXPECT_EQ(locks[0].pOwner, &user);
    EXPECT_EQ(locks[1].pOwner, &other);
    EXPECT_EQ(locks[2].pOwner, &other);
    EXPECT_EQ(locks[3].pOwner, &menu);
    EXPECT_EQ(locks[4].pOwner, &menu);
    // Among priority-0 locks the newest wins.
    EXPECT_TRUE(m->LockCommand(&other, 1001, false));
    EXPECT_FLOAT_EQ(m->GetAnalogInput(&other, 1001, eCaptureNewest), 1.0f);
    EXPECT_EQ(Analog(1001), 0.0f);

    m->UnlockCommand(&other, -1);
    ASSERT_EQ(m->GetLocks().Count(), 3);
    EXPECT_EQ(locks[0].pOwner, &user);
    EXPECT_EQ(locks[1].pOwner, &menu);
    EXPECT_EQ(locks[1].iInput, ePadSquare);
    EXPECT_EQ(locks[2].iInput, ePadCircle);
    m->UnlockCommand(&menu, 1004);
    EXPECT_EQ(m->GetLocks().Count(), 1);
    EXPECT_FLOAT_EQ(m->GetAnalogInput(&other, 1004, eCaptureNewest), 1.0f);
}

TEST_F(CommandTest, LockingEveryCommandAndReleasingAUser) {
    {
        InputDeviceUser scoped;
        EXPECT_TRUE(m->LockCommand(&scoped, -1, true));
        EXPECT_EQ(m->GetLocks().Count(), 9);  // every binding with a device, once each
        EXPECT_FALSE(m->LockCommand(&scoped, -1, true));
    }
    EXPECT_EQ(m->GetLocks().Count(), 0);  // its end released them
}

TEST_F(CommandTest, InstallingATableFillsDeadZonesOnce) {
    std::vector<INPUTMAPENTRY> table = {{2, 0, ePadRightStickLeft, -1.0f},
                                        {3, 1, ePadCross, -1.0f},
                                        {4, -1, ePadRightStickLeft, -1.0f},
                                        {-1, -1, 0, 0.0f}};
    m->SetMapTable(table.data(), true);
    EXPECT_FLOAT_EQ(table[0].threshold, 0.4f);
    EXPECT_FLOAT_EQ(table[1].threshold, 0.0f);
    EXPECT_FLOAT_EQ(table[2].threshold, -1.0f);
    table[1].threshold = -1.0f;
    m->SetMapTable(table.data(), true);  // the same table: nothing changes
    EXPECT_FLOAT_EQ(table[1].threshold, -1.0f);
    // The primary map is asked first; the secondary answers what it lacks.
    EXPECT_EQ(m->FindMap(2), &table[0]);
    EXPECT_EQ(m->FindMap(1001), &m_Map[0]);
}

TEST_F(CommandTest, AUnpluggedPadReadsZeroAndIsSetUpAgain) {
    Hold(0, ePadCross, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(Analog(1001), 1.0f);
    pad[0].captureState = 0;  // pulled out during this capture
    Frame();
    EXPECT_EQ(Analog(1001), 0.0f);
    EXPECT_EQ(m->GetTapCount(&user, 1001, false), 1);
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 0);
    pad[0].reconnect = 0;
    Frame();
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 0);
    pad[0].reconnect = 1;
    pad[0].reinit = 1;
    Frame();
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 1);
    Frame();
    EXPECT_EQ(m->GetDeviceEntry(0).iState, 1);
    pad[0].reinit = 2;
    pad[0].captureState = 2;
    Frame();
    EXPECT_EQ(Analog(1001), 0.0f);  // set up, not read yet
    Frame();
    EXPECT_FLOAT_EQ(Analog(1001), 1.0f);
}

TEST_F(CommandTest, DisabledInputReadsZero) {
    Hold(0, ePadCross, 1.0f);
    Hold(1, ePadTriangle, 1.0f);
    m->Enable(false);
    Frame();
    EXPECT_EQ(Analog(1001), 0.0f);
    m->Enable(true);
    m->EnableDevice(eInputDevicePad1, false);
    Frame();
    EXPECT_EQ(Analog(1001), 0.0f);
    EXPECT_FLOAT_EQ(Analog(1008), 1.0f);  // the other pad's binding
    m->EnableDevice(eInputDevicePad1, true);
    Frame();
    EXPECT_FLOAT_EQ(Analog(1001), 1.0f);
}

}  // namespace inputdevicemanagertest_cpp
}  // namespace
