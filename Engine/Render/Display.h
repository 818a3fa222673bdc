// Display: the display mode, the render window inside the screen, the camera's projection (field
// of view, zoom and the scale factors derived from them), the four clip frusta and the conversions
// between world points and screen pixels. It reaches the console's display driver only through
// DisplayInterface. There is one, reached through g_pDisplay; game code reads its width and height.
//
// Drawing coordinates put the window's centre at (2048, 2048).
#pragma once

#include "Engine/Debug/Output.h"
#include "Engine/Math/Frustum.h"
#include "Engine/Math/RECT.h"
#include "Engine/Math/VECTOR2D.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Core/DisplayModes.h"

class Camera;
class DisplayInterface;
class Texture;
class PackedColor;
struct ZBufferOcclusionEntry;

// Failure codes.
enum : int {
    kDisplayDeviceFailure = -3,
    kDisplayBadMode = -4,
    kDisplayRendererRefused = -5,
    kDisplayBlitRefused = -6,
    kDisplayNoModeList = -7,
};

class Display {
public:
    Display();
    virtual ~Display();

    // ---- virtual operations, in slot order ----------------------------------------------------
    virtual int Initialize(bool driverless, bool consoleOnly);
    virtual int FreeSurface();
    virtual int Lock(unsigned char** bits);
    virtual int Unlock();
    virtual void RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count);
    virtual int LockZBuffer(int&, int&, unsigned char**) { return -1; }
    virtual int UnlockZBuffer() { return 0; }
    virtual int ClearBuffer(RECT rect, bool clearColour, PackedColor* colour);
    virtual unsigned int GetZBufferBitMask();
    virtual void SetFieldOfViewDegrees(float degrees);
    virtual void SetFieldOfView(float zoom);
    virtual void SetDefaultFOVDegrees(float degrees);
    virtual float GetDefaultFOVDegrees() const;
    virtual float GetFieldOfViewDegrees() const;
    virtual float CalculateObjectZoomScale(float distance) const;
    virtual int SetRenderWindow(int x, int y, int w, int h);
    virtual void SetRenderWindowSlice(float fraction, int centreOffset);
    virtual int SetGamma(float gamma);
    virtual int ResetGamma();
    virtual bool DoesAntialias() const;
    virtual int SetMode(const DisplayMode& mode);
    virtual int SetMode(int index);
    virtual int IncrementMode(int step);
    virtual int GetMode(int index, DisplayMode& out) const;
    virtual int FindMode(const DisplayMode& mode);
    virtual int ToggleFullScreen();
    virtual int SetWindowMode(int flags, const DisplayMode& mode);
    virtual Texture* GetSurfaceAsTexture(int width, int height);
    virtual Texture* GetSurfaceAsTexture(unsigned int width, unsigned int height, const RECT& source);
    virtual bool GetSurfaceAsTexture(Texture* texture, const RECT& source, const RECT* destination);
    virtual int BltTexture(Texture* texture, RECT* source, RECT* destination);
    virtual void ClearSurface(bool clear);
    virtual int UpdateFrame();
    virtual void EnableEraseBackground(bool on);
    virtual bool IsVisible() const;
    virtual void ScreenShot(char* name);
    virtual void Set2DClippingRect(RECT* rect);
    virtual void WorldPointToScreen(VECTOR3D p, VECTOR2D* out) const;
    virtual bool IsInCenterOfScreen(VECTOR3D p, float margin) const;
    virtual void ScreenPointToWorldRay(VECTOR2D s, VECTOR3D* out) const;
    virtual float GetAspectRatio() const;
    virtual float GetPALCorrection() const;
    virtual int ShiftScreenX(int x);
    virtual int ShiftScreenY(int y);

    // ---- other operations -----------------------------------------------------------------------
    int RestoreSurface();
    void UpdateViewFrusta(const Camera& cam);
    virtual void UpdateCameraIfNeeded();
    void NeedsCameraUpdate(bool on) { m_bCameraChanged = on; }
    bool CameraNeedsUpdate() const { return m_bCameraChanged; }
    bool CameraUpdateNeeded() const { return m_bCameraChanged; }
    static float CalculateZoomValueDegrees(float degrees);
    void SetGreyScale(bool on);
    int FullScreenEnable() { return 0; }
    int FullScreenDisable() { return 0; }
    virtual int NumModes() const { return m_pModes ? m_pModes->NumModes() : 0; }
    DisplayInterface* GetDisplayInterface() const { return m_pDriver; }
    // Tests and the start-up give the display its driver directly.
    void SetDisplayInterface(DisplayInterface* driver) { m_pDriver = driver; }

    float GetWorldToPixelX() const { return m_fScreenRadiusX * m_fNZXView; }
    float GetWorldToPixelY() const { return m_fScreenRadiusY * m_fNZYView; }
    void SetScreenRadiusX(float r) { m_fScreenRadiusX = r; }
    void SetScreenRadiusY(float r) { m_fScreenRadiusY = r; }

    bool IsLocked() const { return m_bLocked; }
    int GetCurrentMode() const { return m_iCurrentMode; }
    bool IsFullScreen() const { return (m_iWindowMode & 2) != 0; }
    int GetWindowModeFlags() const { return m_iWindowMode; }
    bool IsConsoleOnly() const { return m_bTextConsole; }
    // Set when the display was initialised as a text console: each new console line shows at once.
    bool IsTextConsole() const { return m_bTextConsole; }
    // The on-screen consoles' view of g_pDisplay, whichever display it is when they ask.
    static const Output::ScreenCalls& ConsoleScreen();
    bool IsDriverless() const { return m_bDriverless; }
    float GetGamma() const { return m_fGamma; }
    int GetPitch() const { return m_iPitch; }
    float GetCameraZoomLODScale() const { return m_fCameraZoomLODScale; }
    float GetScreenRadiusX() const { return m_fScreenRadiusX; }
    float GetScreenRadiusY() const { return m_fScreenRadiusY; }
    float GetNZXView() const { return m_fNZXView; }
    float GetNZYView() const { return m_fNZYView; }
    float GetWindowLeft() const { return m_fWindowLeft; }
    float GetWindowRight() const { return m_fWindowRight; }
    float GetWindowTop() const { return m_fWindowTop; }
    float GetWindowBottom() const { return m_fWindowBottom; }
    float GetDefaultFOVZoom() const { return m_fDefaultFOVZoom; }
    void SetClipFrustumScaleX(float s) { m_fClipFrustumScaleX = s; }
    float GetClipFrustumScaleX() const { return m_fClipFrustumScaleX; }
    bool IsFormat555() const { return m_bFormat555; }
    const RECT& GetClippingRectangle() const { return m_ClipRect; }
    const Frustum& GetViewSpaceFrustum() const { return m_ViewFrustum; }
    const Frustum& GetWorldSpaceFrustum() const { return m_WorldFrustum; }
    const Frustum& GetViewSpaceGuardFrustum() const { return m_ViewGuardFrustum; }
    const Frustum& GetWorldSpaceGuardFrustum() const { return m_WorldGuardFrustum; }
    int GetBitsPerPixel() const { return m_iBitsPerPixel; }
    bool IsGammaControlEnabled() const { return m_bGammaControl; }
    const VECTOR3D& GetNView() const { return m_vNView; }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    float GetXCenter() const { return m_fXCenter; }
    float GetYCenter() const { return m_fYCenter; }
    VECTOR2D GetCenter() const { return VECTOR2D(m_fXCenter, m_fYCenter); }
    void SetXCenter(float x) { m_fXCenter = x; }
    void SetYCenter(float y) { m_fYCenter = y; }
    float GetViewScale() const { return m_fViewScale; }
    float GetCameraZoom() const { return m_fCameraZoom; }
    int GetRenderWindowX() const { return m_iWindowX; }
    int GetRenderWindowY() const { return m_iWindowY; }
    int GetRenderWindowWidth() const { return m_iWindowW; }
    int GetRenderWindowHeight() const { return m_iWindowH; }

