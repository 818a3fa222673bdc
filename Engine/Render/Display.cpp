#include "Engine/Render/Display.h"

#include <cmath>
#include <limits>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/DisplayInterface.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"

Display* g_pDisplay = nullptr;

namespace {
DisplayMaker s_pDisplayMaker = nullptr;
}  // namespace

const Output::ScreenCalls& Display::ConsoleScreen() {
    static const Output::ScreenCalls calls = {
        [] { return g_pDisplay != nullptr; },    [] { return g_pDisplay->IsTextConsole(); },
        [] { return g_pDisplay->IsVisible(); },  [] { return g_pDisplay->GetHeight(); },
        [] { g_pDisplay->ClearSurface(false); }, [] { g_pDisplay->UpdateFrame(); },
    };
    return calls;
}

Display* CreateDisplay() { return s_pDisplayMaker ? s_pDisplayMaker() : new Display(); }
void SetDisplayMaker(DisplayMaker maker) { s_pDisplayMaker = maker; }

namespace {

constexpr float kHalfDegreeInRadians = 0.008726646f;
constexpr float kDegreeInRadians = 0.017453292f;
constexpr float kTwoOverDegree = 114.59156f;  // 2 * 180 / pi
constexpr float kNearPlane = 32.0f;
constexpr float kCentre = 2048.0f;

Output* Console() { return g_Debug.GetOutput(); }

// Widths and heights are unsigned numbers.
float AsFloat(int v) { return static_cast<float>(static_cast<unsigned int>(v)); }

}  // namespace

Display::Display()
    : m_pSurface(nullptr),
      m_bLocked(false),
      m_iCurrentMode(0),
      m_iWindowMode(1),
      m_bTextConsole(false),
      m_pModes(nullptr),
      m_pDriver(nullptr),
      m_bDriverlessCopy(false),
      m_bDriverless(false),
      m_fGamma(1.0f),
      m_iPitch(0),
      m_fCameraZoomLODScale(1.0f),
      m_fScreenRadiusX(0.0f),
      m_fScreenRadiusY(0.0f),
      m_fNZXView(0.0f),
      m_fNZYView(0.0f),
      m_fWindowLeft(0.0f),
      m_fWindowRight(0.0f),
      m_fWindowTop(0.0f),
      m_fWindowBottom(0.0f),
      m_fDefaultFOVZoom(0.0f),
      m_fClipFrustumScaleX(1.0f),
      m_bFormat555(false),
      m_dwAlphaMask(0),
      m_ClipRect{0, 0, 0, 0},
      m_bCameraChanged(true),
      m_iBitsPerPixel(0),
      m_bGammaControl(false),
      m_iWidth(640),
      m_iHeight(448),
      m_fXCenter(kCentre),
      m_fYCenter(kCentre),
      m_fViewScale(0.0f),
      m_fCameraZoom(0.0f),
      m_iWindowX(0),
      m_iWindowY(0),
      m_iWindowW(0),
      m_iWindowH(0) {
    m_ViewFrustum.SetNull();
    m_WorldFrustum.SetNull();
    m_ViewGuardFrustum.SetNull();
    m_WorldGuardFrustum.SetNull();
    Display::SetDefaultFOVDegrees(80.0f);
    m_fCameraZoom = m_fDefaultFOVZoom;
}

Display::~Display() {
    delete m_pDriver;
    delete m_pModes;
}

int Display::Initialize(bool driverless, bool consoleOnly) {
    if (g_pRender) g_pRender->InitializeHardwareSpecific();
    // The engine settings give no device description on this console.
    m_bDriverless = driverless || consoleOnly;
    const int created = m_pDriver ? 0 : CreateDisplayInterface(nullptr, &m_pDriver);
    if (g_pRender && !g_pRender->Initialize()) {
        if (Console()) Console()->Error("Could not initialize Device..");
        return kDisplayDeviceFailure;
    }
    delete m_pModes;
    m_pModes = new DisplayModesEnumerator(0);
    m_iCurrentMode = m_pModes->FindClosestMode(DisplayMode{640, 480, 32, 0});
    if (m_pDriver == nullptr || created != 0) return kDisplayDeviceFailure;
    m_bTextConsole = consoleOnly;
    m_bDriverlessCopy = m_bDriverless;
    if (m_bDriverless || (m_iWindowMode & 1) == 0) return 0;
    SetMode(DisplayMode{640, 480, 16, 0});
    return 0;
}

