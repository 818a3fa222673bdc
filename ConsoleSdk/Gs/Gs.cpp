#include "ConsoleSdk/Gs/Gs.h"

namespace sdk::gs {
void ReadPixels(uint32_t, uint32_t, uint32_t, int, int, int, int, void*) {}
void WritePixels(uint32_t, uint32_t, uint32_t, int, int, int, int, const void*) {}
uint32_t ReadPixel(uint32_t, uint32_t, uint32_t, int, int) { return 0; }
const uint8_t* LocalMemory() { return nullptr; }
uint64_t RegisterValue(uint8_t) { return 0; }
void SetThreaded(bool) {}
void Sync() {}
void SetRasterThreads(int) {}
std::vector<uint32_t> ReadDisplay(int* w, int* h) {
    if (w) *w = kDisplayWidth;
    if (h) *h = kDisplayHeight;
    return std::vector<uint32_t>(size_t(kDisplayWidth) * kDisplayHeight, 0xFF000000u);
}
uint64_t HashPicture(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}
void SetPresenter(Presenter, void*) {}
void StartVblankClock() {}
void StopVblankClock() {}
void StepVblank() {}
uint64_t VblankCount() { return 0; }
bool StartDump(const std::string&) { return false; }
void StopDump() {}
void Reset() {}
}  // namespace sdk::gs
