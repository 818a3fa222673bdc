// The landscape at the volumes a level runs at: a full 1024 x 1024 grid in 65 layers, and
// thousands of object moves relinked and checked against a brute-force search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "Engine/Land/LandTestSupport.h"
#include "support/IopTestSupport.h"

namespace landtest {
namespace {
namespace landvolumetest_cpp {

float Ground(int vx, int vz) { return 1000.0f + 800.0f * std::sin(vx * 0.05f) * std::cos(vz * 0.07f); }

TEST_F(LandTest, FullGridInSixtyFiveLayersLoadsAndAnswersHeights) {
    land.SetSize(1024, 1024);
    const testsupport::TempDisc folder;  // one per run: parallel runs must not share it
    const std::filesystem::path dir = folder.Root();
    json layers = json::array();
    const int tile = 128;
    for (int tz = 0; tz < 8; ++tz)
        for (int tx = 0; tx < 8; ++tx) {
            tools::GrayImage hm{tile + 1, tile + 1, {}};
            for (int z = 0; z <= tile; ++z)
                for (int x = 0; x <= tile; ++x)
                    hm.samples.push_back(static_cast<uint16_t>(Ground(tx * tile + x, tz * tile + z) / 4.0f));
            const std::string name = "h" + std::to_string(tz * 8 + tx) + ".png";
            std::string e;
            ASSERT_TRUE(tools::WriteGrayPng(dir / name, hm, 16, &e)) << e;
            layers.push_back({{"id", tz * 8 + tx + 1},
                              {"origin", {tx * tile, tz * tile}},
                              {"size", {tile, tile}},
                              {"heightmap", name},
                              {"heightScale", 4.0 * 65535},
                              {"texture", 500 + (tx + tz) % 3},
                              {"visible", json::array({tz * 8 + tx + 1, 65})}});
        }
    layers.push_back(json{{"id", 65},
                          {"kind", "water"},
                          {"origin", {100, 100}},
                          {"size", {100, 200}},  // water is at most 107 elements wide
                          {"flatHeight", 900},
                          {"uniformNormal", true},
                          {"uniformFlags", true}});
    ASSERT_EQ(Load(land, Resource(json{{"layers", layers}, {"compress", true}}, dir)), 0)
        << land.GetReadError().message;
    ASSERT_EQ(land.NumLayers(), 65);
    EXPECT_EQ(land.LayerChunkCount(), 2);
    EXPECT_EQ(land.GetLandMaterials().Size(), 3);
    std::srand(29);
    for (int i = 0; i < 20000; ++i) {
        const int vx = std::rand() % 1024, vz = std::rand() % 1024;
        const float x = static_cast<float>(vx) * E + 1.0f, z = static_cast<float>(vz) * E + 1.0f;
        const int layer = land.LayerBelow(-1, x, 5000.0f, z, 5);
        ASSERT_EQ(layer, (vz / tile) * 8 + vx / tile) << vx << "," << vz;
        const float want = std::floor(Ground(vx, vz) / 4.0f) * 4.0f;  // 4-unit samples, 2-unit storage
        VECTOR3D n;
        const float h = land.ActualHeightAndNormal(layer, static_cast<float>(vx) * E, 5000.0f,
                                                   static_cast<float>(vz) * E, &n, 0, 0);
        ASSERT_NEAR(h, want, 2.01f) << vx << "," << vz;
        ASSERT_GT(n.y, 0.5f);
    }
    // The water layer answers where it lies, and only to searches that let water count.
    EXPECT_EQ(land.LayerBelow(-1, 150 * E, 5000.0f, 150 * E, 1), 64);
}

// Ground tiles under raised platforms, all seeing all in stacking order.
class Moves : public LandTest {
protected:
    void SetUp() override {
        LandTest::SetUp();
        json layers = json::array();
        for (int t = 0; t < 16; ++t)
            layers.push_back(Flat(t + 1, (t % 4) * 16, (t / 4) * 16, 16, 16, 500.0f + 50.0f * t));
        const int platforms[6][4] = {{3, 3, 10, 8},   {20, 4, 12, 12}, {14, 30, 20, 6},
                                     {40, 40, 8, 20}, {5, 50, 30, 5},  {50, 2, 10, 30}};
        for (int p = 0; p < 6; ++p)
            layers.push_back(Flat(20 + p, platforms[p][0], platforms[p][1], platforms[p][2], platforms[p][3],
                                  3000.0f + 200.0f * p));
        ASSERT_EQ(Load(land, json{{"layers", layers}}), 0) << land.GetReadError().message;
    }

