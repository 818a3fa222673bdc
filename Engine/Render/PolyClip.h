// The polygon clipper of the main-processor drawing paths: cuts a polygon of Vertex_DST2Ex
// against the view volume in the renderer's scaled view space (side planes x = +-z and y = +-z,
// near plane z = -32). The far plane only takes part in the trivial reject.
#pragma once

#include "Engine/Render/RenderVertex.h"

// Inputs that need clipping are limited to this many vertices.
constexpr int kMaxClipInputVertices = 11;
constexpr int kMaxClipVertices = 16;

// Clips in place (the array needs room for count + 5 pointers) and returns the new count, 0 when
// nothing is left. New vertices live in static storage until the next call.
int ClipPolygon(Vertex_DST2Ex** vertices, int count);

// out = a + (b - a) * t for the attributes each function carries.
void ClipDST1(Vertex_DST1* out, Vertex_DST1* a, Vertex_DST1* b, float t);
void ClipDST2Ex(Vertex_DST2Ex* out, Vertex_DST2Ex* a, Vertex_DST2Ex* b, float t);
void ClipDST1Linear(Vertex_DST1* out, Vertex_DST1* a, Vertex_DST1* b, float t);
