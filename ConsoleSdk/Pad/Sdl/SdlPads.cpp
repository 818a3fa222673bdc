// Keyboard and game controllers through SDL2 into the live pad source.
#include "ConsoleSdk/Pad/SdlPads.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "ConsoleSdk/Pad/PadHost.h"

namespace sdk::pad {
namespace {

// How long one rumble command lasts; it is renewed while the console keeps a motor running.
constexpr Uint32 kRumbleMs = 1000;
constexpr Uint32 kRumbleRenewMs = 500;
// A trigger counts as held from this far (of 32767) on.
constexpr int kTriggerHeld = 4000;

struct Controller {
    SDL_GameController* pad = nullptr;
    SDL_JoystickID id = -1;
    Uint32 lastRumble = 0;
    uint8_t small = 0, large = 0;
};

bool g_bOpen = false;
bool g_bLive = false;  // the live source is installed (no scripted file plays)
LivePadSource g_Live;
KeyboardLayout g_Keyboard;
Controller g_Controllers[2];

void Attach(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    for (Controller& c : g_Controllers) {
        if (c.pad) continue;
        c.pad = SDL_GameControllerOpen(deviceIndex);
        if (c.pad) c.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c.pad));
        return;
    }
}

void Detach(SDL_JoystickID id) {
    for (Controller& c : g_Controllers) {
        if (!c.pad || c.id != id) continue;
        SDL_GameControllerClose(c.pad);
        c = Controller{};
    }
}

uint8_t StickByte(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    int v = SDL_GameControllerGetAxis(pad, axis);  // -32768 to 32767
    return static_cast<uint8_t>((v + 32768) >> 8);
}

// What a game controller holds, as a DualShock 2.
void ReadController(SDL_GameController* pad, PadInput& in) {
    const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_A, kBtnCross},         {SDL_CONTROLLER_BUTTON_B, kBtnCircle},
        {SDL_CONTROLLER_BUTTON_X, kBtnSquare},        {SDL_CONTROLLER_BUTTON_Y, kBtnTriangle},
        {SDL_CONTROLLER_BUTTON_BACK, kBtnSelect},     {SDL_CONTROLLER_BUTTON_START, kBtnStart},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kBtnL3},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kBtnR3},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kBtnL1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kBtnR1},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kBtnUp},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kBtnDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kBtnLeft},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kBtnRight},
    };
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(pad, b.button)) in.Press(b.bit, 255);
    // The triggers are the pressure-sensitive L2 and R2.
    const struct {
        SDL_GameControllerAxis axis;
        uint16_t bit;
    } kTriggers[] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, kBtnL2}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kBtnR2}};
    for (const auto& t : kTriggers) {
        int v = SDL_GameControllerGetAxis(pad, t.axis);
        if (v >= kTriggerHeld) in.Press(t.bit, std::max(1, v >> 7));
    }
    in.sticks[kStickLX] = StickByte(pad, SDL_CONTROLLER_AXIS_LEFTX);
    in.sticks[kStickLY] = StickByte(pad, SDL_CONTROLLER_AXIS_LEFTY);
    in.sticks[kStickRX] = StickByte(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    in.sticks[kStickRY] = StickByte(pad, SDL_CONTROLLER_AXIS_RIGHTY);
}

void Rumble(Controller& c, int port) {
    uint8_t small = c.small, large = c.large;
    bool changed = g_Live.TakeMotors(port, small, large);
    Uint32 now = SDL_GetTicks();
    bool running = small || large;
    if (!changed && !(running && now - c.lastRumble >= kRumbleRenewMs)) return;
    c.small = small;
    c.large = large;
    c.lastRumble = now;
    // The large motor is the low-frequency one; the small motor is only on or off.
    SDL_GameControllerRumble(c.pad, static_cast<Uint16>(large * 257), small ? 0xFFFF : 0,
                             running ? kRumbleMs : 0);
}

}  // namespace

bool OpenSdlPads(std::string& error) {
    if (g_bOpen) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL game controllers: ") + SDL_GetError();
        return false;
    }
    g_bOpen = true;
    std::string folder = ConfigFolder();
    std::error_code ec;
    std::string mappings = folder + "/gamecontrollerdb.txt";
    if (std::filesystem::exists(mappings, ec) && SDL_GameControllerAddMappingsFromFile(mappings.c_str()) < 0)
        std::fprintf(stderr, "talvo: %s: %s\n", mappings.c_str(), SDL_GetError());
    std::string why;
    g_Keyboard.SetKeyCheck([](const std::string& name) {
        return SDL_GetScancodeFromName(name.c_str()) != SDL_SCANCODE_UNKNOWN;
    });
    if (!g_Keyboard.Load(folder + "/keyboard.cfg", why)) {
        std::istringstream messages(why);
        for (std::string message; std::getline(messages, message);)
            std::fprintf(stderr, "talvo: %s\n", message.c_str());
    }
    SetActiveKeyboardLayout(&g_Keyboard);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) Attach(i);
    // A scripted input file, when one plays, stands for the player instead.
    g_bLive = GetSource() == nullptr;
    if (g_bLive) SetSource(&g_Live);
    return true;
}

void HandleSdlPadEvent(const SDL_Event& event) {
    if (!g_bOpen) return;
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            Attach(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            Detach(event.cdevice.which);
            break;
        case SDL_KEYDOWN:
            // Alt+Return belongs to the window.
            if (!event.key.repeat && !(event.key.keysym.mod & KMOD_ALT))
                g_Keyboard.KeyDown(SDL_GetScancodeName(event.key.keysym.scancode));
            break;
        case SDL_KEYUP:
            g_Keyboard.KeyUp(SDL_GetScancodeName(event.key.keysym.scancode));
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) g_Keyboard.ReleaseAll();
            break;
        default:
            break;
    }
}

void TurnSdlPads() {
    if (!g_bOpen || !g_bLive) return;
    for (int port = 0; port < 2; ++port) {
        Controller& c = g_Controllers[port];
        // The keyboard is always the first controller, and its screenshot key the second one's
        // cross, so both ports always have one.
        PadInput in = PadInput::Idle(PadKind::DualShock2);
        if (c.pad) ReadController(c.pad, in);
        g_Keyboard.Apply(in, port);
        in.Normalise();
        g_Live.Set(port, in);
        if (c.pad) Rumble(c, port);
    }
    g_Keyboard.Settle();
}

void CloseSdlPads() {
    if (!g_bOpen) return;
    if (g_bLive && GetSource() == &g_Live) SetSource(nullptr);
    for (Controller& c : g_Controllers) {
        if (c.pad) SDL_GameControllerClose(c.pad);
        c = Controller{};
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Keys held when the pads closed are not held when they open again.
    g_Keyboard.ReleaseAll();
    g_bOpen = false;
    g_bLive = false;
}

}  // namespace sdk::pad
