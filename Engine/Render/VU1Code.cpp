// The microcode image: a VIF1 DMA chain of MPG blocks that loads the whole vector-unit program.
// The routines themselves run as the chip stand-in's own functions, found by their start address;
// the image only fills micro memory, with a marker word at each routine's entry.
#include <cstring>

#include "Engine/Render/VURenderer.h"
#include "Include/ThreadSafe.h"
#if __has_include("ConsoleSdk/Vu/Vu1.h")
#include "ConsoleSdk/Vu/Vu1.h"
#define TALVO_VU1_IMAGE_FROM_CHIP 1
#endif

namespace vu1 {

namespace {

static_assert(kCodeBytes % 16 == 0, "the microcode is whole quadwords (950)");
constexpr uint32_t kEntries[] = {kStripDispatcher,
                                 kVertexDispatcher,
                                 kDoAlphaFade,
                                 kIntToFloat,
                                 kWriteAmbient,
                                 kClampLighting,
                                 kCalcDirectionalLights,
                                 kCalcPointLights,
                                 kCalcSpotLights,
                                 kConvertPrecomputedLighting,
                                 kRendererInit,
                                 kDoUniformLighting,
                                 kDetailDropoff,
                                 kDetailDropoffClip,
                                 k2ndUVPass,
                                 kGenerateHeightField,
                                 kCalcWaterSpecular,
                                 kCalcChromeMapping,
                                 kCalcEnviroMapping,
                                 kApplyTextureMatrix,
                                 kApplyStage2TextureMatrix,
                                 kCalcDirectionalLightingFast,
                                 kTransformVerts,
                                 kTransformVertsClip,
                                 kRenderStrips,
                                 kRenderStripsClip,
                                 kStripRenderer};

constexpr uint32_t kMpg = 0x4A;
constexpr uint32_t Mpg(uint32_t doublewords, uint32_t microAddress) {
    return (kMpg << 24) | ((doublewords & 0xFF) << 16) | microAddress;
}

QWData* s_Image = nullptr;  // in the console heap, where the DMA controller reads

void Put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

void Build() {
    void* block = ThreadSafeMalloc(kCodeBytes + 16);
    s_Image = reinterpret_cast<QWData*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
    auto* b = reinterpret_cast<uint8_t*>(s_Image);
    std::memset(b, 0, kCodeBytes);
#ifdef TALVO_VU1_IMAGE_FROM_CHIP
    // The chip stand-in knows its routines by the entry marks of its own image.
    sdk::vu1::WriteMeshMicrocodeImage(b);
    return;
#endif
    // The micro program as 0x761 doublewords: the marker "TVU1" and the entry's immediate.
    static uint64_t micro[0x761];
    std::memset(micro, 0, sizeof micro);
    for (uint32_t e : kEntries) micro[e] = 0x5456553100000000ull | e;

    // cnt tag, QWC 948, VIF words {NOP, MPG 256 @0}.
    Put32(b + 0, 0x10000000u | 948u);
    Put32(b + 8, 0);
    Put32(b + 12, Mpg(0, 0));
    size_t at = 16;
    for (int block = 0; block < 8; ++block) {
        const uint32_t dws = block < 7 ? 256 : 97;
        if (block > 0) {
            Put32(b + at, 0);
            Put32(b + at + 4, Mpg(dws, 0x100u * static_cast<uint32_t>(block)));
            at += 8;
        }
        for (uint32_t i = 0; i < dws; ++i, at += 8) Put64(b + at, micro[0x100 * block + i]);
    }
    // end tag with NOP VIF words.
    Put32(b + at, 0x70000000u);
    at += 16;
    (void)at;
}

}  // namespace

const QWData* VU1Code() {
    if (!s_Image) Build();
    return s_Image;
}

}  // namespace vu1
