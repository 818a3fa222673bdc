// Path search over the movement graph's edges: A*, or an iterative-deepening depth-first search
// under a developer toggle, and the length of a path found.
#include <cfloat>

#include "Engine/Debug/Debug.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Object.h"
#include "Game/Nav/MoveNode.h"

namespace {

// One search state per edge.
struct PathNode {
    int32_t edge;
    float cost;
    float estimate;
    float total;
    PathNode* parent;
    int32_t open;
    int32_t closed;
    int32_t depth;

    static int Match(const PathNode* a, const PathNode* b) { return a->edge - b->edge; }
    static int CompareCost(const PathNode* a, const PathNode* b) {
        return a->total < b->total ? -1 : (b->total < a->total ? 1 : 0);
    }
};

// The working set of one A* search: a slot per edge and a binary min-heap of open slots.
class OpenClosedList {
public:
    explicit OpenClosedList(int edges) { m_Table.SetSize(edges); }

    PathNode& Slot(int edge) { return m_Table[edge]; }
    bool Empty() const { return m_Heap.Count() == 0; }

    void Push(PathNode* n) {
        int i = m_Heap.Add(n);
        Up(i);
    }
    PathNode* Pop() {
        PathNode* top = m_Heap[0];
        m_Heap[0] = m_Heap.Last();
        m_Heap.RemoveLast();
        Down(0);
        return top;
    }
    void MovedUp(PathNode* n) {
        for (int i = 0; i < m_Heap.Count(); ++i)
            if (PathNode::Match(m_Heap[i], n) == 0) {
                Up(i);
                return;
            }
    }

private:
    bool Less(int a, int b) const { return PathNode::CompareCost(m_Heap[a], m_Heap[b]) < 0; }
    void Swap(int a, int b) {
        PathNode* t = m_Heap[a];
        m_Heap[a] = m_Heap[b];
        m_Heap[b] = t;
    }
    void Up(int i) {
        while (i > 0) {
            const int parent = (i - 1) / 2;
            if (!Less(i, parent)) return;
            Swap(i, parent);
            i = parent;
        }
    }
    void Down(int i) {
        const int n = m_Heap.Count();
        for (;;) {
            const int left = 2 * i + 1, right = left + 1;
            if (left >= n) return;
            const int child = right < n && Less(right, left) ? right : left;
            if (!Less(child, i)) return;
            Swap(child, i);
            i = child;
        }
    }

    DynamicArrayND<PathNode, 0> m_Table;
    DynamicArrayND<PathNode*, 0> m_Heap;
};

bool Filtered(const MoveNodeEdge& e, int widthLimit, bool canUseFloors, bool canUseCeilings) {
    if (!canUseFloors && e.m_iType != eEdgeCeilingToCeiling) return true;
    if (!canUseCeilings && e.m_iType != eEdgeFloorToFloor) return true;
    return e.m_fWidth < static_cast<float>(widthLimit);
}

bool Penalised(const MoveNodeEdge& e, bool preferFloors, bool preferCeilings) {
    const bool endsOnCeiling = e.m_iType == eEdgeCeilingToCeiling || e.m_iType == eEdgeFloorToCeiling;
    return (preferFloors && endsOnCeiling) || (preferCeilings && !endsOnCeiling);
}

VECTOR3D TargetPosition(Object* target) { return target->GetWorldSpaceCenter(); }

}  // namespace

int MoveNodeObject::s_idUseDepthFirstCheat = -1;

bool MoveNodeObject::FindNodePath(const VECTOR3D& start, const VECTOR3D& goal, int startEdge, int goalEdge,
                                  PathList& path, float radius, bool quick, bool canUseFloors,
                                  bool canUseCeilings, bool preferFloors, bool preferCeilings) {
    path.Empty();
    // A character off the graph (or a graph without edges) has nowhere to start from.
    if (startEdge < 0 || goalEdge < 0 || startEdge >= daEdges.Count() || goalEdge >= daEdges.Count())
        return false;
    if (daEdges[goalEdge].IsSameAs(daEdges[startEdge])) return true;
    if (daEdges[goalEdge].Contains(start, radius, false)) return true;
    const int depthLimit = quick ? 3 : 30;
    const int widthLimit = static_cast<int>(radius);
    if (s_idUseDepthFirstCheat == -1)
        s_idUseDepthFirstCheat = g_pDebug->RegisterCheatCode("NPC Pathfinding - Use ID-DFS instead of A*");
    if (!g_pDebug->GetDynamicCheatCode(s_idUseDepthFirstCheat))
        return AStar(start, goal, startEdge, goalEdge, path, MoveNode::s_dwNextStamp++, widthLimit,
                     depthLimit, canUseFloors, canUseCeilings, preferFloors, preferCeilings);
    const int reverse = FindReverseEdge(startEdge);
    for (int d = 0; d < depthLimit; ++d) {
        uint32_t stamp = MoveNode::s_dwNextStamp++;
        daNodes[daEdges[startEdge].m_iFrom].m_dwStamp = stamp;
        path.Empty();
        if (DepthFirstSimple(startEdge, goalEdge, path, stamp, widthLimit, d, canUseFloors, canUseCeilings,
                             preferFloors, preferCeilings))
            return true;
        stamp = MoveNode::s_dwNextStamp++;
        daNodes[daEdges[startEdge].m_iTo].m_dwStamp = stamp;
        path.Empty();
        if (DepthFirstSimple(reverse, goalEdge, path, stamp, widthLimit, d, canUseFloors, canUseCeilings,
                             preferFloors, preferCeilings))
            return true;
    }
    path.Clear();
    return false;
}