protected:
    void* m_pSurface;
    bool m_bLocked;
    int m_iCurrentMode;
    int m_iWindowMode;
    bool m_bTextConsole;  // console only: the second argument of Initialize
    DisplayModesEnumerator* m_pModes;
    DisplayInterface* m_pDriver;
    bool m_bDriverlessCopy;
    bool m_bDriverless;
    float m_fGamma;
    int m_iPitch;
    float m_fCameraZoomLODScale;
    float m_fScreenRadiusX;
    float m_fScreenRadiusY;
    float m_fNZXView;
    float m_fNZYView;
    float m_fWindowLeft;
    float m_fWindowRight;
    float m_fWindowTop;
    float m_fWindowBottom;
    float m_fDefaultFOVZoom;
    float m_fClipFrustumScaleX;
    bool m_bFormat555;
    uint32_t m_dwAlphaMask;
    RECT m_ClipRect;
    Frustum m_ViewFrustum;
    Frustum m_WorldFrustum;
    Frustum m_ViewGuardFrustum;
    Frustum m_WorldGuardFrustum;
    bool m_bCameraChanged;
    int m_iBitsPerPixel;
    bool m_bGammaControl;
    VECTOR3D m_vNView;
    int m_iWidth;
    int m_iHeight;
    float m_fXCenter;
    float m_fYCenter;
    float m_fViewScale;
    float m_fCameraZoom;
    int m_iWindowX;
    int m_iWindowY;
    int m_iWindowW;
    int m_iWindowH;
};

extern Display* g_pDisplay;

// The display EngineInit makes: a Display, or what a test's maker makes (null restores).
using DisplayMaker = Display* (*)();
Display* CreateDisplay();
void SetDisplayMaker(DisplayMaker maker);
