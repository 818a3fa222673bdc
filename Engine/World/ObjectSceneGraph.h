// ObjectSceneGraph: what the objects need of the scene graph that places them in the level's
// zones (Engine/Land/EngineSceneGraph.h): their nodes added and removed, their node flags and
// moves marked, the graph's load steps, and the zone and parent of a node. The scene graph
// implements it and defines the two accessors, so the objects reach the same graph as before.
#pragma once

#include "Engine/World/GeometryBase.h"

class ObjectSceneGraph {
public:
    virtual NodeIndex AddGeometry(GeometryBase* g, NodeIndex parent) = 0;
    virtual void RemoveGeometry(GeometryBase* g) = 0;
    virtual void ResolveGeometry() = 0;
    virtual void SetObjectFlags() = 0;
    virtual void SetNodeFlags(const GeometryBase* g) = 0;
    virtual void GeometryModified(const GeometryBase* g) = 0;
    virtual void SetLoading(bool on) = 0;
    virtual NodeIndex GetParentZoneIndex(NodeIndex n) const = 0;
    // The parent of a node, 0 for a node that is not there.
    virtual NodeIndex GetParentNodeIndex(NodeIndex n) const = 0;

protected:
    ~ObjectSceneGraph() = default;
};

// The level's scene graph (g_SceneGraph), and the active one (g_pSceneGraph, null once it is gone).
ObjectSceneGraph& TheObjectSceneGraph();
ObjectSceneGraph* ActiveObjectSceneGraph();
