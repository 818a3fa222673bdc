#include "Engine/Render/DisplayInterfacePS2.h"

#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/DisplayModes.h"
#include "Engine/Render/RendererPS2.h"

DisplayInterfacePS2* g_pdi = nullptr;

namespace {

int CreateConsoleDriver(const DeviceDriver*, DisplayInterface** out) {
    auto* driver = new DisplayInterfacePS2();
    g_pdi = driver;
    *out = driver;
    return 0;
}

DisplayInterfaceFactory g_Factory = &CreateConsoleDriver;

RendererPS2* Console() { return static_cast<RendererPS2*>(g_pRender); }

}  // namespace

int CreateDisplayInterface(const DeviceDriver* driver, DisplayInterface** out) {
    return g_Factory(driver, out);
}

void SetDisplayInterfaceFactory(DisplayInterfaceFactory factory) {
    g_Factory = factory ? factory : &CreateConsoleDriver;
}

DisplayModesEnumerator::DisplayModesEnumerator(unsigned int) {
    AddMode(DisplayMode{640, 448, 32, 0});
    AddMode(DisplayMode{640, 448, 16, 0});
}

DisplayInterfacePS2::~DisplayInterfacePS2() {
    if (g_pdi == this) g_pdi = nullptr;
}

int DisplayInterfacePS2::UpdateFrame() {
    if (!g_pRender) return 0;
    g_DMAGIF.SyncDMA();
    g_DMAVU1.SyncDMA();
    const int drawn = m_iDisplayed ^ 1;
    Console()->SetDisplayBuffer(drawn);
    Console()->SetRenderBuffer(m_iDisplayed);
    m_iDisplayed = drawn;
    ++m_iFrames;
    return 0;
}

void DisplayInterfacePS2::SetGreyScale(bool on) {
    if (g_pRender) Console()->SetGreyScale(on);
}

int DisplayInterfacePS2::ShiftScreenX(int x) { return g_pRender ? Console()->ShiftScreenX(x) : x; }

int DisplayInterfacePS2::ShiftScreenY(int y) { return g_pRender ? Console()->ShiftScreenY(y) : y; }
