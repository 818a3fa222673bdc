// EngineSceneGraph: every placed piece of geometry of a level (layers and objects in the world) in
// one tree of axis-aligned boxes. Group nodes enclose their subtree; zone nodes are the groups the
// visibility graph passes between; geometry nodes are leaves. The static tree comes from the level
// file (resource 38); geometry that enters later gets dynamic nodes, and moved geometry is
// re-parented by its box before the next query.
#pragma once

#include <cstdint>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/World/GeometryBase.h"
#include "Engine/World/ObjectSceneGraph.h"
#include "Shared/Dynarray.h"
#include "Shared/VisGraphShared.h"

class Frustum;
class BoundingSphere;
class RsrcFile;
template <class TFile>
class RsrcFileBase;

class EngineSceneGraphNode {
public:
    enum : uint32_t {
        kPending = 0x1,
        kResolved = 0x2,
        kFree = 0x4,
        kObject = 0x8,
        kLayer = 0x10,
        kZone = 0x20,
        kShown = 0x80,
        kDrawable = 0x100,
    };

    struct NodeName {
        char m_szName[32];
        const char* GetName() const { return m_szName; }
    };

    // Reads one node record from the bytes at p (n left); the bytes used, or -1 when the record
    // is cut short.
    int Load(const uint8_t* p, uint32_t n, NodeIndex index);
    bool ResolveGeometry(NodeIndex index);
    void SetObjectFlags();
    void SetGeometry(GeometryBase* g, NodeIndex index);
    void UpdateABB();
    GeometryBase* Geometry() const { return (m_dwFlags & kResolved) ? m_pGeometry : nullptr; }
    bool HoldsGeometry() const { return Geometry() != nullptr; }
    bool IsZone() const { return (m_dwFlags & kZone) != 0; }

    static DynamicArrayND<NodeName, 64> sm_daNodeNames;

    NodeIndex m_Parent;
    NodeIndex m_FirstChild;
    NodeIndex m_NextSibling;
    uint16_t m_usZoneIndex;
    uint32_t m_dwFlags;
    uint32_t m_dwScanStamp;
    AlignedBoundingBox m_abb;
    GeometryBase* m_pGeometry;
    // The instance or layer id the file gives, until the node is bound.
    uint32_t m_dwFileId;
};

// The result of a query: layers and objects, in walk order, with fixed room.
class GeometryList {
public:
    static constexpr int kRoom = 4096;
    GeometryList();
    ~GeometryList();
    GeometryList(const GeometryList&) = delete;
    GeometryList& operator=(const GeometryList&) = delete;

    void Append(GeometryBase* g, bool layer);
    int NumLayers() const { return m_iLayers; }
    int NumObjects() const { return m_iObjects; }
    GeometryBase* LayerAt(int i) const { return m_ppLayers[i]; }
    GeometryBase* ObjectAt(int i) const { return m_ppObjects[i]; }
    void Clear() { m_iLayers = m_iObjects = 0; }

private:
    GeometryBase** m_ppLayers;
    GeometryBase** m_ppObjects;
    int m_iLayers = 0;
    int m_iObjects = 0;
};

// The one walker every traversal uses: a stack of groups still to descend into.
class GraphWalker {
public:
    static constexpr int kStackRoom = 512;
    GraphWalker();
    ~GraphWalker();
    GraphWalker(const GraphWalker&) = delete;
    GraphWalker& operator=(const GraphWalker&) = delete;

    void StartNode(NodeIndex start, bool visible);
    void Advance();
    bool Done() const { return m_Current == 0 && m_iDepth == 0; }
    void Push(NodeIndex node, bool visible);

    NodeIndex m_Current = 0;
    bool m_bVisible = false;
    NodeIndex* m_daNodeStack;
    uint8_t* m_daVisibleStack;
    int m_iDepth = 0;
};

class EngineSceneGraph : public ObjectSceneGraph {
public:
    enum : uint32_t { kModified = 0x1, kLoading = 0x2 };
    enum : int {
        kLoadOk = 0,
        kLoadTruncated = -1,  // a record runs past the resource
        kLoadBadIndex = -2,   // a parent, child or sibling names no node, or the links loop
    };

    EngineSceneGraph();
    virtual ~EngineSceneGraph();
    EngineSceneGraph(const EngineSceneGraph&) = delete;
    EngineSceneGraph& operator=(const EngineSceneGraph&) = delete;

