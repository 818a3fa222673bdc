// GSHandlerZBuffer: reads the depth buffer back for small screen areas. The GS draws, for each
// asked point, the 24 x 24 pixels of depth around it into one 4 x 4 cell of a 32 x 32 target; only
// that target (4 KB) comes back to main memory, and each point's visible fraction is counted there.
#pragma once

#include <cstdint>

struct Vertex_DST1;
class Texture;

struct ZBufferOcclusionEntry {
    float x;       // frame-buffer pixels, 0 to 640
    float y;       // 0 to 448
    float z;       // 1.0 is 2^31 in the depth buffer
    float result;  // visible fraction, in sixteenths
};

static_assert(sizeof(ZBufferOcclusionEntry) == 16, "four floats");

enum eSrcRenderTarget : int { eSrcFrameBuffer = 0, eSrcZBuffer = 1 };

class GSHandlerZBuffer {
public:
    static constexpr int m_iWriteBufferSize = 32;
    static constexpr float m_rSampleArea = 4.0f;
    static constexpr int m_iReadChunkSize = 1024;
    // One call reads at most this many points (the cells of the target).
    static constexpr int kMaxEntries = 64;

    GSHandlerZBuffer() = default;
    GSHandlerZBuffer(const GSHandlerZBuffer&) = delete;
    GSHandlerZBuffer& operator=(const GSHandlerZBuffer&) = delete;

    // 0; -6 when the target's pixels cannot be locked; -1 for a count outside 0..64 (nothing done).
    int ReadZBuffer(ZBufferOcclusionEntry* entries, int count);
    int InitSrcTexture(uint64_t& tex0, uint64_t& tex1, eSrcRenderTarget src);
    void RenderZPixel(Vertex_DST1* v, float x, float y, float cellX, float cellY);
    void InitVertArray(Vertex_DST1* v);
    void CopyBuffers(Texture* target);
    void Free();
    Texture* GetTexture() const { return m_pTexture; }

    static float XToUScale() { return 0.625f; }
    static float YToVScale() { return 0.4375f; }

private:
    Texture* m_pTexture = nullptr;
};
