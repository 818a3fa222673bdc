// EngineVisGraph: the level's zones (scene-graph group nodes) and the portals between them. Once
// a frame the world pass walks out from the camera's zones through the portals that face the
// camera and lie in the current frustum, narrowing the frustum to each portal, and marks every
// zone it reaches as visible or not in this pass; the scene-graph queries honour the marks.
#pragma once

#include <cstdint>

#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/World/LevelVisibility.h"
#include "Engine/Math/Frustum.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"
#include "Shared/VisGraphShared.h"

class RsrcFile;
template <class TFile>
class RsrcFileBase;

struct Portal {
    VECTOR3D m_vNormal;
    VECTOR3D m_avCorners[4];
    uint16_t m_usTargetZone;
    uint16_t m_usFlags;
};
static_assert(sizeof(Portal) == 64, "a portal is 64 bytes");

class EngineVisGraphZone : public visgraph::VisGraphZone {
public:
    DynamicArrayND<Portal, 0> m_daPortals;
    uint32_t m_dwStamp = 0;
    // Times this pass has walked the zone as visible (bounds a walk over bad portal data).
    uint32_t m_dwWalkStamp = 0;
    int m_iWalks = 0;
};

struct NODEPREFETCH {
    uint32_t m_uNode;
    float m_fTime;
    static int Compare(const NODEPREFETCH& a, const NODEPREFETCH& b) {
        return static_cast<int>(a.m_uNode) - static_cast<int>(b.m_uNode);
    }
};
static_assert(sizeof(NODEPREFETCH) == 8, "a prefetch record is 8 bytes");

class EngineVisGraph : public LevelVisibility {
public:
    static constexpr int kStackRoom = 128;
    // A zone walked as visible more often than this in one pass is not walked again.
    static constexpr int kMaxWalksPerZone = 16;
    static constexpr unsigned int kPortalCreatedMessage = 0x1031;
    enum : int {
        kLoadOk = 0,
        kLoadTruncated = -1,  // a count or record runs past the resource
        kLoadBadIndex = -2,   // a zone names no group node, or a portal no zone
    };

    EngineVisGraph();
    ~EngineVisGraph();
    EngineVisGraph(const EngineVisGraph&) = delete;
    EngineVisGraph& operator=(const EngineVisGraph&) = delete;

    int Load(RsrcFile* file, EngineSceneGraph& graph);
    int Load(RsrcFile* file) override { return Load(file, g_SceneGraph); }
    template <class TFile>
    int LoadFrom(RsrcFileBase<TFile>* file, EngineSceneGraph& graph);
    int LoadBytes(const uint8_t* p, uint32_t n, EngineSceneGraph& graph);

    void ParseVisGraph(const VECTOR3D& eye, const Frustum& frustum, DynamicArray<NodeIndex, 16>& out);
    void FindInvisibleNeighbors(DynamicArray<NodeIndex, 16>& visible, DynamicArray<NodeIndex, 16>& result);

    int NumZones() const { return m_daZones.Count(); }
    EngineVisGraphZone* GetZone(int i) { return i >= 0 && i < m_daZones.Count() ? &m_daZones[i] : nullptr; }
    const EngineVisGraphZone* GetZone(int i) const {
        return i >= 0 && i < m_daZones.Count() ? &m_daZones[i] : nullptr;
    }
    int GetCurrentZone() const { return m_iCurrentZone; }
    int NumPrefetched() const { return m_daPrefetched.Count(); }
    void Reset();

    static int sm_saZoneStack[kStackRoom];

private:
    void BuildPortal(Portal& portal, int instanceId);
    bool EyeIn(int zone, const VECTOR3D& eye) const;

    int m_iCurrentZone;
    DynamicArray<EngineVisGraphZone, 0> m_daZones;
    DynamicArrayND<NODEPREFETCH, 8> m_daPrefetched;
};

extern EngineVisGraph g_VisGraph;
extern EngineVisGraph* g_pVisGraph;

// Reads the visibility-graph resource (type 39, id 0, any section).
template <class TFile>
int EngineVisGraph::LoadFrom(RsrcFileBase<TFile>* file, EngineSceneGraph& graph) {
    if (file->OpenResource(visgraph::kVisGraphResourceType, 0, 0xFFFF) != 0) {
        Reset();
        return 0;
    }
    const int size = file->ResourceSizeRemaining();
    unsigned int got = size > 0 ? static_cast<unsigned int>(size) : 0u;
    int result = 0;
    if (got > 0) {
        uint8_t* bytes = new uint8_t[got];
        result = file->ReadData(bytes, &got) == 0 ? LoadBytes(bytes, got, graph) : kLoadTruncated;
        delete[] bytes;
    } else {
        result = LoadBytes(nullptr, 0, graph);
    }
    file->CloseResource();
    return result;
}
