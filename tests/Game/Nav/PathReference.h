// What the path-search tests compare A* against: Dijkstra over the graph's nodes with A*'s own
// measure, and the cost A* gives a path it found.
#pragma once

#include <functional>
#include <limits>
#include <queue>
#include <vector>

#include "Game/Nav/MoveNode.h"

namespace pathtest {

// From the start point to either end of the start edge, along edges, and from either node of the
// goal edge to the goal point.
inline float ReferenceCost(const VECTOR3D& start, const VECTOR3D& goal, int startEdge, int goalEdge) {
    using MNO = MoveNodeObject;
    std::vector<double> dist(MNO::GetNumNodes(), std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const MoveNodeEdge& s = *MNO::GetEdge(startEdge);
    for (int node : {s.m_iFrom, s.m_iTo}) {
        dist[node] = (MNO::GetPosition(node) - start).Mag();
        open.push({dist[node], node});
    }
    while (!open.empty()) {
        auto [d, node] = open.top();
        open.pop();
        if (d > dist[node]) continue;
        for (int i = MNO::GetFirstEdge(node); i != -1; i = MNO::GetNextEdge(i, node)) {
            const int to = MNO::GetEdge(i)->m_iTo;
            const double nd = d + MNO::GetEdgeLength(i);
            if (nd < dist[to]) {
                dist[to] = nd;
                open.push({nd, to});
            }
        }
    }
    const MoveNodeEdge& g = *MNO::GetEdge(goalEdge);
    double best = std::numeric_limits<double>::infinity();
    for (int node : {g.m_iFrom, g.m_iTo})
        best = std::min(best, dist[node] + (MNO::GetPosition(node) - goal).Mag());
    return static_cast<float>(best);
}

// A* lists the goal edge first and leaves the start edge out: to the first node of the last
// element, the edges between, and on from the goal edge's first node.
inline float PathCost(const VECTOR3D& start, const VECTOR3D& goal, const PathList& path) {
    using MNO = MoveNodeObject;
    float cost = (MNO::GetPosition(MNO::GetEdge(path.Last())->m_iFrom) - start).Mag();
    for (int i = 1; i < path.Count(); ++i) cost += MNO::GetEdgeLength(path[i]);
    return cost + (MNO::GetPosition(MNO::GetEdge(path[0])->m_iFrom) - goal).Mag();
}

}  // namespace pathtest
