// Path search on a 500-node movement graph: the game's FindNodePath against the Boost Graph
// Library's A* over the same graph (nodes joined by the same links, weighted by their lengths,
// the straight distance as the heuristic) for the same queries. Ours starts from the character's
// place towards either end of its edge; Boost's graph has one more vertex there, joined to both
// ends by the same distances, so that both search for the same shortest way. Boost's search stops
// at the goal through a graph whose edges all close once the goal is examined (no exception in the
// timing). Before timing, both answer every query: a ratio only when both find a way for the same
// queries and their ways are equally long.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/filtered_graph.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Debug/Debug.h"
#include "Game/Nav/MoveNode.h"
#include "Ratios.h"

namespace {

using MNO = MoveNodeObject;
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

struct Query {
    int startNode, goalNode, startEdge, goalEdge;
    VECTOR3D start, goal;
};

Graph g_Graph;
std::vector<Query> g_Queries;

// 25 x 20 nodes, most neighbours joined, as the volume test lays them.
void BuildGraph() {
    std::srand(64);
    constexpr int kX = 25, kZ = 20;
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x)
            MNO::AddNode(VECTOR3D(1000.0f + 1300.0f * x, 0, 1000.0f + 1600.0f * z), 1024.0f, 0.0f,
                         eMoveNodeFloor);
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
            const int i = z * kX + x;
            if (x + 1 < kX && std::rand() % 8 != 0) MNO::AddLinkedEdge(i, i + 1);
            if (z + 1 < kZ && std::rand() % 8 != 0) MNO::AddLinkedEdge(i, i + kX);
        }
    MNO::CompleteGraph();
    // One vertex more: the character's place, joined to its edge's ends for each query.
    g_Graph = Graph(static_cast<size_t>(MNO::GetNumNodes() + 1));
    for (int i = 0; i < MNO::GetNumEdges(); ++i)
        boost::add_edge(static_cast<size_t>(MNO::GetEdge(i)->m_iFrom),
                        static_cast<size_t>(MNO::GetEdge(i)->m_iTo), MNO::GetEdgeLength(i), g_Graph);
    // Queries a few nodes apart, as the characters' searches go.
    while (g_Queries.size() < 200) {
        const int sx = std::rand() % kX, sz = std::rand() % kZ;
        const int gx = std::min(kX - 1, std::max(0, sx + std::rand() % 13 - 6));
        const int gz = std::min(kZ - 1, std::max(0, sz + std::rand() % 13 - 6));
        Query q{sz * kX + sx, gz * kX + gx, -1, -1, VECTOR3D(), VECTOR3D()};
        q.startEdge = MNO::GetFirstEdge(q.startNode);
        q.goalEdge = MNO::GetFirstEdge(q.goalNode);
        if (q.startEdge == -1 || q.goalEdge == -1 || q.startNode == q.goalNode) continue;
        q.start = MNO::GetPosition(q.startNode) + VECTOR3D(200, 0, 200);
        q.goal = MNO::GetPosition(q.goalNode);
        // A character already on the goal's edge walks straight to it: no search to compare.
        PathList path;
        if (MNO::FindNodePath(q.start, q.goal, q.startEdge, q.goalEdge, path, 0.0f, false, true, true, false,
                              false) &&
            path.Count() == 0)
            continue;
        g_Queries.push_back(q);
    }
}

// Set once the goal is examined: from then on the search meets no edge, and its queue drains.
bool g_GoalReached = false;
struct OpenEdges {
    bool operator()(Graph::edge_descriptor) const { return !g_GoalReached; }
};
using Searched = boost::filtered_graph<Graph, OpenEdges>;

class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(size_t goal) : m_Goal(goal) {}
    void examine_vertex(size_t v, const Searched&) const {
        if (v == m_Goal) g_GoalReached = true;
    }

private:
    size_t m_Goal;
};

// The straight distance to the goal; the extra vertex stands at the character's place.
class Distance : public boost::astar_heuristic<Searched, float> {
public:
    Distance(const VECTOR3D& goal, const VECTOR3D& start) : m_Goal(goal), m_Start(start) {}
    float operator()(size_t v) const {
        const VECTOR3D at =
            static_cast<int>(v) == MNO::GetNumNodes() ? m_Start : MNO::GetPosition(static_cast<int>(v));
        return (at - m_Goal).Mag();
    }

private:
    VECTOR3D m_Goal, m_Start;
};

