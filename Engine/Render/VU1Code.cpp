// The microcode image in the console heap, where the DMA controller reads it. The routines it
// marks run as the renderer's own functions (VU1Microcode.cpp), registered with VU1 here.
#include <cstdint>

#include "Engine/Render/VU1Microcode.h"
#include "Include/ThreadSafe.h"

namespace vu1 {

namespace {

QWData* s_Image = nullptr;

void Build() {
    void* block = ThreadSafeMalloc(kCodeBytes + 16);
    s_Image = reinterpret_cast<QWData*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
    WriteMicrocodeImage(s_Image);
}

}  // namespace

const QWData* VU1Code() {
    if (!s_Image) Build();
    // Whoever loads the image runs its routines: registering again is cheap and undoes a test's own.
    RegisterMicrocode();
    return s_Image;
}

}  // namespace vu1
