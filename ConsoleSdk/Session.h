// What the host tells the running console program beyond its arguments: how long a bounded run
// lasts and whether the player closed the window. The console program asks here instead of
// reading the host's options.
#pragma once

namespace sdk::session {

// Frames a bounded run shows before the program should end; 0 for none.
unsigned int FrameLimit();
// The player closed the host's window: the program should end as a player's quit does.
bool QuitRequested();
// The program could not do something it was asked on its command line (a save): the process
// exits 1, even after an orderly shutdown.
void ReportFailure();

}  // namespace sdk::session