int Display::FreeSurface() {
    if (g_pRender) g_pRender->FreeDevice();
    if (m_pDriver) m_pDriver->FreeSurfaces();
    m_pSurface = nullptr;
    return 0;
}

int Display::Lock(unsigned char** bits) {
    int height = 0;
    if (m_pDriver && m_pDriver->Lock(m_iPitch, height, bits) == 0) return 0;
    *bits = nullptr;
    return -1;
}

int Display::Unlock() { return m_pDriver ? m_pDriver->Unlock() : 0; }

void Display::RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count) {
    if (m_pDriver) m_pDriver->RefreshZPixelBuffer(entries, count);
}

int Display::ClearBuffer(RECT rect, bool clearColour, PackedColor* colour) {
    if (g_pRender == nullptr) return 0;
    if (rect.left >= rect.right || rect.top >= rect.bottom) return 1;
    return g_pRender->ClearBuffer(rect, clearColour, colour);
}

unsigned int Display::GetZBufferBitMask() { return m_pDriver ? m_pDriver->GetZBufferMask() : 0; }

float Display::CalculateZoomValueDegrees(float degrees) {
    return 64.0f / std::tan(degrees * kHalfDegreeInRadians);
}

void Display::SetFieldOfViewDegrees(float degrees) {
    m_fCameraZoom = CalculateZoomValueDegrees(degrees);
    SetRenderWindow(m_iWindowX, m_iWindowY, m_iWindowW, m_iWindowH);
}

void Display::SetFieldOfView(float zoom) {
    m_fCameraZoom = zoom;
    SetRenderWindow(m_iWindowX, m_iWindowY, m_iWindowW, m_iWindowH);
}

void Display::SetDefaultFOVDegrees(float degrees) { m_fDefaultFOVZoom = CalculateZoomValueDegrees(degrees); }

float Display::GetDefaultFOVDegrees() const { return kTwoOverDegree * std::atan(64.0f / m_fDefaultFOVZoom); }

float Display::GetFieldOfViewDegrees() const { return kTwoOverDegree * std::atan(64.0f / m_fCameraZoom); }

float Display::CalculateObjectZoomScale(float d) const {
    return m_fDefaultFOVZoom * (m_fCameraZoom + d) / (m_fCameraZoom * (m_fDefaultFOVZoom + d));
}

int Display::SetRenderWindow(int x, int y, int w, int h) {
    if (w == 0) w = m_iWidth;
    if (h == 0) h = m_iHeight;
    m_iWindowX = x;
    m_iWindowY = y;
    m_iWindowW = w;
    m_iWindowH = h;
    const float fw = AsFloat(w), fh = AsFloat(h);
    m_fScreenRadiusX = -fw / 2.0f;
    m_fScreenRadiusY = -fh / 2.0f;
    m_vNView.x = 64.0f;
    m_fWindowLeft = kCentre - fw / 2.0f;
    m_fWindowRight = kCentre + fw / 2.0f;
    m_fWindowTop = kCentre - fh / 2.0f;
    m_fWindowBottom = kCentre + fh / 2.0f;
    m_fXCenter = kCentre;
    m_fYCenter = kCentre;
    m_fViewScale = 128.0f / fw;
    const float aspect = m_pDriver ? m_pDriver->GetAspectRatio(fw, fh) : fh / fw;
    m_vNView.y = 64.0f * aspect;
    m_vNView.z = -m_fCameraZoom;
    m_fNZYView = -m_fCameraZoom / (64.0f * aspect);
    m_fNZXView = -m_fCameraZoom / 64.0f;
    m_fCameraZoomLODScale = std::sin(GetFieldOfViewDegrees() * kDegreeInRadians / 2.0f) /
                            std::sin(GetDefaultFOVDegrees() * kDegreeInRadians / 2.0f);
    m_bCameraChanged = true;
    return 1;
}

