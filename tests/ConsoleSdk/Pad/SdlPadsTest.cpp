// The window backend's controllers through SDL, with virtual game controllers standing in for real
// ones and key events pushed into SDL's queue.
#ifdef TALVO_HAVE_SDL
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ConsoleSdk/Pad/PadHost.h"
#include "ConsoleSdk/Pad/SdlPads.h"

using namespace sdk::pad;

namespace {
namespace sdlpadstest_cpp {

class SdlPadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTest();
        // One folder per test: the tests run side by side.
        m_Config = std::filesystem::path(TALVO_BINARY_DIR) /
                   ("sdl-pads-config-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_Config / "talvo");
        std::ofstream(m_Config / "talvo" / "keyboard.cfg") << "start = P\n";
        setenv("XDG_CONFIG_HOME", m_Config.c_str(), 1);
        std::string error;
        ASSERT_TRUE(OpenSdlPads(error)) << error;
    }
    void TearDown() override {
        for (SDL_Joystick* j : m_Joysticks) SDL_JoystickClose(j);
        CloseSdlPads();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_Config);
        ResetForTest();
    }
    // One round of the host loop.
    void Turn() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) HandleSdlPadEvent(event);
        TurnSdlPads();
    }
    SDL_Joystick* AttachController() {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        m_Joysticks.push_back(j);
        return j;
    }
    void Key(SDL_Scancode key, bool down, Uint16 mod = 0) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    PadInput Port(int port) { return GetSource()->Sample(port, 0); }

    std::filesystem::path m_Config;
    std::vector<SDL_Joystick*> m_Joysticks;
};

TEST_F(SdlPadsTest, TheKeyboardIsTheFirstControllerWithTheUsersLayout) {
    ASSERT_NE(GetSource(), nullptr);
    Turn();
    EXPECT_EQ(Port(0).kind, PadKind::DualShock2);
    // The second port holds the keyboard's screenshot key: F12 is its cross.
    EXPECT_EQ(Port(1).kind, PadKind::DualShock2);
    EXPECT_EQ(Port(1).buttons, 0);
    Key(SDL_SCANCODE_F12, true);
    Turn();
    EXPECT_EQ(Port(1).buttons, kBtnCross);
    EXPECT_EQ(Port(0).buttons, 0);
    Key(SDL_SCANCODE_F12, false);
    Key(SDL_SCANCODE_P, true);
    Key(SDL_SCANCODE_SPACE, true);
    Key(SDL_SCANCODE_RETURN, true, KMOD_LALT);  // the window's, not start's old key
    Key(SDL_SCANCODE_W, true);
    Turn();
    EXPECT_EQ(Port(0).buttons, kBtnStart | kBtnCross);
    EXPECT_EQ(Port(0).sticks[kStickLY], 0);
    Key(SDL_SCANCODE_SPACE, false);
    Turn();
    EXPECT_EQ(Port(0).buttons, kBtnStart);
}

TEST_F(SdlPadsTest, GameControllersComeAndGoOnTheirPorts) {
    SDL_Joystick* first = AttachController();
    Turn();
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);  // half way
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    Turn();
    PadInput in = Port(0);
    EXPECT_EQ(in.kind, PadKind::DualShock2);
    EXPECT_EQ(in.buttons, kBtnCross | kBtnLeft | kBtnL2 | kBtnR2);
    EXPECT_EQ(in.pressure[PressureSlot(kBtnL2)], 255);
    EXPECT_EQ(in.pressure[PressureSlot(kBtnR2)], 127);
    EXPECT_EQ(in.sticks[kStickLX], 0);
    EXPECT_EQ(in.sticks[kStickRY], 255);

    SDL_Joystick* second = AttachController();
    Turn();
    EXPECT_EQ(Port(1).kind, PadKind::DualShock2);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    Turn();
    EXPECT_EQ(Port(1).buttons, kBtnCircle);

    // The console's motors reach the controller (the virtual one may refuse to rumble).
    GetSource()->SetMotors(1, 1, 200);
    Turn();

    // Pulled out: port 0 is the keyboard alone again.
    SDL_JoystickDetachVirtual(0);
    Turn();
    EXPECT_EQ(Port(0).kind, PadKind::DualShock2);
    EXPECT_EQ(Port(0).buttons, 0);
    EXPECT_EQ(Port(1).buttons, kBtnCircle);
}

TEST_F(SdlPadsTest, AScriptedFileStandsInForTheLivePads) {
    CloseSdlPads();
    ScriptedPadSource script;
    std::string error;
    ASSERT_TRUE(script.Parse("talvo-input 1\n0 0 digital up\n", error));
    SetSource(&script);
    ASSERT_TRUE(OpenSdlPads(error));
    Key(SDL_SCANCODE_SPACE, true);
    Turn();
    EXPECT_EQ(GetSource(), &script);
    EXPECT_EQ(Port(0).kind, PadKind::Digital);
    EXPECT_EQ(Port(0).buttons, kBtnUp);
    CloseSdlPads();
    EXPECT_EQ(GetSource(), &script);  // closing leaves the script in place
}

}  // namespace sdlpadstest_cpp
}  // namespace
#endif
