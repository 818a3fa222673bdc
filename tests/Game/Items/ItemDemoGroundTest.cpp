// Two hundred items dropped from height onto the demo level's own landscape, read as the game
// reads it: over its hills, its basin with the pond, and onto its raised platform. Every one comes
// to rest on a surface within three seconds and stays there, none falls through or leaves the
// level, and those over the platform rest on its floor.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Land/LandFiles.h"
#include "Engine/Land/Landscape.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Include/RsrcFileRead.h"
#include "Include/RsrcFileWrite.h"
#include "Include/RsrcTestFile.h"
#include "support/Volume.h"
#include "tools/lib/LandscapeWriter.h"
#include "tools/lib/RsrcContainer.h"

namespace itemtest {
namespace {
namespace itemdemogroundtest_cpp {

enum { kItem };

constexpr float E = 2048.0f;
// The platform layer's square and floor.
constexpr float kPlatformX0 = 16 * E, kPlatformX1 = 24 * E, kPlatformZ0 = 20 * E, kPlatformZ1 = 26 * E;
constexpr float kPlatformY = 3000.0f;

class ItemDemoGroundTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x57, {ItemDef::kClassId});
        g_Land.Reset();
        std::ifstream in(TALVO_SOURCE_DIR "/data/levels/demo/landscape.json");
        ASSERT_TRUE(in.good());
        const nlohmann::json desc = nlohmann::json::parse(in);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(tools::BuildLandscapeResource(desc, TALVO_SOURCE_DIR "/data/levels/demo", bytes, error))
            << error;
        MemFileStore::Files()["items-demo"] = tools::BuildContainer({{1, 0, 0, bytes, false, false}});
        RsrcFileBase<MemFile> file("items-demo");
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(g_Land.SetSize(32, 32), 0);
        ASSERT_EQ(g_Land.ReadLayersFrom(&file), 0);
        file.Close();
        MemFileStore::Files().erase("items-demo");
        for (int i = 0; i < g_Land.NumLayers(); ++i) {
            Layer* k = g_Land.GetLayer(i);
            while (k->GetVisibilitySet().Count() > 0) k->GetVisibilitySet().RemoveLast();
            for (int j = 0; j < g_Land.NumLayers(); ++j) k->GetVisibilitySet().Add(static_cast<uint16_t>(j));
            k->UpdateBoundingBox();
        }
    }
    // The highest floor under (x, z) below `from`.
    static float Floor(float x, float z, float from) {
        const int layer = g_Land.LayerBelow(-1, x, from, z, kLayerGround);
        return layer == -1 ? -1e9f : g_Land.ActualHeightAndNormal(layer, x, from, z, nullptr, 0, 0);
    }
    static bool OverPlatform(const VECTOR3D& p) {
        return p.x > kPlatformX0 && p.x < kPlatformX1 && p.z > kPlatformZ0 && p.z < kPlatformZ1;
    }
    static float Rand(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f);
    }
};

TEST_F(ItemDemoGroundTest, TwoHundredItemsComeToRestOnTheHillsAndThePlatform) {
    std::srand(11);
    std::vector<Item*> dropped;
    int platform = 0;
    for (int i = 0; i < 200; ++i) {
        // Every other one over the platform, the rest anywhere inside the level's edge.
        VECTOR3D at = i % 2 ? VECTOR3D(Rand(kPlatformX0 + 300.0f, kPlatformX1 - 300.0f), 0.0f,
                                       Rand(kPlatformZ0 + 300.0f, kPlatformZ1 - 300.0f))
                            : VECTOR3D(Rand(1000.0f, 31 * E), 0.0f, Rand(1000.0f, 31 * E));
        platform += OverPlatform(at) ? 1 : 0;
        // Two to six level units above what lies under it.
        at.y = Floor(at.x, at.z, 20000.0f) + Rand(2 * E, 6 * E);
        dropped.push_back(DropItem(Own(kItem), at));
    }
    ASSERT_GE(platform, 100);
    const auto check = [&](const char* when) {
        for (size_t i = 0; i < dropped.size(); ++i) {
            const VECTOR3D& p = dropped[i]->GetEngineObject()->GetPosition();
            ASSERT_TRUE(p.x > 0.0f && p.x < 32 * E && p.z > 0.0f && p.z < 32 * E) << when << " item " << i;
            // The ball's bottom is 100 below its centre: never below the floor under it.
            ASSERT_GE(p.y - 100.0f, Floor(p.x, p.z, p.y + 50.0f) - 60.0f) << when << " item " << i;
        }
    };
    int frame = 0, resting = 0;
    for (; frame < 91 && resting < 200; ++frame) {
        Frames(1);
        if (frame % 10 == 0) check("falling");
        resting = 0;
        for (Item* item : dropped) resting += item->IsOnGround() ? 1 : 0;
    }
    check("landing");
    EXPECT_EQ(resting, 200) << "after " << frame << " frames";
    int onPlatform = 0;
    for (size_t i = 0; i < dropped.size(); ++i) {
        const VECTOR3D& p = dropped[i]->GetEngineObject()->GetPosition();
        if (!OverPlatform(p)) continue;
        EXPECT_NEAR(p.y - 100.0f, kPlatformY, 60.0f) << "item " << i;
        ++onPlatform;
    }
    EXPECT_EQ(onPlatform, platform);

    // Ten seconds more: what rests stays where it came to rest.
    std::vector<VECTOR3D> rested;
    for (Item* item : dropped) rested.push_back(item->GetEngineObject()->GetPosition());
    Frames(testsupport::VolumeTurns(300));
    check("resting");
    for (size_t i = 0; i < dropped.size(); ++i) {
        EXPECT_TRUE(dropped[i]->IsOnGround()) << "item " << i;
        EXPECT_LT((dropped[i]->GetEngineObject()->GetPosition() - rested[i]).Mag(), 1.0f) << "item " << i;
    }
}

}  // namespace itemdemogroundtest_cpp
}  // namespace
}  // namespace itemtest
