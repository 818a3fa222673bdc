// The kernel's interrupt-controller and DMA-controller handler lists.
//
// Chips raise a cause (vertical blank, GS, DMA channel end); every enabled handler of that cause
// runs on the console CPU as an interrupt, in the order added, until one returns a negative value.
#pragma once

namespace sdk::intc {
constexpr int kCauseGs = 0;
constexpr int kCauseSbus = 1;
constexpr int kCauseVblankStart = 2;
constexpr int kCauseVblankEnd = 3;
constexpr int kCauseVif0 = 4;
constexpr int kCauseVif1 = 5;
constexpr int kCauseVu0 = 6;
constexpr int kCauseVu1 = 7;
constexpr int kCauseIpu = 8;
constexpr int kCauseTimer0 = 9;
constexpr int kCauseCount = 15;

// Raised by a chip (any host thread): queues the cause's handlers on the console CPU when enabled.
void Raise(int cause);
// Raised by the DMA controller when channel `channel` ends and its D_STAT mask is set.
void RaiseDmac(int channel);

// Test hook: handlers installed and calls made.
int HandlerCount(int cause);
void Reset();
}  // namespace sdk::intc

// Handler form: returns -1 to stop later handlers of the same cause, 0 to go on.
using IntcHandler = int (*)(int cause);

// next: 0 appends, -1 prepends. Returns the handler id (> 0), or -1.
int AddIntcHandler(int cause, IntcHandler handler, int next);
int RemoveIntcHandler(int cause, int handlerId);
int EnableIntc(int cause);   // 1 when it was disabled, 0 when already enabled
int DisableIntc(int cause);  // 1 when it was enabled
int AddDmacHandler(int channel, IntcHandler handler, int next);
int RemoveDmacHandler(int channel, int handlerId);
int EnableDmac(int channel);
int DisableDmac(int channel);
