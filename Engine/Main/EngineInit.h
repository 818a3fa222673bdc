// Engine initialisation and shutdown: EngineInit makes the services that live on the heap, binds
// the game library and starts the game; EngineClose takes everything down when the frame loop has
// ended. One frame is EngineControl (EngineControl.h).
// FreeLevelData (TalvoEngineInterface) releases a level service by service, in a fixed order.
#pragma once

// 0, or a negative code: the resource loader's, -5 library binding, -12 display, -6 input, the
// inflate stream or the game's start.
int EngineInit(char* commandLine);
int EngineClose();
// Hands the lower areas what they ask of higher ones: the camera its layer look-up, the on-screen
// consoles their display. EngineInit calls it first.
void EngineConnectAreas();
// Nothing to set up on the console.
void EngineSetupFPU();

// The default memory limits of the three largest caches.
constexpr unsigned int kDefaultModelCacheLimit = 5242880;
constexpr unsigned int kDefaultTextureCacheLimit = 7340032;
constexpr unsigned int kDefaultAnimationCacheLimit = 2404352;
constexpr unsigned int kRsrcCacheLimit = 2097152;

// Alert codes of the initialisation alert.
enum : int {
    kAlertLibraryFailed = 46,
    kAlertLibraryMissing = 47,
    kAlertDisplayFailed = 48,
    kAlertNoDisplayMode = 49,
};
constexpr unsigned int kInitAlertFlags = 0x204;
