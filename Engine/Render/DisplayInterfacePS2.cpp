#include "Engine/Render/DisplayInterfacePS2.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "ConsoleSdk/Intc/Intc.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/GSHandlerZBuffer.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Include/FileIO_PSX2.h"
#include "Include/ThreadSafe.h"
#include "Include/Timer.h"

DisplayInterfacePS2* g_pdi = nullptr;
DisplayWaitMarks g_DisplayWaitMarks;

namespace {

// Vertical blanks since the last flip; 2 lets the first finished frame show at the next blank.
std::atomic<int> s_iVerticalBlanks{2};
// The flip thread's argument record.
DisplayInterfacePS2* s_pFlipThreadDriver = nullptr;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 448;
constexpr unsigned int kScreenShotBuffer = 0x118000;
constexpr short kFrameBufferBlock[2] = {0, 4480};
constexpr int kSyncPolls = 99999999;
constexpr int kErrorThreadNotDormant = -414;

RendererPS2* Console() { return static_cast<RendererPS2*>(g_pRender); }

int CreateConsoleDriver(const DeviceDriver* driver, DisplayInterface** out) {
    auto* pdi = new DisplayInterfacePS2();
    g_pdi = pdi;
    if (pdi->Initialize(driver) != 0) {
        delete pdi;
        *out = nullptr;
        return -3;
    }
    *out = pdi;
    return 0;
}

DisplayInterfaceFactory g_Factory = &CreateConsoleDriver;

}  // namespace

int CreateDisplayInterface(const DeviceDriver* driver, DisplayInterface** out) {
    return g_Factory(driver, out);
}

void SetDisplayInterfaceFactory(DisplayInterfaceFactory factory) {
    g_Factory = factory ? factory : &CreateConsoleDriver;
}

DisplayModesEnumerator::DisplayModesEnumerator(unsigned int) {
    static const DisplayMode dmWindowModes{640, 448, 32, 0};
    DisplayMode mode = dmWindowModes;
    mode.iBitDepth = 16;
    AddMode(mode);
}

int DisplayInterfacePS2::EnumDisplayDevices(DriverList<DisplayDriver>& list) {
    DisplayDriver record{};
    record.iLeading = 1;
    std::snprintf(record.szName, sizeof record.szName, "%s", "Ostrel Software's PS2 Display Driver");
    record.iVersion = 1601;
    record.pModes = new DisplayModesEnumerator(0);
    list.Add(record);
    return 1;
}

int DisplayInterfacePS2::VerticalBlankCounter() { return s_iVerticalBlanks; }

DisplayInterfacePS2::DisplayInterfacePS2()
    : m_iFlipState(1),
      m_iFlipThread(-1),
      m_abFlipStack{},
      m_iVSyncStartHandler(-1),
      m_iVSyncEndHandler(-1),
      m_dwFrameCounter(0),
      m_bStopFlipThread(false),
      m_bFlipThreadDone(false) {
    s_iVerticalBlanks = 2;
}

DisplayInterfacePS2::~DisplayInterfacePS2() {
    DisableIntc(sdk::intc::kCauseVblankStart);
    DisableIntc(sdk::intc::kCauseVblankEnd);
    if (m_iVSyncStartHandler >= 0) RemoveIntcHandler(sdk::intc::kCauseVblankStart, m_iVSyncStartHandler);
    if (m_iVSyncEndHandler >= 0) RemoveIntcHandler(sdk::intc::kCauseVblankEnd, m_iVSyncEndHandler);
    m_iVSyncStartHandler = m_iVSyncEndHandler = -1;
    // The thread's record lives in this object: it ends and is deleted before the object goes.
    StopFlipThread();
    if (s_pFlipThreadDriver == this) s_pFlipThreadDriver = nullptr;
    if (g_pdi == this) g_pdi = nullptr;
}

