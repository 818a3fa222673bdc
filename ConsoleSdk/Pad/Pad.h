// Controller library of the console stand-in: two ports, slot 0 only.
//
// Each port follows the console library's states: disconnected, looking for the controller, stable,
// and executing a command after a mode change. A controller comes up in digital mode; choosing a
// mode or entering pressure mode takes a few state reads ("executing") before it is stable again.
// The port's state is read once a frame, so every scePadGetState call advances the port by one frame
// and takes that frame's input from the host's source (PadHost.h).
#pragma once

#include <cstdint>

// ---- scePadGetState ----
constexpr int scePadStateDiscon = 0;
constexpr int scePadStateFindPad = 1;
constexpr int scePadStateFindCTP1 = 2;
constexpr int scePadStateExecCmd = 5;
constexpr int scePadStateStable = 6;
constexpr int scePadStateError = 7;

// ---- scePadInfoMode terms ----
constexpr int InfoModeCurID = 1;
constexpr int InfoModeCurExID = 2;
constexpr int InfoModeCurExOffs = 3;
constexpr int InfoModeIdTable = 4;

// Mode ids of the mode table.
constexpr int kPadModeDigital = 4;
constexpr int kPadModeDualShock = 7;

constexpr int kPadPorts = 2;
constexpr int kPadDataSize = 32;     // scePadRead fills this many bytes
constexpr int kPadBufferSize = 256;  // the library's per-port buffer given to scePadPortOpen
constexpr int kPadBufferAlign = 64;  // ... which must begin on this boundary
constexpr int kPadActuatorSize = 6;  // scePadSetActDirect's block

int scePadInit(int mode);                              // 1
int scePadEnd();                                       // 1; closes every port
int scePadPortOpen(int port, int slot, void* buffer);  // 1, or 0 (bad port, misaligned, open)
int scePadPortClose(int port, int slot);               // 1, or 0 when not open
int scePadGetState(int port, int slot);
// Fills `data` (kPadDataSize bytes); 0 when there is nothing to read (no controller), else the size.
int scePadRead(int port, int slot, unsigned char* data);
// With InfoModeIdTable: offs -1 gives the number of modes, else the mode id at offs (0 past the end).
int scePadInfoMode(int port, int slot, int term, int offs);
// Starts the change to the mode at `offs` of the mode table; 1 when accepted. lock 3 locks it.
int scePadSetMainMode(int port, int slot, int offs, int lock);
int scePadInfoPressMode(int port, int slot);   // 1 when the controller offers pressure mode
int scePadEnterPressMode(int port, int slot);  // 1 when accepted
// Motor block: byte 0 the small motor (on/off), byte 1 the large motor (0 to 255). 1 when sent.
int scePadSetActDirect(int port, int slot, const unsigned char* data);