void Display::SetRenderWindowSlice(float f, int c) {
    if (f <= 0.0f) return;
    const float fw = AsFloat(m_iWindowW), fh = AsFloat(m_iWindowH);
    const float aspect = m_pDriver ? m_pDriver->GetAspectRatio(fw, fh) : fh / fw;
    m_vNView = VECTOR3D(64.0f * f, 64.0f * aspect, -m_fCameraZoom);
    m_fNZYView = -m_fCameraZoom / (64.0f * aspect);
    m_fNZXView = -m_fCameraZoom / (64.0f * f);
    m_fClipFrustumScaleX = f;
    m_fXCenter = kCentre + static_cast<float>(c);
    m_fScreenRadiusX = -fw / 2.0f * f;
    m_fWindowLeft = m_fXCenter + m_fScreenRadiusX;
    m_fWindowRight = m_fXCenter - m_fScreenRadiusX;
    m_iWindowW = static_cast<int>(fw * f);
}

int Display::SetGamma(float gamma) {
    if (g_pRender && (g_pRender->GetRenderCaps() & kCapsGamma) && gamma > 0.0f && IsFullScreen() && m_pDriver)
        return m_pDriver->SetGamma(gamma);
    return 0;
}

int Display::ResetGamma() {
    if (g_pRender && (g_pRender->GetRenderCaps() & kCapsGamma) && IsFullScreen() && m_pDriver)
        return m_pDriver->ResetGamma();
    return 0;
}

bool Display::DoesAntialias() const {
    return g_pRender && (g_pRender->GetRenderCaps() & kCapsAntialias) != 0;
}

int Display::SetMode(const DisplayMode& mode) {
    if (!m_pModes) return kDisplayNoModeList;
    const int index = m_pModes->FindClosestMode(mode);
    if (index < 0) return kDisplayDeviceFailure;
    return SetMode(index) == 0 ? 0 : kDisplayDeviceFailure;
}

int Display::SetMode(int index) {
    if (!m_pModes || index < 0 || index >= m_pModes->NumModes()) return kDisplayBadMode;
    DisplayMode mode{0, 0, 0, 0};
    m_pModes->GetMode(index, mode);
    if (!m_pDriver) {
        m_iWindowMode = 1;
        return kDisplayDeviceFailure;
    }
    m_iBitsPerPixel = mode.iBitDepth;
    m_iWidth = mode.iWidth;
    m_iHeight = mode.iHeight;
    SetRenderWindow(0, 0, m_iWidth, m_iHeight);
    if (g_pRender && !g_pRender->InitDevice(this)) return kDisplayRendererRefused;
    m_pDriver->ResizeWindow(static_cast<unsigned int>(mode.iWidth), static_cast<unsigned int>(mode.iHeight));
    m_iCurrentMode = index;
    if (IsFullScreen()) {
        ClearSurface(true);
        SetGamma(m_fGamma);
    }
    m_bCameraChanged = true;
    return 0;
}

int Display::IncrementMode(int step) {
    DisplayMode current{0, 0, 0, 0};
    const int result = GetMode(m_iCurrentMode, current);
    if (result != 0) return result;
    const int previous = m_iCurrentMode;
    for (int index = m_iCurrentMode + step; index >= 0 && index < NumModes(); index += step) {
        DisplayMode mode{0, 0, 0, 0};
        const int got = GetMode(index, mode);
        if (got != 0) return got;
        if (mode.iBitDepth != current.iBitDepth) continue;
        if (Console())
            Console()->Print("Trying mode %d: %d x %d, %d-bit", index, mode.iWidth, mode.iHeight,
                             mode.iBitDepth);
        const int set = SetMode(index);
        if (set == 0) return 0;
        SetMode(previous);
        if (Console()) Console()->Print("Failed! Returning to previous mode.");
        return set;
    }
    return 0;
}

int Display::GetMode(int index, DisplayMode& out) const {
    if (!m_pModes) return kDisplayNoModeList;
    if (index < 0 || index >= m_pModes->NumModes()) return kDisplayBadMode;
    m_pModes->GetMode(index, out);
    return 0;
}

int Display::FindMode(const DisplayMode& mode) { return m_pModes ? m_pModes->FindClosestMode(mode) : -1; }

int Display::ToggleFullScreen() {
    DisplayMode mode{0, 0, 0, 0};
    GetMode(m_iCurrentMode, mode);
    SetWindowMode(IsFullScreen() ? 1 : 2, mode);
    return m_iWindowMode;
}