void DisplayInterfacePS2::StopFlipThread() {
    // First of all the thread loses the renderer: should it run once more, it reaches none.
    m_bStopFlipThread = true;
    if (m_iFlipThread < 0) return;
    WakeupThread(m_iFlipThread);
    while (!m_bFlipThreadDone) sdk::KernelYield();
    // Its entry has returned; it is dormant once the kernel has seen it end.
    while (DeleteThread(m_iFlipThread) == kErrorThreadNotDormant) sdk::KernelYield();
    m_iFlipThread = -1;
}

RendererPS2* DisplayInterfacePS2::FlipRenderer() const { return m_bStopFlipThread ? nullptr : Console(); }

int DisplayInterfacePS2::Initialize(const DeviceDriver*) {
    m_dwFrameCounter = 0;
    m_iVSyncStartHandler = AddIntcHandler(sdk::intc::kCauseVblankStart, &VSyncInt, 0);
    EnableIntc(sdk::intc::kCauseVblankStart);
    ThreadParam param{};
    param.entry = &SwapDisplayBuffers;
    param.stack = m_abFlipStack;
    param.stackSize = kStackSize;
    param.initPriority = kFlipPriority;
    param.name = "SwapDisplayBuffers";
    const int id = CreateThread(&param);
    if (id < 0) return -7;
    m_iFlipThread = id;
    s_pFlipThreadDriver = this;
    StartThread(id, this);
    return 0;
}

int DisplayInterfacePS2::VSyncInt(int) {
    if (s_pFlipThreadDriver && s_pFlipThreadDriver->m_iFlipThread >= 0)
        iWakeupThread(s_pFlipThreadDriver->m_iFlipThread);
    return -1;
}

void DisplayInterfacePS2::SwapDisplayBuffers(void* argument) {
    auto* pdi = static_cast<DisplayInterfacePS2*>(argument);
    while (!pdi->m_bStopFlipThread) {
        pdi->FlipIfReady();
        ++s_iVerticalBlanks;
        SleepThread();
    }
    pdi->m_bFlipThreadDone = true;
}

void DisplayInterfacePS2::FlipIfReady() {
    using namespace sdk::hw;
    if (s_iVerticalBlanks < 2) return;
    if (RendererPS2* renderer = FlipRenderer()) renderer->DisableFeedbackWrite();
    if (s_iVerticalBlanks < 2) return;
    m_csFlip.Enter();
    if (m_iFlipState == 0) {
        const bool gifIdle = ((Read32(GIF_STAT) >> kGifStatApathShift) & 3) == 0;
        const bool vifIdle = (Read32(VIF1_STAT) & 3) == 0;
        // The channels are read with every transfer held, so neither starts between the reads.
        Write32(D_ENABLEW, kDmaSuspend);
        bool dmaIdle = (Read32(D1_CHCR) & kChcrStr) == 0;
        if (dmaIdle) dmaIdle = (Read32(D2_CHCR) & kChcrStr) == 0;
        Write32(D_ENABLEW, 0);
        if (gifIdle && vifIdle && dmaIdle) {
            if (RendererPS2* renderer = FlipRenderer())
                renderer->SetDisplayBuffer(static_cast<int>((m_dwFrameCounter.load() ^ 1) & 1));
            m_iFlipState = 1;
            s_iVerticalBlanks = 0;
        }
    }
    m_csFlip.Leave();
}

int DisplayInterfacePS2::UpdateFrame() {
    ++m_dwFrameCounter;
    if (g_pRender) Console()->SetRenderBuffer(static_cast<int>(m_dwFrameCounter.load() & 1));
    m_csFlip.Enter();
    m_iFlipState = 0;
    m_csFlip.Leave();
    return 0;
}

