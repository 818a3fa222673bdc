// The route behaviour's nearest waypoint: FindClosestWaypoint's breadth-first walk over the
// waypoints' links and its nearest pick, on 2,000 linked waypoints, against the Boost Graph
// Library's breadth_first_search over the same graph followed by a scan for the nearest, for the
// same points. Both must name the same waypoint for every point before a ratio is printed.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/WaypointBehavior.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Ratios.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

constexpr int kX = 50, kZ = 40;
std::vector<std::unique_ptr<Object>> g_Objects;
std::vector<Object*> g_Waypoints;
std::vector<VECTOR3D> g_Positions;
std::vector<VECTOR3D> g_Points;
Graph g_Graph;
std::vector<size_t> g_Ours, g_Theirs;

// 50 x 40 waypoints two level units apart, each linked to most of its neighbours both ways, as a
// level's patrol network; the walk starts in a corner.
void BuildRoutes() {
    std::srand(141);
    TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
    g_Templatedb.AddObjectTemplates(1, 0x7E);
    g_Templatedb(0)->SetClass(WaypointDef::kClassId, 4);
    g_Templatedb(0)->SetFlagBits(ObjectTemplate::kResolved);
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
            g_Objects.push_back(std::make_unique<Object>());
            SimpleFrame f;
            f.position = VECTOR3D(4096.0f * x, 0, 4096.0f * z);
            g_Objects.back()->MakeObject(0, g_Templatedb(0), &f, true);
            g_Waypoints.push_back(g_Objects.back().get());
            g_Positions.push_back(f.position);
        }
    g_Graph = Graph(g_Waypoints.size());
    auto link = [](int a, int b) {
        g_Waypoints[a]->GetLinks().AddLink(g_Waypoints[b]);
        boost::add_edge(static_cast<size_t>(a), static_cast<size_t>(b), g_Graph);
    };
    for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
            const int i = z * kX + x;
            if (x + 1 < kX && std::rand() % 6 != 0) {
                link(i, i + 1);
                link(i + 1, i);
            }
            if (z + 1 < kZ && std::rand() % 6 != 0) {
                link(i, i + kX);
                link(i + kX, i);
            }
        }
    for (int i = 0; i < 64; ++i)
        g_Points.push_back(VECTOR3D(float(std::rand() % (4096 * kX)), 0, float(std::rand() % (4096 * kZ))));
}

// The nearest by the same rule as the game's: the first strictly nearer in breadth-first order.
class Collect : public boost::default_bfs_visitor {
public:
    explicit Collect(std::vector<size_t>* order) : m_pOrder(order) {}
    void discover_vertex(size_t v, const Graph&) const { m_pOrder->push_back(v); }

private:
    std::vector<size_t>* m_pOrder;
};

size_t BoostNearest(const VECTOR3D& to, std::vector<size_t>& order,
                    std::vector<boost::default_color_type>& colour) {
    order.clear();
    boost::breadth_first_search(g_Graph, 0, boost::visitor(Collect(&order)).color_map(colour.data()));
    size_t best = SIZE_MAX;
    float bestD2 = FLT_MAX;
    for (size_t v : order) {
        const float d2 = (g_Positions[v] - to).Mag2();
        if (d2 < bestD2) {
            bestD2 = d2;
            best = v;
        }
    }
    return best;
}

size_t Index(const Object* o) {
    for (size_t i = 0; i < g_Waypoints.size(); ++i)
        if (g_Waypoints[i] == o) return i;
    return SIZE_MAX;
}

void BM_FindClosestWaypoint(benchmark::State& state) {
    g_Ours.clear();
    for (const VECTOR3D& p : g_Points)
        g_Ours.push_back(Index(WaypointBehavior::ClosestOnRoute(g_Waypoints[0], p)));
    for (auto _ : state)
        for (const VECTOR3D& p : g_Points)
            benchmark::DoNotOptimize(WaypointBehavior::ClosestOnRoute(g_Waypoints[0], p));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_Points.size()));
}

void BM_BoostBreadthFirst(benchmark::State& state) {
    std::vector<size_t> order;
    order.reserve(g_Waypoints.size());
    std::vector<boost::default_color_type> colour(boost::num_vertices(g_Graph));
    g_Theirs.clear();
    for (const VECTOR3D& p : g_Points) g_Theirs.push_back(BoostNearest(p, order, colour));
    for (auto _ : state)
        for (const VECTOR3D& p : g_Points) benchmark::DoNotOptimize(BoostNearest(p, order, colour));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_Points.size()));
}

BENCHMARK(BM_FindClosestWaypoint);
BENCHMARK(BM_BoostBreadthFirst);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();
    BuildRoutes();
    std::printf("%zu waypoints, %zu links, %zu points\n", g_Waypoints.size(), boost::num_edges(g_Graph),
                g_Points.size());
    auto same = [] { return !g_Ours.empty() && g_Ours == g_Theirs; };
    return benchratios::RunWithRatios(argc, argv,
                                      {{"FindClosestWaypoint time / Boost breadth_first_search and scan",
                                        "BM_FindClosestWaypoint", "BM_BoostBreadthFirst", same}});
}
