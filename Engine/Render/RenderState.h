// RenderState: how the next primitives are drawn: the state bits and the values they carry (alpha
// reference and test, destination alpha test, blend mode, fog value, texture filter).
#pragma once

#include <cstdint>

enum ERenderStates : uint32_t {
    RS_ALPHATEST = 0x1,
    RS_BLENDMODE = 0x2,
    RS_FOGVALUE = 0x4,
    RS_TEXTUREFILTER = 0x8,
    RS_ALPHABLEND = 0x10,
    RS_FOG = 0x1000,
    RS_FRAMEBUFFERWRITE = 0x2000,
    RS_ALPHAFROMTEXTURE = 0x4000,
    RS_TEXTURE = 0x8000,
    RS_ZCHECK = 0x200000,
    RS_ZWRITE = 0x400000,
    RS_NOBLEND = 0x60B000,
    RS_BLEND = 0x60F010,
};

class RenderState {
public:
    explicit RenderState(uint32_t states)
        : m_dwStates(states),
          m_uiAlphaRef(5),
          m_eAlphaTest(6),
          m_eDstAlphaTest(0),
          m_eBlendMode(0),
          m_fFogValue(0.0f),
          m_eTextureFilter(1) {}

    uint32_t m_dwStates;
    unsigned int m_uiAlphaRef;
    int m_eAlphaTest;
    int m_eDstAlphaTest;
    int m_eBlendMode;
    float m_fFogValue;
    int m_eTextureFilter;
};
