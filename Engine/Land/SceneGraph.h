// EngineSceneGraph and EngineVisGraph: the level's scene graph (resource 38) and visibility graph of
// zones and portals (resource 39). The level loader and the instance table call what is here;
// until the visibility work lands both read nothing and hold nothing.
#pragma once

class RsrcFile;

class EngineSceneGraph {
public:
    virtual ~EngineSceneGraph() = default;
    // Reads the scene graph of the level file: 0, or the reader's failure code.
    virtual int Load(RsrcFile* file) { return 0; }
    // Binds the graph's nodes to the objects just made.
    virtual void ResolveGeometry() {}
    // While loading, object placement does not refresh the nodes.
    virtual void SetLoading(bool loading) { m_bLoading = loading; }
    bool IsLoading() const { return m_bLoading; }
    // Refreshes every node's flags from its object.
    virtual void SetObjectFlags() {}

private:
    bool m_bLoading = false;
};

class EngineVisGraph {
public:
    virtual ~EngineVisGraph() = default;
    // Reads the visibility graph of the level file: 0, or the reader's failure code.
    virtual int Load(RsrcFile* file) { return 0; }
};

extern EngineSceneGraph g_SceneGraph;
extern EngineSceneGraph* g_pSceneGraph;
extern EngineVisGraph g_VisGraph;
extern EngineVisGraph* g_pVisGraph;
