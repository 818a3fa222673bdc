// The graphics synthesizer: a software rasterizer over 4 MB of GS local memory, fed by the GIF.
//
// The GIF's packets may run behind a bounded ring on the GS's own host thread (SetThreaded), which
// decodes them, assembles the primitives and hands them to the bands; anything that reads GS state back
// (local-to-host transfers, FINISH, the display, the test accessors below) first waits for the ring to drain.
// Display: the privileged registers (ConsoleSdk/Registers.h) choose the read circuits; at each vertical blank
// (59.94 Hz, or stepped by a test) the merged picture goes to the presenter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/GsRegisterNumbers.h"

namespace sdk::gs {

constexpr size_t kLocalMemorySize = 4u * 1024 * 1024;

// ---- Local memory access for tests and tools (waits for the ring first) --------------------------
// Rectangle of pixels in a buffer at `bp` (in 256-byte blocks) of width `bw` (64-pixel units):
// pixels packed in the format's natural size (4 bytes for 32/24-bit formats as 0xAABBGGRR with
// 24-bit alpha read as 0, 2 bytes for 16-bit, 1 byte for 8-bit, 4-bit formats one nibble a byte).
void ReadPixels(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h, void* out);
void WritePixels(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h, const void* in);
// One pixel's stored value (same packing as above).
uint32_t ReadPixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y);
// The raw 4 MB, for dumps.
const uint8_t* LocalMemoryBytes();

// Last value written to a general-purpose register.
uint64_t RegisterValue(uint8_t reg);
// Pixels written by primitives since the last Reset.
uint64_t PixelsDrawn();

// Test and benchmark hook: every primitive the GS draws, before it is rasterized, with its
// vertices in window pixels (z as the GS holds it) and colours on the GS's 0-128 scale. Called
// on the thread that draws, which must not call the GS back from it; null or Reset stops it.
struct RecordedVertex {
    float x, y, s, t, q;
    uint32_t z;
    uint8_t r, g, b, a, fog;  // fog: 255 none, 0 all fog colour
    float u, v;               // UV: texels
};
struct RecordedPrimitive {
    int kind;  // the PRIM type: 3-5 triangles, 6 sprites (two corners)
    int count;
    bool textured, depthTested, blended, gouraud, fogged;
    RecordedVertex v[3];
    // The context's registers, and the loaded palette as RGBA8 (for the callback's length).
    bool uv;
    uint64_t frame, tex0, tex1, clamp, texa;
    const uint32_t* clut;
    uint64_t alpha, test, zbuf;  // the blend, the tests and the depth buffer (its write mask)
};
using PrimitiveRecorder = void (*)(const RecordedPrimitive& primitive, void* user);
void SetPrimitiveRecorder(PrimitiveRecorder recorder, void* user);
// A texture's level 0 as RGBA8, (1 << TW) x (1 << TH) texels a row at a time, read from a local
// memory image as the GS reads it (TEXA's alphas, the palette for PSMT8/PSMT4). Reads only
// `memory`: a recorder may call it on LocalMemoryBytes() taken before the drawing.
void DecodeTexture(const uint8_t* memory, uint64_t tex0, uint64_t texa, const uint32_t* clut, uint32_t* out);

// Local-to-host transfer data (what VIF1's FIFO gives while BUSDIR is 1): fills up to
// `quadwords`; returns how many the open transfer had.
uint32_t ReadTransfer(uint8_t* out, uint32_t quadwords);

// A dump's starting state: local memory (4 MB) and the register file, without side effects.
void RestoreState(const uint8_t* memory, const uint64_t (&regs)[256]);

// ---- Threading ---------------------------------------------------------------------------------
// Threaded: the GIF queues the paths' quadwords in a bounded ring that the GS thread decodes and
// draws; the sender only finds where packets end. Unthreaded (the tests' default): every write is
// drawn before the GIF returns.
void SetThreaded(bool threaded);
// Waits until every queued write has been drawn.
void Sync();
// Worker threads that split a primitive's scanlines into bands (1 = the GS thread alone).
void SetRasterThreads(int threads);
// Draws at most `rows` rows of each primitive from its top (0, the default: every row), for a
// fuzz target: each primitive's setup and spans run as they would, over a bounded share of its
// pixels. Reset leaves it as it is.
void SetRowsPerPrimitive(int rows);

// ---- Display and vertical blank ----------------------------------------------------------------
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 448;