int Display::SetWindowMode(int flags, const DisplayMode& mode) {
    if (flags == m_iWindowMode) return 0;
    if (((flags & 1) && !m_bDriverless) || (!(flags & 1) && m_bTextConsole)) return kDisplayBadMode;
    DisplayMode previousMode{0, 0, 0, 0};
    GetMode(m_iCurrentMode, previousMode);
    const int previousFlags = m_iWindowMode;
    m_iWindowMode = flags;
    delete m_pModes;
    m_pModes = new DisplayModesEnumerator(0);
    if (SetMode(mode) == 0) return 0;
    SetWindowMode(previousFlags, previousMode);
    return kDisplayBadMode;
}

Texture* Display::GetSurfaceAsTexture(int width, int height) {
    if (width < 1) width = m_iWindowW;
    if (height < 1) height = m_iWindowH;
    const RECT source{m_iWindowX, m_iWindowY, m_iWindowX + m_iWindowW, m_iWindowY + m_iWindowH};
    return GetSurfaceAsTexture(static_cast<unsigned int>(width), static_cast<unsigned int>(height), source);
}

Texture* Display::GetSurfaceAsTexture(unsigned int width, unsigned int height, const RECT& source) {
    if (m_bTextConsole) return nullptr;
    unsigned int flags = m_bFormat555 ? 0x200040u : 0x40u;
    if (m_dwAlphaMask == 0xFF000000u) flags |= 0x80000u;
    if (m_dwAlphaMask == 0x8000u) flags |= 0x10000u;
    const unsigned int bits = m_iBitsPerPixel == 8 ? 24u : m_iBitsPerPixel == 16 ? 32u : 16u;
    if (g_pRender && g_pRender->IsValidTexture(width, height, bits, flags)) flags |= 0x80u;
    Texture* texture = g_Texturedb.CreateUniqueTexture(width, height, bits, flags, nullptr);
    if (!texture) return nullptr;
    if (GetSurfaceAsTexture(texture, source, nullptr)) return texture;
    static_cast<DataUnit*>(texture)->Release(0);
    return nullptr;
}

bool Display::GetSurfaceAsTexture(Texture* texture, const RECT& source, const RECT* destination) {
    RECT dst = destination ? *destination : RECT{0, 0, texture->Width(), texture->Height()};
    RECT src = source;
    return m_pDriver && m_pDriver->BlitToTexture(texture, &src, &dst) == 0;
}

int Display::BltTexture(Texture* texture, RECT* source, RECT* destination) {
    if (m_bTextConsole) return kDisplayBlitRefused;
    return m_pDriver ? m_pDriver->BlitFromTexture(texture, source, destination) : kDisplayDeviceFailure;
}

void Display::ClearSurface(bool clear) {
    if (m_pDriver) m_pDriver->ClearSurface(clear);
}

int Display::UpdateFrame() { return m_pDriver ? m_pDriver->UpdateFrame() : 0; }

void Display::EnableEraseBackground(bool on) {
    if (g_pRender) g_pRender->EnableEraseBackground(on);
}

bool Display::IsVisible() const { return m_pDriver != nullptr && !m_pDriver->IsIconic(); }

void Display::ScreenShot(char* name) {
    if (m_pDriver) m_pDriver->ScreenShot(name);
}

void Display::Set2DClippingRect(RECT* rect) { m_ClipRect = rect ? *rect : RECT{0, 0, 0, 0}; }

void Display::WorldPointToScreen(VECTOR3D p, VECTOR2D* out) const {
    const VECTOR3D d(p.x - camera.position.x, p.y - camera.position.y, p.z - camera.position.z);
    const float(*m)[3] = camera.viewTransform.m;
    const float x = d.x * m[0][0] + d.y * m[0][1] + d.z * m[0][2];
    const float y = d.x * m[1][0] + d.y * m[1][1] + d.z * m[1][2];
    const float z = d.x * m[2][0] + d.y * m[2][1] + d.z * m[2][2];
    const float k = 1.0f / -z;
    out->x = m_fWindowLeft - (kCentre - AsFloat(m_iWidth) / 2.0f) + std::floor(AsFloat(m_iWindowW) / 2.0f) +
             x * k * m_fScreenRadiusX * m_fNZXView;
    out->y = m_fWindowTop - (kCentre - AsFloat(m_iHeight) / 2.0f) + std::floor(AsFloat(m_iWindowH) / 2.0f) -
             y * k * m_fScreenRadiusY * m_fNZYView;
}