    // The highest floor holding the point whose surface is at or below it.
    int BruteBelow(const VECTOR3D& p) const {
        int best = -1;
        float bestH = -1e30f;
        for (int i = 0; i < land.NumLayers(); ++i) {
            const Layer* l = land.GetLayer(i);
            const int ex = static_cast<int>(p.x / E), ez = static_cast<int>(p.z / E);
            if (!l->IsElemInLayerRect(ex, ez)) continue;
            const float h = l->VertHeight(0, 0);
            if (h <= p.y && h > bestH) {
                best = i;
                bestH = h;
            }
        }
        return best;
    }
    std::set<int> Listed(const Object* o) const {
        std::set<int> in;
        for (int i = 0; i < land.NumLayers(); ++i) {
            int n = 0;
            for (const LayerLinkNode* k = land.GetLayer(i)->GetLayerObjectList(); k; k = k->m_pNext)
                n += k->m_pObject == o;
            EXPECT_LE(n, 1) << "listed twice in layer " << i;
            if (n) in.insert(i);
        }
        return in;
    }
};

TEST_F(Moves, TenThousandRandomMovesAreRelinkedAsABruteForceSearchSays) {
    std::srand(1029);
    const int kObjects = 40;
    std::vector<BoxObject> objects(kObjects);
    auto random = [](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
    };
    for (int i = 0; i < kObjects; ++i) {
        BoxObject& o = objects[i];
        o.SetModelID(1);
        const bool large = i % 4 == 0;
        o.half = large ? VECTOR3D(random(2000, 6000), 100, random(2000, 6000)) : VECTOR3D(100, 100, 100);
        o.SetPosition(VECTOR3D(random(8000, 120000), random(1500, 6000), random(8000, 120000)));
        land.AssociateObjectToLayers(&o, -1);
    }
    for (int move = 0; move < 10000; ++move) {
        BoxObject& o = objects[std::rand() % kObjects];
        const VECTOR3D before = o.GetPosition();
        const int beforeLayer = o.GetLayerIndex();
        land.PreMove(&o);
        ASSERT_TRUE(Listed(&o).empty()) << move;
        VECTOR3D p = before + VECTOR3D(random(-3000, 3000), random(-800, 800), random(-3000, 3000));
        p.x = std::fmin(std::fmax(p.x, 8000.0f), 120000.0f);
        p.z = std::fmin(std::fmax(p.z, 8000.0f), 120000.0f);
        p.y = std::fmin(std::fmax(p.y, 1500.0f), 6000.0f);
        o.SetPosition(p);
        land.PostMove(&o);
        // The layer search is skipped only within one quarter of one element.
        const bool sameQuarter = static_cast<int>(before.x / E) == static_cast<int>(p.x / E) &&
                                 static_cast<int>(before.z / E) == static_cast<int>(p.z / E) &&
                                 Landscape::GetQuadrant(0, 0, before.x, before.z, nullptr) ==
                                     Landscape::GetQuadrant(0, 0, p.x, p.z, nullptr);
        int own = sameQuarter && !o.IsMultiLinked() ? beforeLayer : BruteBelow(p);
        ASSERT_EQ(o.GetLayerIndex(), own) << move;
        std::set<int> want = {own};
        if (o.IsMultiLinked()) {
            const AlignedBoundingBox box = o.GetWorldSpaceBoundingBox();
            const int x0 = static_cast<int>(box.min.x / E), z0 = static_cast<int>(box.min.z / E);
            const int x1 = static_cast<int>((box.max.x + 1024) / E),
                      z1 = static_cast<int>((box.max.z + 1024) / E);
            for (int z = z0; z < std::max(z1, z0 + 1); ++z)
                for (int x = x0; x < std::max(x1, x0 + 1); ++x) {
                    const int i = BruteBelow(VECTOR3D(x * E + 1024, p.y, z * E + 1024));
                    if (i >= 0) want.insert(i);
                }
        }
        ASSERT_EQ(Listed(&o), want) << move;
    }
    for (BoxObject& o : objects) land.DisassociateObjectFromLayers(&o);
    for (int i = 0; i < land.NumLayers(); ++i) EXPECT_FALSE(land.GetLayer(i)->ObjectsPresent());
}

}  // namespace landvolumetest_cpp
}  // namespace
}  // namespace landtest
