// Fatal screens: the main processor's exception screen, out of memory and the I/O processor's
// fatal reports. With the screens switched off ("no_except") the fatal paths paint the display a
// flat colour and halt instead.
#pragma once

#include <cstdint>

extern int32_t g_fOutOfMemory;
extern int32_t g_fIOPOutOfMemory;
extern int32_t g_fIOPMediaError;
extern int32_t g_fDisableExceptionHandling;

// Exception names by the cause register's code (bits 2 to 6); unnamed codes are "".
extern const char* const ExceptionCode[32];

// The build text shown on the exception screen.
extern const char* g_szBuildVersion;

// Display mode of the flat halt: read circuit 1 only, fixed alpha 0xC0, blended with BGCOLOR.
constexpr uint64_t kHaltPMODE = 0xC0A1;

void EnableExceptionHandlers();
[[noreturn]] void OutOfMemory();
[[noreturn]] void EEExceptionHandler(unsigned int stat, unsigned int cause, unsigned int epc,
                                     unsigned int bva, unsigned int bpa, unsigned long long* registers);
void InitGS();

// Function of remote-call server 0x1401: the I/O processor's fatal report. Function 1 is out of
// memory, anything else a media error.
[[noreturn]] void* SifRpc_IOPExceptionHandler(unsigned int function, void* data, int size);

// The I/O processor's own register screen; nothing installs it.
void IOPExceptionHandler(void* header, void* registers);

// Where the exception screen reads the camera position (world units). The engine sets it once the
// camera exists; unset, the position is 0,0,0.
using ExceptionCameraSource = void (*)(float* xyz);
void SetExceptionCameraSource(ExceptionCameraSource source);
