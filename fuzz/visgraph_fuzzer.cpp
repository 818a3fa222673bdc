// Reads the bytes as a level's scene graph (resource 38) and visibility graph (resource 39): a
// u32 byte count of the scene graph, its bytes, then the visibility graph's. Whatever both readers
// take is then walked from a few eyes and asked the scene-graph queries, and emptied again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ConsoleTurn.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Camera.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the graphs live on the console heap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 22)) return 0;
    fuzz::ConsoleTurn turn;
    uint32_t n;
    std::memcpy(&n, data, 4);
    const size_t rest = size - 4;
    if (n > rest) n = static_cast<uint32_t>(rest);
    const uint8_t* scene = data + 4;
    if (g_SceneGraph.LoadBytes(scene, n) == 0) {
        g_SceneGraph.ResolveGeometry();
        g_SceneGraph.SetObjectFlags();
        if (g_VisGraph.LoadBytes(scene + n, static_cast<uint32_t>(rest - n), g_SceneGraph) == 0) {
            Frustum open;
            open.SetNull();
            const VECTOR3D eyes[3] = {VECTOR3D(0, 0, 0), VECTOR3D(5000, 100, 5000),
                                      VECTOR3D(-3e4f, 2e3f, 7e4f)};
            for (const VECTOR3D& eye : eyes) {
                g_GameState.IncrementRenderCounter();
                camera.position = eye;
                DynamicArray<NodeIndex, 16> visible, prefetch;
                g_VisGraph.ParseVisGraph(eye, open, visible);
                g_VisGraph.FindInvisibleNeighbors(visible, prefetch);
                GeometryList list;
                g_SceneGraph.FindGeometryInFrustum(open, list);
                g_SceneGraph.FindGeometryInSphere(BoundingSphere(eye, 40960.0f), 1, false, list);
                for (int i = 0; i < visible.Count(); ++i)
                    g_SceneGraph.FindGeometryInFrustumInNode(open, visible[i], list);
                DynamicArray<int, 8> zones;
                g_SceneGraph.FindVisGraphNodes(eye, zones);
            }
        }
    }
    g_VisGraph.Reset();
    g_SceneGraph.Reset();
    return 0;
}