    NodeIndex AddGeometry(GeometryBase* g, NodeIndex parent) override;
    void RemoveGeometry(GeometryBase* g) override;

    int Load(RsrcFile* file);
    template <class TFile>
    int LoadFrom(RsrcFileBase<TFile>* file);
    // Reads the resource's bytes; a refused resource leaves the graph empty.
    int LoadBytes(const uint8_t* p, uint32_t n);
    void ResolveGeometry() override;
    void SetObjectFlags() override;
    void SetNodeFlags(const GeometryBase* g) override;
    void GeometryModified(const GeometryBase* g) override;
    void UpdateGraphIfModified();
    void AddChildToParent(NodeIndex parent, NodeIndex child);
    void RemoveChildFromParent(NodeIndex parent, NodeIndex child);
    const EngineSceneGraphNode* GetNode(NodeIndex i) const { return Node(i); }
    EngineSceneGraphNode* GetNodeDirty(NodeIndex i) const { return Node(i); }
    const EngineSceneGraphNode* GetRoot() const { return Node(1); }
    NodeIndex GetParentZoneIndex(NodeIndex n) const override;
    NodeIndex GetParentNodeIndex(NodeIndex n) const override {
        const EngineSceneGraphNode* node = GetNode(n);
        return node ? node->m_Parent : 0;
    }
    const char* GetParentName(NodeIndex n) const;
    int NumNodes() const { return m_daStaticNodes.Count() + m_daDynamicNodes.Count(); }
    int NumStaticNodes() const { return m_daStaticNodes.Count(); }

    void FindGeometryInFrustum(const Frustum& f, GeometryList& list);
    void FindGeometryInFrustumInNode(const Frustum& f, NodeIndex node, GeometryList& list);
    void FindGeometryInSphere(const BoundingSphere& s, NodeIndex start, bool onlyVisible, GeometryList& list);
    void FindGeometryInSphereInNode(const BoundingSphere& s, NodeIndex node, GeometryList& list);
    void FindGeometryInBox(const AlignedBoundingBox& box, bool onlyVisible, GeometryList& list);
    void FindVisGraphNodes(const VECTOR3D& point, DynamicArray<int, 8>& zones);
    void FindDynamicGeometryInFrustum(const Frustum&, GeometryList&) {}
    void RenderVisGraph(const Frustum& f);

    void SetLoading(bool on) override { SetFlag(kLoading, on); }
    bool IsLoading() const { return (m_dwFlags & kLoading) != 0; }
    void SetModified(bool on) { SetFlag(kModified, on); }
    bool IsModified() const { return (m_dwFlags & kModified) != 0; }
    int Save(RsrcFile*) { return 0; }
    // Empties the graph (between levels and in tests).
    void Reset();

    // Whether the walk may descend into a zone node, and with which flag for its children.
    bool ZoneChildFlag(const EngineSceneGraphNode& zone) const;

    static GraphWalker sm_GraphWalker;

private:
    EngineSceneGraphNode* Node(NodeIndex i) const;
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    void AppendGeometry(const EngineSceneGraphNode& n, GeometryList& list) const;
    void ScanAncestors(NodeIndex node, GeometryList& list, const Frustum* f, const BoundingSphere* s);
    bool CheckLinks() const;

    DynamicArrayND<EngineSceneGraphNode, 0> m_daStaticNodes;
    DynamicArrayND<EngineSceneGraphNode, 32> m_daDynamicNodes;
    DynamicArrayND<NodeIndex, 32> m_daModifiedNodes;
    DynamicArrayND<NodeIndex, 32> m_daFreeNodes;
    uint32_t m_dwFlags = 0;
};

extern EngineSceneGraph g_SceneGraph;
extern EngineSceneGraph* g_pSceneGraph;

// Reads the scene-graph resource of a container of the disc container's shape.
template <class TFile>
int EngineSceneGraph::LoadFrom(RsrcFileBase<TFile>* file) {
    Reset();
    if (file->OpenResource(visgraph::kSceneGraphResourceType, 0, 0) != 0) return 0;
    const int size = file->ResourceSizeRemaining();
    uint8_t* bytes = nullptr;
    unsigned int got = size > 0 ? static_cast<unsigned int>(size) : 0u;
    int result = 0;
    if (got > 0) {
        bytes = new uint8_t[got];
        if (file->ReadData(bytes, &got) == 0) result = LoadBytes(bytes, got);
        delete[] bytes;
    }
    file->CloseResource();
    return result;
}
