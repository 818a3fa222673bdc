// g_Settings: the engine settings block. Start-up writes the console's defaults into it
// (WinEngineSetup); the display mode is written back when a lower mode has to be used and when the
// program ends.
#pragma once

#include <cstdint>

#include "Engine/Core/DisplayModes.h"

// A named device driver; its first word is 0 when none is named (always on the console).
struct DeviceDriverRecord {
    uint32_t dwNamed = 0;
};

struct DevSettings {
    static constexpr uint32_t kKeepConsoleOn = 4;  // the on-screen console stays switched on
    uint32_t dwFlags = 0;
    uint32_t dwSecond = 1071;
};

struct GraphicsSettings {
    DeviceDriverRecord driver;
    uint32_t dwFlags = 14;
    DisplayMode mode = {800, 600, 16, 0};
    uint32_t dwWord = 1;
    uint32_t dwTextureQuality = 3;
    int iShadowSetting = 2;  // 0 no shadows, up to 3
};

struct SoundSettings {
    DeviceDriverRecord driver;
    uint32_t dwWord = 0;
};

struct EngineSettings {
    uint32_t dwVersion = 0;
    DevSettings dev;
    GraphicsSettings graphics;
    SoundSettings sound;
};

extern EngineSettings g_Settings;
extern EngineSettings* g_pSettings;