bool MoveNodeObject::AStar(const VECTOR3D& start, const VECTOR3D& goal, int startEdge, int goalEdge,
                           PathList& path, uint32_t, int widthLimit, int depthLimit, bool canUseFloors,
                           bool canUseCeilings, bool preferFloors, bool preferCeilings) {
    const int reverseStart = FindReverseEdge(startEdge);
    const int reverseGoal = FindReverseEdge(goalEdge);
    const MoveNodeEdge& goalRecord = daEdges[goalEdge];
    OpenClosedList list(daEdges.Count());

    const int starts[2] = {startEdge, reverseStart};
    for (int edge : starts) {
        const VECTOR3D& end = GetPosition(daEdges[edge].m_iTo);
        PathNode& slot = list.Slot(edge);
        if (slot.open) continue;  // an edge from a node to itself is its own reverse
        slot.edge = edge;
        slot.cost = (end - start).Mag();
        slot.estimate = (end - goal).Mag();
        slot.total = slot.cost + slot.estimate;
        slot.parent = nullptr;
        slot.depth = 1;
        slot.open = 1;
        list.Push(&slot);
    }

    while (!list.Empty()) {
        PathNode* current = list.Pop();
        if (current->edge == goalEdge || current->edge == reverseGoal) {
            path.Empty();
            for (const PathNode* n = current; n->parent; n = n->parent) path.Add(n->edge);
            return true;
        }
        current->open = 0;
        current->closed = 1;
        if (current->depth > depthLimit) continue;
        const MoveNodeEdge& here = daEdges[current->edge];
        const int node = here.m_iTo;
        for (int i = daNodes[node].m_iFirstEdge; i != -1; i = GetNextEdge(i, node)) {
            const MoveNodeEdge& e = daEdges[i];
            // No turning back along the edge just walked.
            if (e.IsSameAs(here)) continue;
            if (Filtered(e, widthLimit, canUseFloors, canUseCeilings)) continue;
            float step, estimate;
            if (e.IsSameAs(goalRecord)) {
                step = (GetPosition(e.m_iFrom) - goal).Mag();
                estimate = 0.0f;
            } else {
                step = GetEdgeLength(i);
                estimate = (GetPosition(e.m_iTo) - goal).Mag();
            }
            if (Penalised(e, preferFloors, preferCeilings)) step *= 2.0f;
            const float cost = current->cost + step;
            const float total = cost + estimate;
            PathNode& slot = list.Slot(i);
            if (&slot == current) continue;
            // Only a strictly cheaper way re-parents a slot: at equal totals over edges of length 0
            // the parents could otherwise form a loop.
            if (!slot.open && !slot.closed) {
                slot = PathNode{i, cost, estimate, total, current, 1, 0, current->depth + 1};
                list.Push(&slot);
            } else if (slot.open) {
                if (total < slot.total) {
                    slot.parent = current;
                    slot.cost = cost;
                    slot.depth = current->depth + 1;
                    slot.total = cost + slot.estimate;
                    list.MovedUp(&slot);
                }
            } else if (total < slot.total) {
                slot = PathNode{i, cost, estimate, total, current, 1, 0, current->depth + 1};
                list.Push(&slot);
            }
        }
    }
    return false;
}

bool MoveNodeObject::DepthFirstSimple(int edge, int goalEdge, PathList& path, uint32_t stamp, int widthLimit,
                                      int depth, bool canUseFloors, bool canUseCeilings, bool preferFloors,
                                      bool preferCeilings) {
    const MoveNodeEdge& e = daEdges[edge];
    if (Filtered(e, widthLimit, canUseFloors, canUseCeilings)) return false;
    if (e.IsSameAs(daEdges[goalEdge])) {
        path.Add(edge);
        return true;
    }
    if (depth <= 0) return false;
    const int node = e.m_iTo;
    daNodes[node].m_dwStamp = stamp;
    for (int i = daNodes[node].m_iFirstEdge; i != -1; i = GetNextEdge(i, node)) {
        const MoveNodeEdge& next = daEdges[i];
        const int cost = Penalised(next, preferFloors, preferCeilings) ? 2 : 1;
        if (daNodes[next.m_iTo].m_dwStamp == stamp) continue;
        if (DepthFirstSimple(i, goalEdge, path, stamp, widthLimit, depth - cost, canUseFloors, canUseCeilings,
                             preferFloors, preferCeilings)) {
            path.Add(edge);
            return true;
        }
    }
    return false;
}

namespace {

// The length of the path from the start over the from nodes of its edges to the target; the sum
// stops growing once it passes the limit.
float SumPath(const VECTOR3D& start, Object* target, const PathList& path, float limit) {
    const VECTOR3D end = TargetPosition(target);
    float sum = 0.0f;
    VECTOR3D at = start;
    for (int i = 0; i + 1 < path.Count() && sum <= limit; ++i) {
        const VECTOR3D& next = MoveNodeObject::GetPosition(MoveNodeObject::GetEdge(path[i])->m_iFrom);
        sum += (next - at).Mag();
        at = next;
    }
    return sum > limit ? sum : sum + (end - at).Mag();
}

}  // namespace

float MoveNodeObject::GetPathLength(const VECTOR3D& start, Object* target, const PathList& path) {
    return SumPath(start, target, path, FLT_MAX);
}

bool MoveNodeObject::CheckPathLength(const VECTOR3D& start, Object* target, const PathList& path,
                                     float limit) {
    return SumPath(start, target, path, limit) > limit;
}
