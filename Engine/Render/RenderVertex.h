// The transformed vertices of the main-processor drawing paths. The renderer loads each group of
// four fields as one 128-bit word, so the order and the alignment are fixed.
#pragma once

#include <cstdint>

#include "Engine/Math/PackedColor.h"

// A screen-ready vertex: drawing coordinates (the window's centre at 2048, 2048), depth 2^27 * q,
// fog 0-255 (255 no fog), stage-1 texture coordinates not yet divided, q = 1 / view distance.
struct alignas(16) Vertex_DST1 {
    float x, y, z, fog;
    float s, t, q;
    PackedColor color;
};

static_assert(sizeof(Vertex_DST1) == 32, "Vertex_DST1 is two quadwords");

// The clipper's vertex: a Vertex_DST1, the second stage's coordinates, the scaled view-space
// position (points in front have z < 0) and the outcode of the six clip planes.
struct alignas(16) Vertex_DST2Ex : Vertex_DST1 {
    float s2, t2;
    float vx, vy, vz;
    uint32_t clip;
};

static_assert(sizeof(Vertex_DST2Ex) == 64, "Vertex_DST2Ex is four quadwords");

// Clip outcode bits.
enum : uint32_t {
    kClipLeft = 1,
    kClipRight = 2,
    kClipTop = 4,
    kClipBottom = 8,
    kClipNear = 16,
    kClipFar = 32,
};

// Depth of a vertex at q = 1.
constexpr float kDepthScale = 134217728.0f;
