#include "Engine/World/GeometryBase.h"

#include "Engine/World/ObjectSceneGraph.h"

int GeometryBase::GetParentZone() const { return TheObjectSceneGraph().GetParentZoneIndex(GetNodeIndex()); }

NodeIndex GeometryBase::GetParentNode() const {
    const NodeIndex index = GetNodeIndex();
    if (index == 0) return 0;
    return TheObjectSceneGraph().GetParentNodeIndex(index);
}
