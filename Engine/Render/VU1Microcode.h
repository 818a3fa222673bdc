// The mesh renderer's vector-unit program: where its routines start, the data-memory map that the
// renderer's packets and the routines share, and the image that loads it. The routines are C++
// functions (VU1Microcode.cpp, formulas in docs/vu1-microcode.md) registered with the VU1 stand-in
// by start address and entry mark; skinning, landscape and effects routines join this table.
#pragma once

#include <cstdint>

#include "Engine/Render/LoopedDMAChain.h"

namespace vu1 {

// The routines by MSCAL immediate (byte address / 8).
constexpr uint32_t kStripDispatcher = 2;
constexpr uint32_t kVertexDispatcher = 7;
constexpr uint32_t kDoAlphaFade = 22;
constexpr uint32_t kIntToFloat = 57;
constexpr uint32_t kWriteAmbient = 74;
constexpr uint32_t kClampLighting = 87;
constexpr uint32_t kCalcDirectionalLights = 112;
constexpr uint32_t kCalcPointLights = 150;
constexpr uint32_t kCalcSpotLights = 189;
constexpr uint32_t kConvertPrecomputedLighting = 241;
constexpr uint32_t kRendererInit = 258;
constexpr uint32_t kDoUniformLighting = 267;
constexpr uint32_t kDetailDropoff = 276;
constexpr uint32_t kDetailDropoffClip = 311;
constexpr uint32_t k2ndUVPass = 339;
constexpr uint32_t kGenerateHeightField = 357;
constexpr uint32_t kCalcWaterSpecular = 392;
constexpr uint32_t kCalcChromeMapping = 463;
constexpr uint32_t kCalcEnviroMapping = 502;
constexpr uint32_t kApplyTextureMatrix = 630;
constexpr uint32_t kApplyStage2TextureMatrix = 660;
constexpr uint32_t kCalcDirectionalLightingFast = 681;
constexpr uint32_t kTransformVerts = 734;
constexpr uint32_t kTransformVertsClip = 774;
constexpr uint32_t kRenderStrips = 806;
constexpr uint32_t kRenderStripsClip = 869;
constexpr uint32_t kStripRenderer = 1594;

// Data memory, in quadwords.
constexpr int kViewMatrix = 0;       // V0-V3, taken by the renderer set-up routine
constexpr int kScreenConstants = 4;  // C4, C5, C6
constexpr int kFadeConstants = 7;    // F7, F8
constexpr int kAmbient = 20;         // the ambient or uniform colour (integers)
constexpr int kParams = 21;          // the dispatchers' and routines' parameter quadword
constexpr int kGifStrip = 22;        // GIF tag of a strip
constexpr int kGifFan = 23;          // GIF tag of a clipped fan
constexpr int kDetail = 24;          // 1 / detail distance
constexpr int kTexMatrix = 25;       // q25-q28
constexpr int kHeightField = 45;     // (w, h, a), origin, spacing
constexpr int kVertexList = 49;
constexpr int kVertexListEntries = 12;
constexpr int kStripList = 61;
constexpr int kStripListEntries = 4;
constexpr int kPositions = 66;
constexpr int kAreaEntries = 225;
constexpr int kColours = kPositions + kAreaEntries;  // 291
constexpr int kNormals = kColours + kAreaEntries;    // 516
constexpr int kStripIndices[2] = {741, 757};
constexpr int kStripUVs[2] = {kNormals, kNormals + 64};
// Instanced meshes.
constexpr int kInstLightDir = 10;
constexpr int kInstLightColour = 14;
constexpr int kInstMatrix = 24;
constexpr int kInstCorners = 28;
constexpr int kInstGuard = 36;
constexpr int kInstPositions = 54;
constexpr int kInstNormals = 294;
constexpr int kInstUvs = 534;
constexpr int kInstSlots = 240;
// Two output buffers for XGKICK at the top of memory.
constexpr int kOutBuffer[2] = {774, 899};
constexpr int kOutBufferQuadwords = 125;

// Mesh state word bits.
constexpr uint32_t kStateUvGenerated = 0x1;
constexpr uint32_t kStateFlatHeights = 0x2;
constexpr uint32_t kStateUniform = 0x4;
constexpr uint32_t kStateBoxCull = 0x8;
constexpr uint32_t kStateFade = 0x10;

// The microcode image: a VIF1 DMA chain that loads the whole program (15,200 bytes), with an entry
// mark at each routine's start address. VU1Code() builds it once in the console heap, where the
// DMA controller reads it, and registers the routines with VU1.
constexpr uint32_t kCodeBytes = 15200;
extern const QWData* VU1Code();
// The image into `out` (exactly kCodeBytes).
void WriteMicrocodeImage(void* out);
// Makes these routines the program VU1 runs (VU1Code() does it too).
void RegisterMicrocode();
// The doubleword the image holds at a routine's start address.
constexpr uint64_t EntryMark(uint32_t byteAddress) {
    return (uint64_t(0x454E5452u) << 32) | (0x5D000000u | byteAddress);
}

}  // namespace vu1