void DisplayInterfacePS2::SyncDisplayThread() {
    m_csFlip.Enter();
    if (m_iFlipState == 1) {
        m_csFlip.Leave();
        return;
    }
    m_csFlip.Leave();
    if (g_DisplayWaitMarks.begin) g_DisplayWaitMarks.begin();
    int polls = kSyncPolls;
    while (m_iFlipState != 1) {
        if (polls > 0) {
            --polls;
        } else {
            OutputDebugString("DMA Lockup in Sync Display\n");
            PackedColor red;
            red.Set(255, 0, 0, 255);
            g_DMAGIF.PrintDMAStatus(red);
        }
        sdk::KernelYield();
    }
    if (g_DisplayWaitMarks.end) g_DisplayWaitMarks.end();
}

int DisplayInterfacePS2::SetMode(int, const DisplayMode&, bool, bool) {
    m_dwFrameCounter = 0;
    if (g_pRender) Console()->SetDisplayBuffer(0);
    m_csFlip.Enter();
    m_iFlipState = 0;
    m_csFlip.Leave();
    return 0;
}

void DisplayInterfacePS2::SwapRenderBuffers(int) {
    if (g_pRender) Console()->SetRenderBuffer(static_cast<int>(m_dwFrameCounter.load() & 1));
    m_csFlip.Enter();
    m_iFlipState = 0;
    m_csFlip.Leave();
}

int DisplayInterfacePS2::FreeSurfaces() {
    if (g_pRender) Console()->GetZBufferHandler().Free();
    return 0;
}

void DisplayInterfacePS2::RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count) {
    if (!g_pRender) return;
    g_pRender->SetTexture(nullptr, 0, false);
    Console()->GetZBufferHandler().ReadZBuffer(entries, count);
}

void DisplayInterfacePS2::SetGreyScale(bool on) {
    if (g_pRender) Console()->SetGreyScale(on);
}

int DisplayInterfacePS2::ShiftScreenX(int x) { return g_pRender ? Console()->ShiftScreenX(x) : x; }

int DisplayInterfacePS2::ShiftScreenY(int y) { return g_pRender ? Console()->ShiftScreenY(y) : y; }

// ---- screen access ------------------------------------------------------------------------------

namespace {

// The next name of a numbered series ("ScreenShot07.tga" -> "ScreenShot08.tga"), in place; false
// when the name carries no number or the number would need another digit.
bool NextNumberedName(char* name) {
    char* dot = std::strrchr(name, '.');
    char* end = dot ? dot : name + std::strlen(name);
    char* digit = end;
    while (digit > name && digit[-1] >= '0' && digit[-1] <= '9') --digit;
    if (digit == end) return false;
    for (char* p = end - 1; p >= digit; --p) {
        if (*p != '9') {
            ++*p;
            return true;
        }
        *p = '0';
    }
    return false;
}

}  // namespace

