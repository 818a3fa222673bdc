// The radius-damage query: which objects a blast of 4 level units finds among 500 and 5,000
// damageable objects scattered over the demo landscape, through the collision service's sweep
// (the blast's own query) with the fall-off's distance test, beside libspatialindex's R-tree
// answering a box query round the centre filtered by the same distance, in queries per second, in
// one run. Before timing, both answer every blast of the run and the hit sets are compared; any
// difference ends the run without a ratio.
#include <benchmark/benchmark.h>

#include <spatialindex/SpatialIndex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/RadiusDamage.h"
#include "Include/RsrcFileRead.h"
#include "BenchObjects.h"
#include "DemoLandscape.h"
#include "Interleaved.h"

template class RsrcFileBase<MemFile>;

namespace {

constexpr float kRadiusLu = 4.0f;
constexpr float kRadius = kRadiusLu * 2048.0f;
constexpr int kBlasts = 256;
// Ground objects (type 8), one of the types the blast looks for, and the blast's own row.
constexpr unsigned int kVictimType = 8;
constexpr int kVictimRow = 0, kBlastRow = 1;

float Rand(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX));
}

struct Field {
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Object*> victims;
    std::vector<Object*> blasts;

    Object* Place(int row, const VECTOR3D& at, float radius) { return PlaceObject(objects, row, at, radius); }
    // On the ground, away from the landscape's outer ring of elements.
    static VECTOR3D OnTheGround() {
        VECTOR3D p(Rand(4096.0f, 61440.0f), 0.0f, Rand(4096.0f, 61440.0f));
        p.y = g_Land.ActualHeight(0, p, 0, 0) + 200.0f;
        return p;
    }
    void Build(int count) {
        std::srand(static_cast<unsigned>(count));
        for (int i = 0; i < count; ++i) victims.push_back(Place(kVictimRow, OnTheGround(), 200.0f));
        for (int i = 0; i < kBlasts; ++i) blasts.push_back(Place(kBlastRow, OnTheGround(), 10.0f));
    }
};

// The blast's query as it runs it, a fresh collision frame each time.
void OursHits(Object* blast, std::vector<Object*>& hits) {
    hits.clear();
    g_Collide.ClearCollideSweepCache();
    g_Collide.ClearCollideHash();
    g_GameState.IncrementUniqueCollisionNumber();
    CollideList list;
    RadiusDamage::SweepForVictims(blast, kRadiusLu, 0, list);
    const VECTOR3D centre = blast->GetPosition();
    for (int i = 0; i < list.Count(); ++i) {
        Object* o = list[i].m_pOther;
        if (o && RadiusDamage::Falloff((o->GetPosition() - centre).Mag(), kRadiusLu) >= 0.0f)
            hits.push_back(o);
    }
}

class Collect : public SpatialIndex::IVisitor {
public:
    explicit Collect(std::vector<SpatialIndex::id_type>& ids) : m_ids(ids) {}
    void visitNode(const SpatialIndex::INode&) override {}
    void visitData(const SpatialIndex::IData& d) override { m_ids.push_back(d.getIdentifier()); }
    void visitData(std::vector<const SpatialIndex::IData*>&) override {}

private:
    std::vector<SpatialIndex::id_type>& m_ids;
};

// The objects' positions as points of an R*-tree in memory, capacity 32 a node.
struct Peer {
    std::unique_ptr<SpatialIndex::IStorageManager> storage;
    std::unique_ptr<SpatialIndex::ISpatialIndex> tree;
    std::vector<VECTOR3D> at;
    std::vector<SpatialIndex::id_type> ids;

    void Build(const std::vector<Object*>& victims) {
        storage.reset(SpatialIndex::StorageManager::createNewMemoryStorageManager());
        SpatialIndex::id_type index = 0;
        tree.reset(SpatialIndex::RTree::createNewRTree(*storage, 0.7, 32, 32, 3,
                                                       SpatialIndex::RTree::RV_RSTAR, index));
        for (size_t i = 0; i < victims.size(); ++i) {
            const VECTOR3D p = victims[i]->GetPosition();
            at.push_back(p);
            const double c[3] = {p.x, p.y, p.z};
            tree->insertData(0, nullptr, SpatialIndex::Point(c, 3), static_cast<SpatialIndex::id_type>(i));
        }
    }
    void Hits(const VECTOR3D& centre, std::vector<size_t>& hits) {
        hits.clear();
        ids.clear();
        const double lo[3] = {centre.x - kRadius, centre.y - kRadius, centre.z - kRadius};
        const double hi[3] = {centre.x + kRadius, centre.y + kRadius, centre.z + kRadius};
        Collect visitor(ids);
        tree->intersectsWithQuery(SpatialIndex::Region(lo, hi, 3), visitor);
        for (SpatialIndex::id_type id : ids) {
            const size_t i = static_cast<size_t>(id);
            if (RadiusDamage::Falloff((at[i] - centre).Mag(), kRadiusLu) >= 0.0f) hits.push_back(i);
        }
    }
};

