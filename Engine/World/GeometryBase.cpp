#include "Engine/World/GeometryBase.h"

#include "Engine/Land/EngineSceneGraph.h"

int GeometryBase::GetParentZone() const { return g_SceneGraph.GetParentZoneIndex(GetNodeIndex()); }

NodeIndex GeometryBase::GetParentNode() const {
    const NodeIndex index = GetNodeIndex();
    if (index == 0) return 0;
    const EngineSceneGraphNode* node = g_SceneGraph.GetNode(index);
    return node ? node->m_Parent : 0;
}
