// The console's memory-mapped hardware registers: the DMA controller, the GIF, VIF1's status
// registers, the image decoder's (ConsoleSdk/Ipu/Ipu.h) and the graphics synthesizer's privileged
// registers.
//
// On the console these are plain loads and stores to fixed addresses; here they go through
// Read32/Write32 (and the 64-bit forms for the GS privileged registers), which give each access
// the side effect the hardware has: writing a channel's CHCR with STR set runs its chain, D_STAT
// bits clear when written with 1, D_ENABLEW suspends and resumes every channel.
//
// Writes run on the caller's console thread. A chain kicked by a CHCR write is walked before the
// write returns (unless DMA is suspended, the channel is held by a test, or path 3 is masked), so
// the caller may reuse its buffers at once; the GS may still be drawing on its own thread.
#pragma once

#include <cstdint>

namespace sdk::hw {

// ---- DMA controller: one block of registers per channel --------------------------------------------
constexpr uint32_t kDmaChannelBase[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                          0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
constexpr uint32_t kChcrOffset = 0x00;
constexpr uint32_t kMadrOffset = 0x10;
constexpr uint32_t kQwcOffset = 0x20;
constexpr uint32_t kTadrOffset = 0x30;
constexpr uint32_t kAsr0Offset = 0x40;
constexpr uint32_t kAsr1Offset = 0x50;

constexpr uint32_t D1_CHCR = 0x10009000;  // VIF1
constexpr uint32_t D1_MADR = 0x10009010;
constexpr uint32_t D1_QWC = 0x10009020;
constexpr uint32_t D1_TADR = 0x10009030;
constexpr uint32_t D1_ASR0 = 0x10009040;
constexpr uint32_t D1_ASR1 = 0x10009050;
constexpr uint32_t D2_CHCR = 0x1000A000;  // GIF
constexpr uint32_t D2_MADR = 0x1000A010;
constexpr uint32_t D2_QWC = 0x1000A020;
constexpr uint32_t D2_TADR = 0x1000A030;
constexpr uint32_t D2_ASR0 = 0x1000A040;
constexpr uint32_t D2_ASR1 = 0x1000A050;

constexpr uint32_t D_CTRL = 0x1000E000;
constexpr uint32_t D_STAT =
    0x1000E010;  // bits 0-9 channel ends (write 1 to clear), 16-25 masks (write 1 to flip)
constexpr uint32_t D_PCR = 0x1000E020;  // bits 0-9: channels that the DMA condition reflects
constexpr uint32_t D_SQWC = 0x1000E030;
constexpr uint32_t D_RBSR = 0x1000E040;
constexpr uint32_t D_RBOR = 0x1000E050;
constexpr uint32_t D_STADR = 0x1000E060;
constexpr uint32_t D_ENABLER = 0x1000F520;
constexpr uint32_t D_ENABLEW = 0x1000F590;  // 0x10000 suspends every channel, 0 resumes

// CHCR fields.
constexpr uint32_t kChcrDirFromMemory = 1u << 0;
constexpr uint32_t kChcrModeShift = 2;  // 0 normal, 1 chain, 2 interleave
constexpr uint32_t kChcrModeChain = 1u << 2;
constexpr uint32_t kChcrAspShift = 4;  // call-stack depth (0..2)
constexpr uint32_t kChcrTte = 1u << 6;
constexpr uint32_t kChcrTie = 1u << 7;
constexpr uint32_t kChcrStr = 1u << 8;
constexpr uint32_t kChcrTagShift = 16;  // bits 16-31: upper half of the last tag's first word
constexpr uint32_t kDmaSuspend = 0x10000;

// D_STAT bits beyond the channels' end bits.
constexpr uint32_t kDStatBusError = 1u << 15;  // a tag or an address outside main memory and scratchpad

// ---- GIF ---------------------------------------------------------------------------------------
constexpr uint32_t GIF_CTRL = 0x10003000;  // bit 0 reset, bit 3 PSE (pause)
constexpr uint32_t GIF_MODE = 0x10003010;  // bit 0 M3R (mask path 3), bit 2 IMT
constexpr uint32_t GIF_STAT = 0x10003020;
constexpr uint32_t GIF_TAG0 = 0x10003040;
constexpr uint32_t GIF_TAG1 = 0x10003050;
constexpr uint32_t GIF_TAG2 = 0x10003060;
constexpr uint32_t GIF_TAG3 = 0x10003070;
constexpr uint32_t GIF_CNT = 0x10003080;
constexpr uint32_t GIF_P3CNT = 0x10003090;
constexpr uint32_t GIF_P3TAG = 0x100030A0;

// GIF_STAT fields.
constexpr uint32_t kGifStatM3R = 1u << 0;  // path 3 masked by GIF_MODE
constexpr uint32_t kGifStatM3P = 1u << 1;  // path 3 masked by VIF1 (MSKPATH3)
constexpr uint32_t kGifStatIMT = 1u << 2;
constexpr uint32_t kGifStatPSE = 1u << 3;
constexpr uint32_t kGifStatIP3 = 1u << 5;  // path 3 interrupted
constexpr uint32_t kGifStatP3Q = 1u << 6;  // path 3 request queued
constexpr uint32_t kGifStatP2Q = 1u << 7;
constexpr uint32_t kGifStatP1Q = 1u << 8;
constexpr uint32_t kGifStatOPH = 1u << 9;    // output path active
constexpr uint32_t kGifStatApathShift = 10;  // bits 10-11: 0 idle, 1 path 1, 2 path 2, 3 path 3
constexpr uint32_t kGifStatApathMask = 3u << 10;
constexpr uint32_t kGifStatDIR = 1u << 12;
constexpr uint32_t kGifStatFqcShift = 24;

// ---- VIF1 (the registers the renderer reads; the VIF1 device answers them) -----------------------
constexpr uint32_t VIF1_STAT = 0x10003C00;  // bits 0-1 VPS: 0 idle
constexpr uint32_t VIF1_FBRST = 0x10003C10;
constexpr uint32_t VIF1_ERR = 0x10003C20;
constexpr uint32_t VIF1_MARK = 0x10003C30;
constexpr uint32_t kVif1RegistersBase = 0x10003C00;
constexpr uint32_t kVif1RegistersEnd = 0x10003E00;

// ---- GS privileged registers (64-bit) -------------------------------------------------------------
constexpr uint32_t GS_PMODE = 0x12000000;
constexpr uint32_t GS_SMODE1 = 0x12000010;
constexpr uint32_t GS_SMODE2 = 0x12000020;
constexpr uint32_t GS_SRFSH = 0x12000030;
constexpr uint32_t GS_SYNCH1 = 0x12000040;
constexpr uint32_t GS_SYNCH2 = 0x12000050;
constexpr uint32_t GS_SYNCV = 0x12000060;
constexpr uint32_t GS_DISPFB1 = 0x12000070;
constexpr uint32_t GS_DISPLAY1 = 0x12000080;
constexpr uint32_t GS_DISPFB2 = 0x12000090;
constexpr uint32_t GS_DISPLAY2 = 0x120000A0;
constexpr uint32_t GS_EXTBUF = 0x120000B0;
constexpr uint32_t GS_EXTDATA = 0x120000C0;
constexpr uint32_t GS_EXTWRITE = 0x120000D0;
constexpr uint32_t GS_BGCOLOR = 0x120000E0;
constexpr uint32_t GS_CSR = 0x12001000;
constexpr uint32_t GS_IMR = 0x12001010;
constexpr uint32_t GS_BUSDIR = 0x12001040;
constexpr uint32_t GS_SIGLBLID = 0x12001080;

// CSR bits: write 1 to the event bits to clear them.
constexpr uint64_t kCsrSignal = 1u << 0;
constexpr uint64_t kCsrFinish = 1u << 1;
constexpr uint64_t kCsrHsync = 1u << 2;
constexpr uint64_t kCsrVsync = 1u << 3;
constexpr uint64_t kCsrEdw = 1u << 4;
constexpr uint64_t kCsrFlush = 1u << 8;
constexpr uint64_t kCsrReset = 1u << 9;
constexpr uint64_t kCsrField = 1u << 13;  // read: the field being displayed (0 even, 1 odd)

// ---- Access --------------------------------------------------------------------------------------
// An address that names no register is a fault: the access is recorded (UnmappedAccesses) and a
// read answers 0.
uint32_t Read32(uint32_t address);
void Write32(uint32_t address, uint32_t value);
uint64_t Read64(uint32_t address);
void Write64(uint32_t address, uint64_t value);

// The processor's DMA condition (what a branch on coprocessor-0 condition tests): true when every
// channel enabled in D_PCR has its D_STAT end bit set.
bool DmaCondition();

// The processor's memory barrier before a CHCR write (orders the uncached writes; a fence here).
void SyncL();

uint32_t UnmappedAccesses();

}  // namespace sdk::hw

namespace sdk::hw {
// A device that answers a range of register addresses [begin, end) (VIF1 maps its registers
// here). Later mappings of the same range replace earlier ones; null functions unmap.
using RegisterRead = uint32_t (*)(uint32_t address);
using RegisterWrite = void (*)(uint32_t address, uint32_t value);
void MapRegisters(uint32_t begin, uint32_t end, RegisterRead read, RegisterWrite write);
}  // namespace sdk::hw
