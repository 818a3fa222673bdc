// Path search on a 500-node movement graph: the game's FindNodePath against the Boost Graph
// Library's A* over the same graph (nodes joined by the same links, weighted by their lengths,
// the straight distance as the heuristic) for the same queries.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Debug/Debug.h"
#include "Game/Nav/MoveNode.h"
#include "Interleaved.h"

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
    g_Graph = Graph(static_cast<size_t>(MNO::GetNumNodes()));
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
        g_Queries.push_back(q);
    }
}

struct Found {};

class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(size_t goal) : m_Goal(goal) {}
    void examine_vertex(size_t v, const Graph&) const {
        if (v == m_Goal) throw Found();
    }

private:
    size_t m_Goal;
};

class Distance : public boost::astar_heuristic<Graph, float> {
public:
    explicit Distance(const VECTOR3D& goal) : m_Goal(goal) {}
    float operator()(size_t v) const { return (MNO::GetPosition(static_cast<int>(v)) - m_Goal).Mag(); }

private:
    VECTOR3D m_Goal;
};

void BM_FindNodePath(benchmark::State& state) {
    PathList path;
    int found = 0;
    for (auto _ : state) {
        for (const Query& q : g_Queries)
            found += MNO::FindNodePath(q.start, q.goal, q.startEdge, q.goalEdge, path, 0.0f, false, true,
                                       true, false, false);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_Queries.size()));
}

void BM_BoostAStar(benchmark::State& state) {
    std::vector<size_t> parent(boost::num_vertices(g_Graph));
    std::vector<float> distance(boost::num_vertices(g_Graph));
    int found = 0;
    for (auto _ : state) {
        for (const Query& q : g_Queries) {
            try {
                boost::astar_search(g_Graph, static_cast<size_t>(MNO::GetEdge(q.startEdge)->m_iTo),
                                    Distance(q.goal),
                                    boost::predecessor_map(parent.data())
                                        .distance_map(distance.data())
                                        .visitor(GoalVisitor(static_cast<size_t>(q.goalNode))));
            } catch (const Found&) {
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_Queries.size()));
}

BENCHMARK(BM_FindNodePath);
BENCHMARK(BM_BoostAStar);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();
    BuildGraph();
    std::printf("%d nodes, %d edges, %zu queries\n", MNO::GetNumNodes(), MNO::GetNumEdges(),
                g_Queries.size());
    return RunInterleaved(argc, argv);
}
