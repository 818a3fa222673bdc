// The image decoder (IPU) of the console stand-in: its command, control, bit-pointer and top
// registers, its input and output FIFOs (behind DMA channel 4 in and channel 3 out, and the two
// FIFO ports), and the commands the movie stream uses:
//   BCLR  (0x0) empties the input FIFO and the bit reader;
//   IDEC  (0x1) decodes intra macroblocks into 16 x 16 RGB32 macroblocks (1,024 bytes each, rows
//               of pixels R, G, B, A with A = 0x80), until a start code or the end of the input
//               between two macroblocks;
//   FDEC  (0x4) skips FB bits and answers the next 32 bits in the command register (not consumed);
//   SETIQ (0x5) loads the intra quantiser matrix from 64 bytes in zig-zag order.
// Every other command, and IDEC with RGB16 output, the second coefficient table (IVF) or the
// first-generation syntax (MP1), ends at once with the error bit (ECD) set.
//
// The intra stream of one macroblock: '1' (address increment 1), '1' intra or '01' intra with a
// 5-bit quantiser scale code (after the DCT-type bit when IDEC's DTD is set), then four luma and
// two chroma blocks: DC size code, DC differential, coefficient codes up to end of block. The
// dequantisation, saturation and mismatch control, the exact integer inverse DCT and the colour
// conversion are those of ConsoleSdk/Ipu/IpuCodes.h.
//
// A command runs on the thread that writes the command register; IDEC decodes a macroblock whenever
// its output FIFO (two macroblocks) has room, so the unit works as fast as channel 3 drains it. It
// reads its input as channel 4 (or the input port) supplies it. When a command ends the unit raises
// its interrupt (sdk::intc::kCauseIpu).
#pragma once

#include <cstdint>

namespace sdk::hw {
constexpr uint32_t IPU_CMD = 0x10002000;       // write: command; read: FDEC's 32 bits
constexpr uint32_t IPU_CTRL = 0x10002010;      // see the bits below
constexpr uint32_t IPU_BP = 0x10002020;        // bits 0-6 bit pointer, 8-11 input FIFO quadwords
constexpr uint32_t IPU_TOP = 0x10002030;       // the next 32 bits of input (0 where none is there yet)
constexpr uint32_t IPU_OUT_FIFO = 0x10007000;  // read: 32 bits of output
constexpr uint32_t IPU_IN_FIFO = 0x10007010;   // write: 32 bits of input
}  // namespace sdk::hw

namespace sdk::ipu {

constexpr int kChannelFromIpu = 3;
constexpr int kChannelToIpu = 4;

constexpr uint32_t kCommandShift = 28;
constexpr uint32_t kCmdBclr = 0x0, kCmdIdec = 0x1, kCmdFdec = 0x4, kCmdSetiq = 0x5;
// IDEC fields.
constexpr uint32_t kIdecFbMask = 0x3F;
constexpr uint32_t kIdecQscShift = 16;
constexpr uint32_t kIdecDtd = 1u << 24;
constexpr uint32_t kIdecOfm = 1u << 27;  // RGB16 output

// Control register fields.
constexpr uint32_t kCtrlIfcMask = 0xF;   // input FIFO quadwords (up to 15)
constexpr uint32_t kCtrlOfcShift = 4;    // output FIFO quadwords (up to 15)
constexpr uint32_t kCtrlEcd = 1u << 14;  // error code detected
constexpr uint32_t kCtrlScd = 1u << 15;  // start code detected (IDEC ended at one)
constexpr uint32_t kCtrlIdpShift = 16;   // intra DC precision 8 + IDP bits
constexpr uint32_t kCtrlAs = 1u << 19;   // alternate scan
constexpr uint32_t kCtrlIvf = 1u << 20;  // second coefficient table
constexpr uint32_t kCtrlQst = 1u << 21;  // non-linear quantiser scale
constexpr uint32_t kCtrlMp1 = 1u << 22;  // first-generation syntax
constexpr uint32_t kCtrlPctShift = 23;
constexpr uint32_t kCtrlSettingsMask = 0x03FF0000u;
constexpr uint32_t kCtrlRst = 1u << 30;
constexpr uint32_t kCtrlBusy = 1u << 31;

constexpr uint32_t kInputFifoBytes = 4096;
constexpr uint32_t kMacroblockBytes = 1024;

struct Stats {
    uint64_t commands = 0;
    uint64_t macroblocks = 0;  // decoded by IDEC
    uint64_t errors = 0;       // commands ended with ECD
};
Stats GetStats();

// Back to power-on state (as a control-register reset), stats zeroed.
void Reset();

}  // namespace sdk::ipu

// One decoded macroblock as the unit writes it: 16 rows of 16 pixels R, G, B, A.
struct sceIpuRGB32 {
    unsigned char c[16][16][4];
};

// The SDK's image-unit library: initialisation (a reset, then BCLR) and waiting for the unit.
// sceIpuSync(0, 0) returns once the unit is idle or waits only on a DMA channel (its output FIFO
// full, or its input used up), which no wait here could change; it returns the control register's
// busy bit as 0 or 1. Mode 1 only reads it.
void sceIpuInit();
int sceIpuSync(int mode, unsigned short timeout);