// Ours: the length of the way found (the character's place, the from nodes of the path's edges,
// the goal), or -1 when none is.
float OursLength(const Query& q, PathList& path) {
    if (!MNO::FindNodePath(q.start, q.goal, q.startEdge, q.goalEdge, path, 0.0f, false, true, true, false,
                           false))
        return -1.0f;
    // The path runs from the goal's edge back to the first edge walked.
    VECTOR3D at = q.start;
    float length = 0.0f;
    for (int i = path.Count() - 1; i >= 0; --i) {
        const VECTOR3D& next = MNO::GetPosition(MNO::GetEdge(path[i])->m_iFrom);
        length += (next - at).Mag();
        at = next;
    }
    return length + (q.goal - at).Mag();
}

// Boost's: the extra vertex joined to both ends of the start edge, the search, the goal's distance.
float BoostLength(const Query& q, std::vector<size_t>& parent, std::vector<float>& distance) {
    const size_t source = static_cast<size_t>(MNO::GetNumNodes());
    const int ends[2] = {MNO::GetEdge(q.startEdge)->m_iFrom, MNO::GetEdge(q.startEdge)->m_iTo};
    Graph::edge_descriptor joins[2];
    for (int k = 0; k < 2; ++k)
        joins[k] = boost::add_edge(source, static_cast<size_t>(ends[k]),
                                   (MNO::GetPosition(ends[k]) - q.start).Mag(), g_Graph)
                       .first;
    g_GoalReached = false;
    const Searched graph(g_Graph, OpenEdges());
    boost::astar_search(graph, source, Distance(q.goal, q.start),
                        boost::predecessor_map(parent.data())
                            .distance_map(distance.data())
                            .visitor(GoalVisitor(static_cast<size_t>(q.goalNode))));
    for (const Graph::edge_descriptor& e : joins) boost::remove_edge(e, g_Graph);
    return g_GoalReached ? distance[static_cast<size_t>(q.goalNode)] : -1.0f;
}

void BM_FindNodePath(benchmark::State& state) {
    PathList path;
    float total = 0.0f;
    for (auto _ : state) {
        for (const Query& q : g_Queries) total += OursLength(q, path);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_Queries.size()));
}

void BM_BoostAStar(benchmark::State& state) {
    std::vector<size_t> parent(boost::num_vertices(g_Graph));
    std::vector<float> distance(boost::num_vertices(g_Graph));
    float total = 0.0f;
    for (auto _ : state) {
        for (const Query& q : g_Queries) total += BoostLength(q, parent, distance);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_Queries.size()));
}

// Both find a way for the same queries, as long within a thousandth.
bool SameWays() {
    PathList path;
    std::vector<size_t> parent(boost::num_vertices(g_Graph));
    std::vector<float> distance(boost::num_vertices(g_Graph));
    int found = 0, differ = 0;
    float worst = 0.0f;
    for (const Query& q : g_Queries) {
        const float ours = OursLength(q, path), theirs = BoostLength(q, parent, distance);
        if ((ours < 0.0f) != (theirs < 0.0f)) {
            ++differ;
            continue;
        }
        if (ours < 0.0f) continue;
        ++found;
        const float off = std::fabs(ours - theirs) / std::max(theirs, 1.0f);
        worst = std::max(worst, off);
        if (off > 1e-3f) {
            ++differ;
            std::printf("  query %d -> %d: ours %.1f over %d edges, Boost %.1f\n", q.startNode, q.goalNode,
                        double(ours), path.Count(), double(theirs));
        }
    }
    std::printf(
        "%d of %zu queries found by both, %d differ (found by one alone, or of other lengths); "
        "lengths at most %.1e apart (relative)\n",
        found, g_Queries.size(), differ, double(worst));
    return found > 0 && differ == 0;
}

BENCHMARK(BM_FindNodePath);
BENCHMARK(BM_BoostAStar);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();
    BuildGraph();
    std::printf("%d nodes, %d edges, %zu queries\n", MNO::GetNumNodes(), MNO::GetNumEdges(),
                g_Queries.size());
    const bool same = SameWays();
    return benchratios::RunWithRatios(
        argc, argv,
        {{"FindNodePath / Boost A*", "BM_FindNodePath", "BM_BoostAStar", [same] { return same; }}});
}
