// CoreRenderer: the renderer's immediate debug drawing. Only the calls the debug primitives make are
// here; the renderer task completes the class. Drawing goes through g_pCoreRenderer, which points
// at g_CoreRenderer unless a test puts a recorder in its place.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"

class Texture;

class CoreRenderer {
public:
    virtual ~CoreRenderer() = default;

    // The twelve edges of the box spanned by the corner and three edge vectors.
    virtual void RenderBox(VECTOR3D corner, const VECTOR3D* edges, PackedColor colour) {}
    // One line between two world points, each end in its own colour.
    virtual void RenderLine(const VECTOR3D* ends, const PackedColor* colours) {}
    // count - 1 lines between neighbouring points, line i in colours i and i + 1.
    virtual void RenderPolyLine(const VECTOR3D* points, const PackedColor* colours, int count) {}
    virtual void RenderSphere(VECTOR3D centre, float radius, PackedColor colour) {}
    // One filled polygon in one colour, textured.
    virtual void RenderPolygon(const VECTOR3D* points, int count, PackedColor colour, Texture* texture) {}
};

extern CoreRenderer g_CoreRenderer;
extern CoreRenderer* g_pCoreRenderer;
