// Two hundred items dropped from height onto the demo level's own landscape, read as the game
// reads it: over its hills, its basin with the pond, onto its raised platform and onto a table
// turning on the platform where the course's turntable stands. Every one comes to rest on a
// surface within three seconds, none falls through or leaves the level, those over the platform
// rest on its floor and those on the table on its top; ten seconds more of the table's turning
// leave every one on the table or the platform, and the rest where they came to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "Engine/Land/LandFiles.h"
#include "Engine/Land/Landscape.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Include/RsrcFileRead.h"
#include "Include/RsrcFileWrite.h"
#include "Include/RsrcTestFile.h"
#include "support/Volume.h"
#include "support/DemoLandscape.h"

namespace itemtest {
namespace {
namespace itemdemogroundtest_cpp {

enum { kItem, kStatic };

constexpr float E = 2048.0f;
// The platform layer's square and floor.
constexpr float kPlatformX0 = 16 * E, kPlatformX1 = 24 * E, kPlatformZ0 = 20 * E, kPlatformZ1 = 26 * E;
constexpr float kPlatformY = 3000.0f;
const VECTOR3D kTable(42000.0f, kPlatformY + 300.0f, 51500.0f);
constexpr float kTableHalf = 900.0f;

class ItemDemoGroundTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x57, {ItemDef::kClassId, StaticObjectDef::kClassId});
        testsupport::LoadDemoLandscape("items-demo");
    }
    // The highest floor under (x, z) below `from`.
    static float Floor(float x, float z, float from) {
        const int layer = g_Land.LayerBelow(-1, x, from, z, kLayerGround);
        return layer == -1 ? -1e9f : g_Land.ActualHeightAndNormal(layer, x, from, z, nullptr, 0, 0);
    }
    // The table turned about its upright axis, once in 20 seconds.
    static void Turn(Object* table, float seconds) {
        ::Frame f = table->GetFrame();
        const float a = seconds * 0.31415927f;
        f.SetAxis(0, VECTOR3D(std::cos(a), 0.0f, -std::sin(a)));
        f.SetAxis(1, VECTOR3D(0.0f, 1.0f, 0.0f));
        f.SetAxis(2, VECTOR3D(std::sin(a), 0.0f, std::cos(a)));
        g_Land.PreMove(table);
        table->SetFrame(f);
        table->Moved();
        g_Land.PostMove(table);
    }
    static bool UnderTable(const VECTOR3D& p) {
        return std::fabs(p.x - kTable.x) < 1.5f * kTableHalf && std::fabs(p.z - kTable.z) < 1.5f * kTableHalf;
    }
    static bool OverPlatform(const VECTOR3D& p) {
        return p.x > kPlatformX0 && p.x < kPlatformX1 && p.z > kPlatformZ0 && p.z < kPlatformZ1;
    }
    static float Rand(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f);
    }
};

TEST_F(ItemDemoGroundTest, TwoHundredItemsComeToRestOnTheHillsThePlatformAndTheTurningTable) {
    Object* table = Place(collidetest::CollideTest::Block(kTableHalf), kTable, Own(kStatic));
    // On the platform's layer, the floor under it, as the level's load links it.
    g_Land.DisassociateObjectFromLayers(table);
    g_Land.AssociateObjectToLayers(table, -1);
    ASSERT_EQ(table->GetLayerIndex(), 1);
    std::srand(11);
    std::vector<Item*> dropped;
    std::vector<bool> onTheTable;
    int platform = 0;
    for (int i = 0; i < 200; ++i) {
        // A quarter onto the table, a quarter over the rest of the platform, the others anywhere
        // inside the level's edge.
        const bool toTable = i % 4 == 3;
        VECTOR3D at;
        do {
            at = toTable      ? kTable + VECTOR3D(Rand(-650.0f, 650.0f), 0.0f, Rand(-650.0f, 650.0f))
                 : i % 4 == 1 ? VECTOR3D(Rand(kPlatformX0 + 300.0f, kPlatformX1 - 300.0f), 0.0f,
                                         Rand(kPlatformZ0 + 300.0f, kPlatformZ1 - 300.0f))
                              : VECTOR3D(Rand(1000.0f, 31 * E), 0.0f, Rand(1000.0f, 31 * E));
        } while (!toTable && UnderTable(at));
        platform += !toTable && OverPlatform(at) ? 1 : 0;
        // Two to six level units above what lies under it.
        at.y = (toTable ? kTable.y + kTableHalf : Floor(at.x, at.z, 20000.0f)) + Rand(2 * E, 6 * E);
        dropped.push_back(DropItem(Own(kItem), at));
        onTheTable.push_back(toTable);
    }
    ASSERT_GE(platform, 50);
    const auto check = [&](const char* when) {
        for (size_t i = 0; i < dropped.size(); ++i) {
            const VECTOR3D& p = dropped[i]->GetEngineObject()->GetPosition();
            ASSERT_TRUE(p.x > 0.0f && p.x < 32 * E && p.z > 0.0f && p.z < 32 * E) << when << " item " << i;
            // The ball's bottom is 100 below its centre: never below the floor under it.
            ASSERT_GE(p.y - 100.0f, Floor(p.x, p.z, p.y + 50.0f) - 60.0f) << when << " item " << i;
        }
    };
    int frame = 0, resting = 0;
    float seconds = 0.0f;
    for (; frame < 91 && resting < 200; ++frame) {
        Turn(table, seconds += 0.033f);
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
        if (onTheTable[i]) {
            EXPECT_TRUE(dropped[i]->IsModelWalking()) << "item " << i;
            EXPECT_NEAR(p.y - 100.0f, kTable.y + kTableHalf, 60.0f) << "item " << i;
        } else if (OverPlatform(p)) {
            EXPECT_NEAR(p.y - 100.0f, kPlatformY, 60.0f) << "item " << i;
            ++onPlatform;
        }
    }
    EXPECT_EQ(onPlatform, platform);

    // Ten seconds more of the turning table: what rests on the ground stays where it came to rest,
    // and what rode the table is on it or, slid off a turning corner, on the platform.
    std::vector<VECTOR3D> rested;
    for (Item* item : dropped) rested.push_back(item->GetEngineObject()->GetPosition());
    const int more = testsupport::VolumeTurns(300);
    for (int f = 0; f < more; ++f) {
        Turn(table, seconds += 0.033f);
        Frames(1);
    }
    check("turning");
    for (size_t i = 0; i < dropped.size(); ++i) {
        EXPECT_TRUE(dropped[i]->IsOnGround()) << "item " << i;
        const VECTOR3D& p = dropped[i]->GetEngineObject()->GetPosition();
        if (!onTheTable[i]) {
            EXPECT_LT((p - rested[i]).Mag(), 1.0f) << "item " << i;
            continue;
        }
        const float bottom = p.y - 100.0f;
        EXPECT_TRUE(std::fabs(bottom - (kTable.y + kTableHalf)) < 60.0f ||
                    std::fabs(bottom - kPlatformY) < 60.0f)
            << "item " << i << " at " << bottom;
    }
}

}  // namespace itemdemogroundtest_cpp
}  // namespace
}  // namespace itemtest
