// Models streamed at volume: thousands of tool-written units through the loader's threads into a
// cache far smaller than them, flushed as they come, and their strip meshes built frame by frame.
#include <algorithm>

#include "ModelTestSupport.h"

namespace {
namespace modelstreamingtest_cpp {

using namespace modeltest;

class ModelStreamingTest : public ModelLoaderFixture {};

TEST_F(ModelStreamingTest, ThousandsOfModelsThroughASmallCache) {
    constexpr int kUnits = 1000;
    std::map<uint16_t, tools::ModelUnitResources> units;
    const tools::ModelUnitResources model = FullModel();
    for (int u = 1; u <= kUnits; ++u) units[static_cast<uint16_t>(u)] = model;
    WriteModels(units);
    g_Modeldb.SetMemoryLimit(128 * 1024);
    DataCache& cache = g_Modeldb;
    int valid = 0;
    unsigned int perModel = 0;
    unsigned int strips = 0;
    // A frame asks for 50 models, draws them once, and gives them back; the loader's threads
    // take mesh records from the pool while the main thread flushes and returns others.
    for (int frame = 0; frame < kUnits / 50; ++frame) {
        std::vector<Model*> held;
        for (int i = 0; i < 50; ++i)
            held.push_back(g_Modeldb.GetModelFromId(Id(static_cast<uint16_t>(frame * 50 + i + 1))));
        for (Model* m : held) {
            ASSERT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
            ASSERT_TRUE(m->IsValid());
            ++valid;
            perModel = std::max(perModel, m->GetMemoryUsage());
            VBMesh* mesh = m->GetVBMesh(0);
            mesh->BuildStripMeshes(m->GetVertices(), m->GetNormals());
            for (int g = 0; g < mesh->iNumRenderGroups; ++g)
                strips += static_cast<unsigned int>(mesh->pRenderGroups[g].iNumStripMeshes);
            m->Release();
        }
        EXPECT_LE(cache.GetMemoryUsage(), static_cast<int>(128 * 1024 + 51 * perModel));
    }
    EXPECT_EQ(valid, kUnits);
    EXPECT_EQ(strips, static_cast<unsigned int>(kUnits) * 2u);
    EXPECT_LT(cache.NumEntries(), kUnits) << "the cache flushed to its limit";
}

}  // namespace modelstreamingtest_cpp
}  // namespace
