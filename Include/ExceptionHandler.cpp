#include "Include/ExceptionHandler.h"

#include "ConsoleSdk/Exception/Exception.h"
#include "ConsoleSdk/Gs/GsLib.h"
#include "ConsoleSdk/Gs/GsRegisters.h"
#include "ConsoleSdk/Kernel.h"

int32_t g_fOutOfMemory = 0;
int32_t g_fIOPOutOfMemory = 0;
int32_t g_fIOPMediaError = 0;
int32_t g_fDisableExceptionHandling = 0;

const char* const ExceptionCode[32] = {
    "Interrupt",
    "TLB modification exception",
    "TLB exception (load or instruction fetch)",
    "TLB exception (store)",
    "Address error exception (load or instruction fetch)",
    "Address error exception (store)",
    "",
    "Bus error exception (data reference: load or store)",
    "Syscall exception",
    "Breakpoint exception",
    "Reserved instruction exception",
    "Coprocessor Unusable exception",
    "Arithmetic overflow exception",
    "Trap exception",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

const char* g_szBuildVersion = __DATE__ " " __TIME__;

namespace {

ExceptionCameraSource g_pfnCameraSource = nullptr;
sceGsDBuff g_ScreenDBuff;

// The halt colours as the display takes them: each 0-255 channel stored halved (0x80 is full).
constexpr uint64_t HaltColor(unsigned r, unsigned g, unsigned b) {
    return sdk::gs::BgColor((r >> 1) & 0xFF, (g >> 1) & 0xFF, (b >> 1) & 0xFF);
}
constexpr uint64_t kHaltGreen = HaltColor(0, 255, 0);
constexpr uint64_t kHaltYellow = HaltColor(255, 255, 0);
constexpr uint64_t kHaltMagenta = HaltColor(255, 0, 255);

[[noreturn]] void HaltWithColour(uint64_t colour) {
    sdk::gs::WritePMODE(kHaltPMODE);
    sdk::gs::WriteBGCOLOR(colour);
    sdk::Halt();
}

}  // namespace

void SetExceptionCameraSource(ExceptionCameraSource source) { g_pfnCameraSource = source; }

void EnableExceptionHandlers() {
    if (g_fDisableExceptionHandling) return;
    scePrintf("Initializing EE exception handler...");
    sceExcepSetDebugEEHandler(&EEExceptionHandler);
    scePrintf("success!\n");
}

void OutOfMemory() {
    g_fOutOfMemory = 1;
    if (g_fIOPMediaError || g_fIOPOutOfMemory) sdk::Halt();  // the I/O processor's screen stands
    if (g_fDisableExceptionHandling) HaltWithColour(kHaltGreen);
    sdk::RaiseBreakpoint();
    sdk::Halt();
}

void* SifRpc_IOPExceptionHandler(unsigned int function, void*, int) {
    uint64_t colour;
    if (function == 1) {
        g_fIOPOutOfMemory = 1;
        colour = kHaltYellow;
    } else {
        g_fIOPMediaError = 1;
        colour = kHaltMagenta;
    }
    if (g_fDisableExceptionHandling) HaltWithColour(colour);
    sdk::RaiseBreakpoint();
    sdk::Halt();
}

void InitGS() {
    sceGsResetPath();
    sceDmaReset(1);
    sceGsResetGraph(0, 1, 2, 1);
    sceGsSetDefDBuff(&g_ScreenDBuff, 0, 640, 224, 2, 0x31, 1);
    // One VIF1 packet: a DIRECT tag and the alpha environment behind it.
    struct {
        uint64_t tag[2];
        sceGsAlphaEnv env;
    } packet{};
    int quadwords = sceGsSetDefAlphaEnv(&packet.env, 0);
    packet.tag[0] = 0x70000000ull | static_cast<uint64_t>(quadwords + 1);
    packet.tag[1] = (0x50ull << 56) | (static_cast<uint64_t>(quadwords) << 32);
    sceDmaSend(sdk::gs::kDmaChannelVif1, &packet, quadwords + 1);
    sceGsSyncPath(0, 0);
    sceGsSyncV(0);
}

namespace {

struct Lines {
    const char* position;
    const char* firstRegisters;
};

template <class Print>
void PrintReport(Print print, const Lines& lines, const char* title, const float* xyz, unsigned stat,
                 unsigned cause, unsigned epc, unsigned bva, unsigned bpa, const unsigned long long* r) {
    auto R = [r](int n) { return static_cast<unsigned>(r[n]); };
    print("*** Build %s ***\n", g_szBuildVersion);
    print(lines.position, static_cast<double>(xyz[0]), static_cast<double>(xyz[1]),
          static_cast<double>(xyz[2]));
    print("*** EE Exception [%s] ***\n", title);
    print("stat=0x%08x cause=0x%08x epc=0x%08x bva=0x%08x bpa=0x%08x\n", stat, cause, epc, bva, bpa);
    print(lines.firstRegisters, R(1), R(2), R(3));
    print("a0-3=0x%08x,0x%08x,0x%08x,0x%08x\n", R(4), R(5), R(6), R(7));
    print("t0-7=0x%08x,0x%08x,0x%08x,0x%08x,\n", R(8), R(9), R(10), R(11));
    print("     0x%08x,0x%08x,0x%08x,0x%08x\n", R(12), R(13), R(14), R(15));
    print("s0-7=0x%08x,0x%08x,0x%08x,0x%08x,\n", R(16), R(17), R(18), R(19));
    print("     0x%08x,0x%08x,0x%08x,0x%08x\n", R(20), R(21), R(22), R(23));
    print("t8-9=0x%08x,0x%08x     ", R(24), R(25));
    print("k0-1=0x%08x,0x%08x\n", R(26), R(27));
    print("gp=0x%08x sp=0x%08x fp=0x%08x ra=0x%08x\n", R(28), R(29), R(30), R(31));
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void EEExceptionHandler(unsigned int stat, unsigned int cause, unsigned int epc, unsigned int bva,
                        unsigned int bpa, unsigned long long* registers) {
    InitGS();
    sceExcepConsOpen(0x6D00, 0x7980, 77, 27);

    const char* title = ExceptionCode[(cause >> 2) & 31];
    unsigned char red = 0x00, green = 0x40, blue = 0x80;
    if (g_fOutOfMemory) {
        title = "Out of Memory";
        red = 0x00, green = 0x80, blue = 0x40;
    } else if (g_fIOPMediaError) {
        title = "CD Read Error";
        red = 0x80, green = 0x00, blue = 0x80;
    } else if (g_fIOPOutOfMemory) {
        title = "IOP Out of Memory";
        red = 0x80, green = 0x80, blue = 0x00;
    }
    sceExcepConsSetBackground(red, green, blue);

    float xyz[3] = {0.0f, 0.0f, 0.0f};
    if (g_pfnCameraSource) g_pfnCameraSource(xyz);
    for (float& v : xyz) v /= 2048.0f;  // world units to level units

    static const unsigned long long kNoRegisters[32] = {};
    const unsigned long long* r = registers ? registers : kNoRegisters;

    PrintReport([](const char* f, auto... a) { scePrintf(f, a...); },
                Lines{"XYZ: %f,%f,%f\n", "at  =0x%08x     v0-1=0x%08x,0x%08x \n"}, title, xyz, stat, cause,
                epc, bva, bpa, r);

    // The console redraws this screen forever; one frame of it is all a host process can show.
    sceExcepConsLocate(0, 0);
    PrintReport([](const char* f, auto... a) { sceExcepConsPrintf(f, a...); },
                Lines{"XYZ: %.2f,%.2f,%.2f\n", "at  =0x%08x       v0-1=0x%08x,0x%08x \n"}, title, xyz, stat,
                cause, epc, bva, bpa, r);
    int field = sceGsSyncV(0);
    sceGsSetHalfOffset(&g_ScreenDBuff, static_cast<short>(field));
    iFlushCache(0);
    sceGsSyncPath(0, 0);
    sceGsSwapDBuff(&g_ScreenDBuff, field);
    sdk::HaltOnExceptionScreen();
}

#pragma GCC diagnostic pop

void IOPExceptionHandler(void* header, void* registers) {
    // Nothing installs this screen; it reads the I/O processor's report as module name, version and
    // offset, then 32 register words.
    struct Report {
        const char* cause;
        const char* module;
        unsigned char versionMajor, versionMinor;
        unsigned int offset;
    };
    const Report* rep = static_cast<const Report*>(header);
    const unsigned int* regs = static_cast<const unsigned int*>(registers);
    if (!rep) return;
    scePrintf("*** IOP Exception [%s] ***\n", rep->cause ? rep->cause : "");
    scePrintf("Module [%s] Version [%02x.%02x] Offset [0x%08x]\n", rep->module ? rep->module : "",
              rep->versionMajor, rep->versionMinor, rep->offset);
    if (!regs) return;
    for (int i = 0; i < 32; i += 4)
        scePrintf("r%02d-%02d=0x%08x,0x%08x,0x%08x,0x%08x\n", i, i + 3, regs[i], regs[i + 1], regs[i + 2],
                  regs[i + 3]);
}
