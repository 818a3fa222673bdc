// CoreRenderer: the main-processor road to the screen. It transforms vertex arrays itself (frame to
// view space, clip outcodes, projection, fog, colour) into one shared, growable array of
// Vertex_DST2Ex that its callers clip and draw through RendererBase, and draws the engine's debug
// shapes. The array is valid only until the next transform.
//
// Debug drawing goes through g_pCoreRenderer, which points at g_CoreRenderer unless a test puts a
// recorder in its place.
#pragma once

#include <cstdint>

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Render/RenderVertex.h"

struct MaterialLookup;
class Object;
struct RenderState;
class Texture;
class VBMesh;
struct FogParams;

class CoreRenderer {
public:
    CoreRenderer() = default;
    virtual ~CoreRenderer();
    CoreRenderer(const CoreRenderer&) = delete;
    CoreRenderer& operator=(const CoreRenderer&) = delete;

    // ---- debug shapes (world space) ----------------------------------------------------------
    // The twelve edges of the box spanned by the corner and three edge vectors.
    virtual void RenderBox(VECTOR3D corner, const VECTOR3D* edges, PackedColor colour);
    // One line between two world points, each end in its own colour; never fogged.
    virtual void RenderLine(const VECTOR3D* ends, const PackedColor* colours);
    // count - 1 lines between neighbouring points, line i in colours i and i + 1.
    virtual void RenderPolyLine(const VECTOR3D* points, const PackedColor* colours, int count);
    // A wire sphere of 512 lines.
    virtual void RenderSphere(VECTOR3D centre, float radius, PackedColor colour);
    // One world-space polygon of 3 to kMaxPolyPoints points; others draw nothing.
    virtual void TransformAndRenderPoly(const VECTOR3D* points, const PackedColor* colours, int count,
                                        bool fog, bool clip);
    virtual void SetTexture(Texture* texture);

    static constexpr int kMaxPolyPoints = 11;

    // ---- whole meshes, triangle by triangle ----------------------------------------------------
    // Every render group's strip as separate triangles, textured from the materials; frame is the
    // object-to-view frame. A group with translucent texels sets RS_ALPHABLEND in state for the
    // caller to apply. The second frame and the fog are not used.
    void RenderVBMesh(VBMesh* mesh, const SimpleFrame& frame, const SimpleFrame&, const FogParams*, bool clip,
                      const VECTOR3D* positions, const PackedColor* colours, const MaterialLookup* materials,
                      Object* object, int vertexCount, RenderState& state);
    // The same triangles untextured, in flat debug colours: one colour per strip, or per render
    // group while "Show Render Groups" is on.
    void RenderVBMeshStrips(VBMesh* mesh, const SimpleFrame& frame, const FogParams*, bool clip,
                            const VECTOR3D* positions, const PackedColor*, Object* object, int vertexCount);

    // ---- the transformed-vertex array --------------------------------------------------------
    void PrepTransformedVertexArray(int n);
    void FreeTransformedVertexArray();
    Vertex_DST2Ex* GetTransformedVertices() { return m_pVertices; }
    int GetCapacity() const { return m_iCapacity; }
    int GetCount() const { return m_iCount; }

    // ---- transforms ----------------------------------------------------------------------------
    // Mode bit 0x100 with colours: colours[0] for every vertex; (mode & 0x102) == 2: vertex colours.
    void TransformVertices(const SimpleFrame& frame, const VECTOR3D* positions, const PackedColor* colours,
                           bool clip, int count, int start, int mode, float alpha);
    void TransformVerticesSpecial(const SimpleFrame& frame, const VECTOR3D* positions, PackedColor colour,
                                  bool clip, int count, int start);
    static uint32_t VertClipFlagsViewSpace(const VECTOR3D& view);
    static void VertProjectToScreen(const VECTOR3D& view, VECTOR3D* screen, float* q);

private:
    void ViewPosition(const SimpleFrame& frame, const VECTOR3D& p, Vertex_DST2Ex& out) const;
    void BuildSphereTables();
    void RenderMeshTriangles(VBMesh* mesh, const SimpleFrame& frame, bool clip, const VECTOR3D* positions,
                             const PackedColor* colours, const MaterialLookup* materials, Object* object,
                             int vertexCount, RenderState* state, bool debugColours);

    Vertex_DST2Ex* m_pVertices = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
    bool m_bSphereTables = false;
    VECTOR3D m_aMeridians[16][17];
    VECTOR3D m_aParallels[16][17];
};

// The 32 debug colours, 0xRRGGBB.
extern const uint32_t color[32];

extern CoreRenderer g_CoreRenderer;
extern CoreRenderer* g_pCoreRenderer;
