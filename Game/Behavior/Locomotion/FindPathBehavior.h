// FindPathBehavior: searches the movement graph for a path to a point or an object: a quick
// shallow search every frame, the full search only in the frames the path-finding scheduler gives
// this NPC. Reports 1 with the path, or 2 when the full search fails.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/Nav/MoveNode.h"

struct FindPathInit : BehaviorInit {
    ObjectLink m_olTarget;
    VECTOR3D m_vDestination;
    VECTOR3D m_vOffset;
    int m_fFloorEdges = 1;
    int m_fCeilingEdges = 0;
    int m_iEndSurface = 0;  // 0 either, 1 floor, 2 ceiling
};

// The path found: edge indices, destination edge first, next edge last.
struct PathRetVal : BehaviorRetVal {
    PathList m_Path;
};

class FindPathBehavior : public Behavior {
public:
    using Behavior::Behavior;
    ~FindPathBehavior() override;
    void Start(BehaviorInit* init) override;
    void Update() override;
    const char* GetString() const override { return "FindPath"; }

    bool LookForPath(bool quick);
    bool CanIPathFindThisFrame();
    int GetDestinationEdge() const { return m_iDestinationEdge; }

    static int s_idPathNPCCheat;
    static int s_idPathTargetCheat;
    static int s_idPathCheat;
    static int s_idPathRegionsCheat;
    static int s_idPathFollowCheat;
    static void RegisterPathCheats();

private:
    int m_fPathFound = 0;
    int m_iDestinationEdge = -1;
    int m_iSchedulerId = -1;
    VECTOR3D m_vDestination;
    VECTOR3D m_vOffset;
    ObjectLink m_olTarget;
    PathList m_Path;
    int m_fFloorEdges = 1;
    int m_fCeilingEdges = 0;
    int m_iEndSurface = 0;
};
