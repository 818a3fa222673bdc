// DisplayInterface: the display driver behind Display, reached only through these operations.
// The console's driver is DisplayInterfacePS2; CreateDisplayInterface makes it.
#pragma once

#include "Engine/Math/RECT.h"

class Texture;
struct ZBufferOcclusionEntry;
struct DeviceDriver;

class DisplayInterface {
public:
    virtual ~DisplayInterface() = default;
    virtual int Initialize(const DeviceDriver* driver) = 0;
    virtual int FreeSurfaces() = 0;
    virtual int Lock(int& pitch, int& height, unsigned char** bits) = 0;
    virtual int Unlock() = 0;
    virtual int SetGamma(float gamma) = 0;
    virtual int ResetGamma() = 0;
    virtual int UpdateFrame() = 0;
    virtual int BlitToTexture(Texture* texture, RECT* source, RECT* destination) = 0;
    virtual int BlitFromTexture(Texture* texture, RECT* source, RECT* destination) = 0;
    virtual void ClearSurface(bool clear) = 0;
    virtual void ScreenShot(char* name) = 0;
    virtual void SetGreyScale(bool) {}
    virtual unsigned int GetZBufferMask() = 0;
    virtual void RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count) = 0;
    virtual float GetAspectRatio(float width, float height) = 0;
    virtual float GetPALCorrection() = 0;
    virtual int ShiftScreenX(int x) = 0;
    virtual int ShiftScreenY(int y) = 0;
    virtual int ResizeWindow(unsigned int width, unsigned int height) = 0;
    virtual bool IsIconic() = 0;
    virtual void* CreateZBuffer(unsigned int width, unsigned int height, int, int, int) = 0;
    virtual int DestroyZBuffer(void* buffer) = 0;
};

// Makes the console's driver; 0 on success. Tests may put a factory of their own in its place.
using DisplayInterfaceFactory = int (*)(const DeviceDriver* driver, DisplayInterface** out);
int CreateDisplayInterface(const DeviceDriver* driver, DisplayInterface** out);
void SetDisplayInterfaceFactory(DisplayInterfaceFactory factory);
