// The keyboard and SDL game controllers as the console's two controller ports, for the window
// backend. The first controller SDL finds plays port 0 together with the keyboard, the second
// port 1; controllers may come and go while the program runs. SDL's own game-controller database
// applies, with the user's mappings from gamecontrollerdb.txt and the keyboard layout from
// keyboard.cfg, both in the configuration folder (ConfigFolder()).
//
// Everything here runs on the host main thread, inside the host loop: Open once, HandleEvent for
// every SDL event, Turn once a round, Close at the end.
#pragma once

#include <string>

union SDL_Event;

namespace sdk::pad {

bool OpenSdlPads(std::string& error);  // false when SDL's controller subsystem does not start
void HandleSdlPadEvent(const SDL_Event& event);
void TurnSdlPads();  // hands the ports' state to the console and the console's motors to SDL
void CloseSdlPads();

}  // namespace sdk::pad