bool Display::IsInCenterOfScreen(VECTOR3D p, float margin) const {
    VECTOR2D s;
    WorldPointToScreen(p, &s);
    return 2.0f * std::fabs(0.5f - s.x / AsFloat(m_iWidth)) <= margin &&
           2.0f * std::fabs(0.5f - s.y / AsFloat(m_iHeight)) <= margin;
}

void Display::ScreenPointToWorldRay(VECTOR2D s, VECTOR3D* out) const {
    if (!out) return;
    const float a = std::trunc(std::floor(AsFloat(m_iWidth) / 2.0f) - s.x) / (m_fScreenRadiusX * m_fNZXView);
    const float b = std::trunc(s.y - std::floor(AsFloat(m_iHeight) / 2.0f)) / (m_fScreenRadiusY * m_fNZYView);
    const float len = std::sqrt(a * a + b * b + 1.0f);
    *out = VECTOR3D(a / len, b / len, 1.0f / len);
}

float Display::GetAspectRatio() const {
    return m_pDriver ? m_pDriver->GetAspectRatio(AsFloat(m_iWidth), AsFloat(m_iHeight)) : 0.0f;
}

float Display::GetPALCorrection() const { return m_pDriver ? m_pDriver->GetPALCorrection() : 1.0f; }

int Display::ShiftScreenX(int x) { return m_pDriver ? m_pDriver->ShiftScreenX(x) : x; }

int Display::ShiftScreenY(int y) { return m_pDriver ? m_pDriver->ShiftScreenY(y) : y; }

int Display::RestoreSurface() {
    if (!g_pRender) return 0;
    SetGamma(m_fGamma);
    g_pRender->ReleaseAllHardwareTextures();
    return 1;
}

void Display::SetGreyScale(bool on) {
    if (m_pDriver) m_pDriver->SetGreyScale(on);
}

void Display::UpdateViewFrusta(const Camera& cam) {
    const float fw = AsFloat(m_iWindowW), fh = AsFloat(m_iWindowH);
    const float aspect = m_pDriver ? m_pDriver->GetAspectRatio(fw, fh) : fh / fw;
    m_ViewFrustum.Setup(kNearPlane, std::sqrt(g_GameState.GetViewDepthWU2()),
                        VECTOR3D(64.0f, 64.0f * aspect, m_fCameraZoom));
    m_WorldFrustum = m_ViewFrustum;
    m_WorldFrustum.Transform(cam.worldFrame);
    if (g_pRender && (g_pRender->GetRenderCaps() & kCapsGuardBand)) {
        const RECT& g = g_pRender->GetGuardBandRect();
        float mx = std::fmin(m_fWindowLeft - static_cast<float>(g.left),
                             static_cast<float>(g.right) - m_fWindowRight);
        float my = std::fmin(m_fWindowTop - static_cast<float>(g.top),
                             static_cast<float>(g.bottom) - m_fWindowBottom);
        mx = std::fmin(mx, 2048.0f);
        my = std::fmin(my, 2048.0f);
        const VECTOR3D corner(64.0f * (mx / (fw / 2.0f) + 1.0f), 64.0f * aspect * (my / (fh / 2.0f) + 1.0f),
                              m_fCameraZoom);
        m_ViewGuardFrustum.Setup(kNearPlane, std::numeric_limits<float>::max(), corner);
        m_WorldGuardFrustum = m_ViewGuardFrustum;
        m_WorldGuardFrustum.Transform(cam.worldFrame);
    } else {
        m_ViewGuardFrustum = m_ViewFrustum;
        m_ViewGuardFrustum.RemoveBackPlane();
        m_WorldGuardFrustum = m_WorldFrustum;
        m_WorldGuardFrustum.RemoveBackPlane();
    }
}

void Display::UpdateCameraIfNeeded() {
    if (!m_bCameraChanged) return;
    if (g_pRender) {
        g_pRender->UpdateViewMatrix();
        g_pRender->UpdateProjectionMatrix();
    }
    UpdateViewFrusta(camera);
    m_bCameraChanged = false;
}