// The picture the display registers show now: the two circuits merged over BGCOLOR, 640x448,
// pixels 0xAABBGGRR with alpha 0xFF.
std::vector<uint32_t> ReadDisplay(int* width = nullptr, int* height = nullptr);
// Every `step`th row of that picture from row 0 (640 pixels each, one after the other): what the
// display registers show, at a fraction of a whole merge's cost.
std::vector<uint32_t> ReadDisplayRows(int step);
// A stable hash of a picture (FNV-1a over its pixels).
uint64_t HashPicture(const std::vector<uint32_t>& pixels);

// Called at each vertical blank with the merged picture (on the vertical-blank thread).
using Presenter = void (*)(const uint32_t* pixels, int width, int height, uint64_t field, void* user);
void SetPresenter(Presenter presenter, void* user);

// A new picture is the merged display at the first vertical blank after the display registers
// changed (a flip, a mode or colour change), or after capture was switched on: one per flip.
// Frame capture for the window: while enabled, TakeFrame hands the newest new picture over (true
// when there is one not taken yet).
void EnableFrameCapture(bool on);
bool TakeFrame(std::vector<uint32_t>& pixels, int* width, int* height);
// The frame queue for frame files: while enabled, the picture at the first vertical blank after
// each flip (DISPFB1 or DISPFB2 changed) is kept in order and TakeQueuedFrame hands them over
// oldest first, numbered from 1 (640x448). The real-time clock's blanks take that picture on the
// console's CPU, between two runs of the program, so a flip is seen whole and once. With the
// real-time clock running, a vertical blank waits while 32 pictures are waiting, so none is lost.
void EnableFrameQueue(bool on);
bool TakeQueuedFrame(std::vector<uint32_t>& pixels, uint64_t* number);
uint64_t FramesQueued();  // new pictures queued since the last Reset
// With the real-time clock running, waits until the last flip's picture
// is in the queue: the program's last frame is written too. A host thread calls it (the picture
// is taken on the console's CPU).
void WaitForLastFlip();

// Real-time vertical blanks at 59.94 Hz on a host thread of their own.
void StartVblankClock();
// The clock the vertical blanks follow, in nanoseconds (null: the host's steady clock). Tests
// inject one to count fields without depending on the host's load; set it before the clock starts.
void SetVblankTimeSource(int64_t (*now)());
// Paced (the default): 59.94 fields a second. Unpaced: a field every millisecond, so the program
// runs as fast as it can draw (tests, benchmarks); but once 16 have passed while it works on one
// frame, the rest come at 59.94 Hz until it flips or idles. Set it before the clock starts.
void SetVblankPaced(bool paced);
// Lockstep paced: a field of emulated time also waits until as much of the host's time has passed
// since the clock started, so that a window shows the game at the console's speed while it still
// runs on emulated time (a recording made so replays exactly); a host that falls behind is not
// made up for later. Off (the default): fields as fast as the host allows. Set it before the clock
// starts.
void SetLockstepPaced(bool paced);
// Lockstep (sdk::Lockstep on): the clock follows the kernel's emulated time, and a field passes only
// once the console program's CPU idles (sdk::WaitLockstepIdle), the GS has taken everything it was
// sent, and `chipStep` finds no chip work left: it does one piece of the chips' work and returns
// true (the clock then waits for the CPU again), or false when there was none. Time then moves on
// to the next field or the next alarm, whichever comes first. Set it before the clock starts;
// null for none.
using LockstepChipStep = bool (*)();
void SetLockstepChipStep(LockstepChipStep step);
// Nothing sent to the GS is waiting or being drawn, and what it drew has raised its interrupts.
bool Idle();
void StopVblankClock();
// One vertical blank now (start: CSR VSINT and FIELD, cause 2; present; end: cause 3). Tests call
// it with the clock stopped.
void StepVblank();
uint64_t VblankCount();
// Host time of the GS on its own thread: drawing (its worker and the bands it waits for), and what
// the senders waited for it (a full packet ring, Sync), in nanoseconds since the process began.
struct ThreadTimes {
    uint64_t busyNs;
    uint64_t stallNs;
};
ThreadTimes Times();
// The senders' waits of Times() for a program timing itself on the cycle counter: 0 in lockstep,
// whose clock stands still while the CPU waits.
uint64_t CpuWaitNs();
// Called at the end of every vertical blank (on the clock's thread, or the caller of StepVblank):
// the other chips that keep the display's time (the sound processor, headless) follow it.
void SetVblankHook(void (*hook)());

// ---- Recording ---------------------------------------------------------------------------------
// Writes every GIF packet, privileged register write and vertical blank to a dump file that
// tools/gsreplay plays back. False when the file cannot be created.
bool StartDump(const std::string& path);
// Closes the dump; false when any of it could not be written.
bool StopDump();

// Power-on state: memory zeroed, registers cleared, ring drained, presenter kept.
void Reset();

}  // namespace sdk::gs