struct Run {
    Field field;
    Peer peer;
};
Run* g_pRuns[2] = {nullptr, nullptr};
constexpr int kCounts[2] = {500, 5000};
int g_iActive = -1;

// Only one field lies in the landscape's cells at a time.
void Activate(int i) {
    if (g_iActive == i) return;
    if (g_iActive >= 0)
        for (auto& o : g_pRuns[g_iActive]->field.objects) g_Land.DisassociateObjectFromLayers(o.get());
    for (auto& o : g_pRuns[i]->field.objects) g_Land.AssociateObjectToLayers(o.get(), 0);
    g_iActive = i;
}

// Both answer every blast; the sets must be the same.
bool Compare(Run& run, int count) {
    std::vector<Object*> ours;
    std::vector<size_t> theirs;
    size_t total = 0;
    int differ = 0;
    for (Object* blast : run.field.blasts) {
        OursHits(blast, ours);
        run.peer.Hits(blast->GetPosition(), theirs);
        std::vector<Object*> mapped;
        for (size_t i : theirs) mapped.push_back(run.field.victims[i]);
        std::sort(ours.begin(), ours.end());
        std::sort(mapped.begin(), mapped.end());
        total += ours.size();
        if (ours != mapped) ++differ;
    }
    std::printf("%d objects: %d blasts, %.1f hits a blast, %d blasts whose hit sets differ\n", count, kBlasts,
                static_cast<double>(total) / kBlasts, differ);
    return differ == 0 && total > 0;
}

void BM_RadiusDamageSweep(benchmark::State& state) {
    Activate(static_cast<int>(state.range(0)));
    Run& run = *g_pRuns[state.range(0)];
    std::vector<Object*> hits;
    size_t b = 0;
    for (auto _ : state) {
        OursHits(run.field.blasts[b], hits);
        benchmark::DoNotOptimize(hits.data());
        b = (b + 1) % run.field.blasts.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(kCounts[state.range(0)]) + " objects");
}
BENCHMARK(BM_RadiusDamageSweep)->Arg(0)->Arg(1);

void BM_SpatialIndexRTree(benchmark::State& state) {
    Run& run = *g_pRuns[state.range(0)];
    std::vector<size_t> hits;
    size_t b = 0;
    for (auto _ : state) {
        run.peer.Hits(run.field.blasts[b]->GetPosition(), hits);
        benchmark::DoNotOptimize(hits.data());
        b = (b + 1) % run.field.blasts.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(kCounts[state.range(0)]) + " objects");
}
BENCHMARK(BM_SpatialIndexRTree)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    sdk::AdoptConsoleThread();  // the landscape's memory is the console heap
    if (!LoadDemoLandscape(g_Land, {0}, false)) {
        std::printf("the demo landscape could not be read\n");
        return 1;
    }
    g_Templatedb.AddObjectTemplates(2, 0x7E);
    g_Templatedb(kVictimRow)->SetClass(0x10001, static_cast<int>(kVictimType));
    g_Templatedb(kBlastRow)->SetClass(0x10002, 0);
    for (int row : {kVictimRow, kBlastRow}) g_Templatedb(row)->SetFlagBits(ObjectTemplate::kResolved);
    g_Collide.Init();
    g_Collide.GetFilter().Init(19);  // every object type up to the items (10)
    g_Collide.GetFilter().TestAllDefault(true);
    g_Collide.GetFilter().RevertToDefaults();
    for (int i = 0; i < 2; ++i) {
        g_pRuns[i] = new Run;
        g_pRuns[i]->field.Build(kCounts[i]);
        g_pRuns[i]->peer.Build(g_pRuns[i]->field.victims);
    }
    for (int i = 0; i < 2; ++i) {
        Activate(i);
        if (!Compare(*g_pRuns[i], kCounts[i])) {
            std::printf("the hit sets differ: no ratio\n");
            return 1;
        }
    }
    return RunInterleaved(argc, argv);
}
