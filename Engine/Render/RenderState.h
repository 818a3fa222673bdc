// RenderState: how the next primitives are drawn. Bits 0-3 of the state word say which value fields
// the state carries; bits 4-22 each switch one hardware feature. Callers copy a preset or the
// current state, change it and apply it with RendererBase::SetRenderState, which sends only what
// changed.
#pragma once

#include <cstdint>

enum ERenderStates : uint32_t {
    RS_NONE = 0,
    RS_ALPHATEST = 0x1,
    RS_BLENDMODE = 0x2,
    RS_FOGVALUE = 0x4,
    RS_TEXTUREFILTER = 0x8,
    RS_ALPHABLEND = 0x10,
    RS_ALPHAFROMSTAGE1 = 0x20,
    RS_ANTIALIAS = 0x40,
    RS_BACKFACING = 0x80,
    RS_BUMPMAP = 0x100,
    RS_CLIPPING = 0x200,
    RS_DITHER = 0x400,
    RS_ENVMAP = 0x800,
    RS_FOG = 0x1000,
    RS_FRAMEBUFFERWRITE = 0x2000,
    RS_ALPHAFROMTEXTURE = 0x4000,
    RS_TEXTURE = 0x8000,
    RS_TEXTUREWRAP = 0x10000,
    RS_UNUSED17 = 0x20000,  // copied with the state, never sent
    RS_SPECULAR = 0x40000,
    RS_STENCILWRITE = 0x80000,
    RS_ZBIAS = 0x100000,
    RS_ZCHECK = 0x200000,
    RS_ZWRITE = 0x400000,
};

constexpr ERenderStates operator|(ERenderStates a, ERenderStates b) {
    return static_cast<ERenderStates>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr ERenderStates operator&(ERenderStates a, ERenderStates b) {
    return static_cast<ERenderStates>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr ERenderStates operator~(ERenderStates a) {
    return static_cast<ERenderStates>(~static_cast<uint32_t>(a));
}
inline ERenderStates& operator|=(ERenderStates& a, ERenderStates b) { return a = a | b; }
inline ERenderStates& operator&=(ERenderStates& a, ERenderStates b) { return a = a & b; }

constexpr ERenderStates RS_NOBLEND = static_cast<ERenderStates>(0x60B000);
constexpr ERenderStates RS_BLEND = static_cast<ERenderStates>(0x60F010);

constexpr uint32_t dwEXMask = 0xF;
constexpr uint32_t dwMaskGroup1 = 0x1F0;
constexpr uint32_t dwMaskGroup2 = 0x1E00;
constexpr uint32_t dwMaskGroup3 = 0x5E000;
constexpr uint32_t dwMaskGroup4 = 0x780000;

// Comparison of a pixel's alpha with the reference; the numbers are the GS's own.
enum eAlphaTest : uint32_t {
    eAlphaNever = 0,
    eAlphaAlways = 1,
    eAlphaLess = 2,
    eAlphaLessEqual = 3,
    eAlphaEqual = 4,
    eAlphaGreaterEqual = 5,
    eAlphaGreater = 6,
    eAlphaNotEqual = 7,
};

enum eDstAlphaTest : uint32_t {
    eDstAlphaOff = 0,
    eDstAlphaPassClear = 1,  // drawn only where the destination's marker bit is clear
    eDstAlphaPassSet = 2,    // drawn only where it is set
};

enum EBlendMode : uint32_t {
    eBlendNone = 0,
    eBlendAlpha = 1,
    eBlendAdditive = 2,
    eBlendMode3 = 3,  // no equation of its own on this console
    eBlendSubtractive = 4,
    eBlendModulate = 5,
};

enum ETextureFilter : uint32_t {
    eFilterNearest = 0,
    eFilterBilinear = 1,
    eFilterTrilinear = 2,
    eFilterTrilinear2 = 3,
};

struct RenderState {
    RenderState() : RenderState(RS_NONE) {}
    explicit RenderState(ERenderStates states)
        : m_dwStates(states),
          m_uiAlphaRef(5),
          m_eAlphaTest(eAlphaGreater),
          m_eDstAlphaTest(eDstAlphaOff),
          m_eBlendMode(eBlendNone),
          m_fFogValue(0.0f),
          m_eTextureFilter(eFilterBilinear) {}
    // Carries exactly the values that differ from the short constructor's.
    RenderState(ERenderStates states, unsigned int alphaRef, eAlphaTest test, EBlendMode mode)
        : RenderState(states) {
        m_uiAlphaRef = alphaRef;
        m_eAlphaTest = test;
        m_eBlendMode = mode;
        if (alphaRef == 5 && test == eAlphaGreater)
            m_dwStates &= ~RS_ALPHATEST;
        else
            m_dwStates |= RS_ALPHATEST;
        if (mode == eBlendNone)
            m_dwStates &= ~RS_BLENDMODE;
        else
            m_dwStates |= RS_BLENDMODE;
    }

    bool Has(ERenderStates bit) const { return (m_dwStates & bit) != 0; }
    void Set(ERenderStates bit, bool on) {
        if (on)
            m_dwStates |= bit;
        else
            m_dwStates &= ~bit;
    }

    ERenderStates m_dwStates;
    unsigned int m_uiAlphaRef;
    eAlphaTest m_eAlphaTest;
    eDstAlphaTest m_eDstAlphaTest;
    EBlendMode m_eBlendMode;
    float m_fFogValue;
    ETextureFilter m_eTextureFilter;
};

static_assert(sizeof(RenderState) == 28, "RenderState is seven 32-bit fields");