int DisplayInterfacePS2::TakeScreenShot(const char* name) {
    if (!g_pRender || !name) return 0;
    // A name the host would refuse fails before the frame is read.
    char path[8 + sdk::host::kMaxHostFileName];
    const int length = std::snprintf(path, sizeof path, "host:%s", name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) return 0;

    auto* buffer = static_cast<unsigned char*>(ThreadSafeMalloc(kScreenShotBuffer));
    Console()->DownloadGSMemory(reinterpret_cast<unsigned int*>(buffer),
                                kFrameBufferBlock[m_dwFrameCounter.load() & 1], kScreenWidth, 24, 0, 0,
                                kScreenWidth, kScreenHeight);
    constexpr int kPixels = kScreenWidth * kScreenHeight;
    for (int i = 0; i < kPixels; ++i) {
        unsigned char* p = buffer + 3 * i;
        const unsigned char r = p[0];
        p[0] = p[2];
        p[2] = r;
    }
    unsigned char header[18] = {};
    header[2] = 2;  // uncompressed true colour
    header[12] = kScreenWidth & 0xFF;
    header[13] = kScreenWidth >> 8;
    header[14] = kScreenHeight & 0xFF;
    header[15] = kScreenHeight >> 8;
    header[16] = 24;
    header[17] = 0x20;  // top-left origin
    // The shot appears under its name only once whole, and never over another program's shot of
    // the same name: a name taken meanwhile moves the shot on to the next number.
    int result = 0;
    for (;;) {
        const int fd = sceOpen(path, SCE_WRONLY | SCE_CREAT | SCE_EXCL);
        if (fd == kHostFileExists && NextNumberedName(path + 5)) continue;
        if (fd < 0) break;
        bool ok = sceWrite(fd, header, 8) == 8 && sceWrite(fd, header + 8, 8) == 8 &&
                  sceWrite(fd, header + 16, 2) == 2;
        constexpr int kRowBytes = kScreenWidth * 3;
        for (int row = 0; ok && row < kScreenHeight; ++row) {
            if (sceWrite(fd, buffer + row * kRowBytes, kRowBytes) != kRowBytes) {
                OutputDebugString("ERROR\n");
                ok = false;
            }
        }
        const int closed = sceClose(fd);
        if (ok && closed == kHostFileExists && NextNumberedName(path + 5)) continue;
        result = ok && closed == 0 ? 1 : 0;
        break;
    }
    ThreadSafeFree(buffer);
    const std::string file = sdk::host::HostFolder() + "/" + (path + 5);
    if (result) {
        std::printf("Screenshot written: %s\n", file.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "Screenshot not taken: %s could not be written\n", file.c_str());
    }
    return result;
}

int DisplayInterfacePS2::BlitToTexture(Texture* t, RECT*, RECT*) {
    if (!g_pRender || !t) return 0;
    constexpr int kTileW = 160, kTileH = 112;
    const int width = t->Width(), height = t->Height();
    const float fx = static_cast<float>(width) * 0.0015625f;
    const float fy = static_cast<float>(height) * 0.002232143f;
    auto even = [](int n) { return (n + 1) & ~1; };
    const int tw = even(static_cast<int>(kTileW * fx));
    const int th = even(static_cast<int>(kTileH * fy));
    const int bits = t->BitsPerPixel();

    auto* tile = static_cast<uint32_t*>(ThreadSafeMalloc(kTileW * kTileH * 4));
    unsigned char* surface = nullptr;
    if (!t->SoftwareLock(&surface, 2) || !surface) {
        ThreadSafeFree(tile);
        return 0;
    }
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            Console()->DownloadGSMemory(tile, kFrameBufferBlock[m_dwFrameCounter.load() & 1], kScreenWidth,
                                        32, tx * kTileW, ty * kTileH, kTileW, kTileH);
            // Rounding the tile up to an even size may reach past the texture's edge or the tile's:
            // both are clamped.
            for (int r = 0; r < th; ++r) {
                const int y = ty * th + r;
                if (y >= height) break;
                int sy = static_cast<int>(static_cast<float>(r) / fy);
                if (sy >= kTileH) sy = kTileH - 1;
                for (int c = 0; c < tw; ++c) {
                    const int x = tx * tw + c;
                    if (x >= width) break;
                    int sx = static_cast<int>(static_cast<float>(c) / fx);
                    if (sx >= kTileW) sx = kTileW - 1;
                    const uint32_t pixel = tile[sy * kTileW + sx];
                    if (bits == 32) {
                        std::memcpy(surface + (static_cast<size_t>(y) * width + x) * 4, &pixel, 4);
                    } else if (bits == 16) {
                        const uint16_t p16 =
                            static_cast<uint16_t>(((pixel >> 3) & 0x1F) | (((pixel >> 11) & 0x1F) << 5) |
                                                  (((pixel >> 19) & 0x1F) << 10) | ((pixel >> 31) << 15));
                        std::memcpy(surface + (static_cast<size_t>(y) * width + x) * 2, &p16, 2);
                    }
                }
            }
        }
    t->SoftwareUnlock();
    ThreadSafeFree(tile);
    return 0;
}
