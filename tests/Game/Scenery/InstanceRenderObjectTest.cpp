// Instance-rendered objects: the registry rows, the set-up's refusals, the number of copies, the
// scatter over the box or its ellipse standing on the land, its repeatability from the seed and the
// place, the generator it draws from, and the shared memory budget freeing copies out of sight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/RenderedResource.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Scenery/InstanceRenderObject.h"
#include "support/DefinitionTable.h"
#include "support/Volume.h"

namespace leveltest {
namespace {
namespace instancerenderobjecttest_cpp {

using gametest::F;
using testsupport::ParamRow;
using D = InstanceRenderedObjectDef;

constexpr float kLu = 2048.0f;

const ParamRow kRows[] = {
    {D::kClassId, 0, "RandomSeed", nullptr, 'i', 123456},
    {D::kClassId, 1, "Number", "Number (max 340)", 'i', 1},
    {D::kClassId, 2, "Density", nullptr, 'i', 0},
    {D::kClassId, 3, "Type", nullptr, 'i', 0},
    {D::kClassId, 4, "ScaleMin", "Scale Min(0.01)", 'f', 1.0f},
    {D::kClassId, 5, "ScaleMax", "Scale Max(10.0)", 'f', 1.0f},
    {D::kClassId, 6, "RotationMin", "Rotation Min(0.0)", 'f', 0.0f},
    {D::kClassId, 7, "RotationMax", "Rotation Max(360.0)", 'f', 360.0f},
    {D::kClassId, 8, "AngleStart", "Angle Start (0-360)", 'f', 0.0f},
    {D::kClassId, 9, "AngleEnd", nullptr, 'f', 360.0f},
};

TEST(InstanceRenderObjectRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

// The degree-31 generator behind this platform's srand and rand, run privately, gives the numbers
// the library's own would.
TEST(InstanceScatterRandomTest, DrawsTheLibraryGeneratorsNumbersForASeed) {
    for (unsigned int seed : {0u, 1u, 123456u, 123456u + 0x45800000u, 0xFFFFFFFFu}) {
        InstanceScatterRandom own(seed);
        std::srand(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(own.Next(), std::rand()) << "seed " << seed << " draw " << i;
    }
}

// One copy as the render cache holds it: its place and its scale.
struct Copy {
    VECTOR3D at;
    float scale;
};

class InstanceRenderObjectTest : public LevelObjectTest {
protected:
    void TearDown() override {
        LevelObjectTest::TearDown();
        EXPECT_EQ(g_lmActiveInstance.Count(), 0) << "every set of copies went with its object";
        EXPECT_EQ(g_iTotalInstanceMemoryUsage, 0);
        for (int i = 0; i < 3; ++i) RenderedResource::FreeUnusedResources();  // the retired caches
        ErrorSink::Take();
    }
    // A row scattering `number` copies with the defaults otherwise.
    int Scatter(int number, const std::vector<std::pair<int, int>>& params = {}) {
        const int row = Row(D::kClassId);
        SetParam(row, D::Number, number);
        for (auto [index, value] : params) SetParam(row, index, value);
        return row;
    }
    // An object of the row at `at`, its box `w` by `d` level units from there (and 1 high).
    InstanceRenderObject* Make(int row, const VECTOR3D& at, float w = 4.0f, float d = 2.0f, int expect = 0) {
        StaticModel* model = Ball(50.0f);
        const BoundingBox box(VECTOR3D(0, 0, 0), VECTOR3D(w * kLu, 0, 0), VECTOR3D(0, kLu, 0),
                              VECTOR3D(0, 0, d * kLu));
        BoundingSphere sphere(VECTOR3D(0, 0, 0), 50.0f);
        model->SetBoundingBox(box);
        model->SetBoundingSphere(&sphere);
        InstanceRenderObject* i = Put<InstanceRenderObject>(row, at, model, 50.0f);
        EXPECT_EQ(i->Initialize(nullptr), expect);
        return i;
    }
    // The copies, made as the drawer makes them: marked drawn, then the render callback.
    static std::vector<Copy> Draw(InstanceRenderObject* i) {
        Object* o = i->GetEngineObject();
        o->SetRendered(true);
        if (CallBack* c = o->GetCallBackManager().Get(eCallBackRender)) c->DoRenderCallBack();
        return Copies(i);
    }
    static std::vector<Copy> Copies(InstanceRenderObject* i) {
        std::vector<Copy> out;
        const InstanceRenderData* data = i->GetEngineObject()->GetInstances();
        if (!data || !data->GetRenderCache()) return out;
        const auto* q = reinterpret_cast<const float*>(data->GetRenderCache());
        for (int n = 0; n < data->GetNumFrames(); ++n) {
            const float* frame = q + 4 * (1 + 6 * n);
            out.push_back({VECTOR3D(frame[16], frame[17], frame[18]), 1.0f / frame[7]});
        }
        return out;
    }
    static std::vector<unsigned char> CacheBytes(InstanceRenderObject* i) {
        const InstanceRenderData* data = i->GetEngineObject()->GetInstances();
        const auto* bytes = reinterpret_cast<const unsigned char*>(data->GetRenderCache());
        if (!bytes) return {};
        return {bytes, bytes + (6 * data->GetNumFrames() + 2) * InstanceRenderData::kPacketBytes};
    }
};

TEST_F(InstanceRenderObjectTest, TheNumberIsPerObjectOrPerSquareLevelUnitAndAtMost340) {
    struct Case {
        int number, density;
        float w, d;
        int copies;
        bool reported;
    } cases[] = {
        {3, 0, 4.0f, 2.0f, 3, false},     {3, 1, 4.0f, 2.0f, 24, false},   {5, 1, 1.5f, 1.5f, 11, false},
        {340, 0, 1.0f, 1.0f, 340, false}, {341, 0, 1.0f, 1.0f, 340, true}, {30, 1, 4.0f, 4.0f, 340, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.number << (c.density ? " a square unit over " : " over ") << c.w << " by " << c.d);
        ErrorSink::Take();
        InstanceRenderObject* i =
            Make(Scatter(c.number, {{D::Density, c.density}}), VECTOR3D(kLu, 0, kLu), c.w, c.d);
        EXPECT_EQ(i->GetCount(), c.copies);
        const std::vector<std::string> said = ErrorSink::Take();
        EXPECT_EQ(!said.empty() && said[0].find("340") != std::string::npos, c.reported);
        EXPECT_EQ(Draw(i).size(), static_cast<size_t>(c.copies));
        EXPECT_TRUE(i->HasCopies());
    }
}

TEST_F(InstanceRenderObjectTest, AnObjectWithoutAModelIsRefused) {
    InstanceRenderObject* i = Put<InstanceRenderObject>(Scatter(10), VECTOR3D(kLu, 0, kLu));
    EXPECT_EQ(i->Initialize(nullptr), -9);
    const std::vector<std::string> said = ErrorSink::Take();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said[0].find("Instance Render Object must have a model"), std::string::npos);
    EXPECT_EQ(i->GetEngineObject()->GetInstances(), nullptr);
}

// Copies are made at the first draw only, stand on the land wherever it is, and fill the box or,
// for a circle, the part of its ellipse between the two angles.
TEST_F(InstanceRenderObjectTest, CopiesStandOnTheLandWithinTheBoxOrItsEllipse) {
    Layer* land = g_Land.GetLayer(0);
    for (int z = 0; z <= 16; ++z)
        for (int x = 0; x <= 16; ++x) land->SetVertHeight(x, z, static_cast<float>(x) * 200.0f);
    land->UpdateBoundingBox();
    const VECTOR3D at(2 * kLu, 0, 2 * kLu);
    struct Case {
        int type;
        float from, to;
        bool lowerHalf;
    } cases[] = {{0, 0, 360, true}, {1, 0, 360, true}, {1, 0, 180, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.from << " to " << c.to);
        InstanceRenderObject* i =
            Make(Scatter(200, {{D::Type, c.type}, {D::AngleStart, F(c.from)}, {D::AngleEnd, F(c.to)}}), at);
        EXPECT_FALSE(i->HasCopies());
        EXPECT_TRUE(Copies(i).empty()) << "nothing before the first draw";
        const std::vector<Copy> copies = Draw(i);
        ASSERT_EQ(copies.size(), 200u);
        bool below = false;
        for (const Copy& k : copies) {
            const float u = (k.at.x - at.x) / (4 * kLu), v = (k.at.z - at.z) / (2 * kLu);
            ASSERT_GE(u, 0.0f);
            ASSERT_LE(u, 1.0f);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            EXPECT_NEAR(k.at.y, k.at.x / kLu * 200.0f, 0.5f) << "on the slope";
            if (c.type == 1) {
                EXPECT_LE(std::hypot(2 * u - 1, 2 * v - 1), 1.0001f) << "in the ellipse";
            }
            below = below || v < 0.5f;
        }
        EXPECT_EQ(below, c.lowerHalf) << "a half circle keeps to its half";
        // Drawn with the callback gone, nothing is made again.
        EXPECT_EQ(i->GetEngineObject()->GetCallBackManager().Get(eCallBackRender), nullptr);
    }
}

// The scatter follows the seed and the object's x; freed and made again it is the same to the byte.
// Without a spread of scale and turn, copies keep the object's own axes.
TEST_F(InstanceRenderObjectTest, TheSeedAndThePlaceGiveTheScatterAgainByteForByte) {
    const int row = Scatter(60, {{D::ScaleMin, F(0.5f)}, {D::ScaleMax, F(2.0f)}});
    InstanceRenderObject* a = Make(row, VECTOR3D(kLu, 0, kLu));
    InstanceRenderObject* b = Make(row, VECTOR3D(kLu + 1.0f, 0, 6 * kLu));
    const std::vector<Copy> first = Draw(a), other = Draw(b);
    ASSERT_EQ(first.size(), 60u);
    int same = 0;
    for (size_t k = 0; k < first.size(); ++k) {
        same += std::fabs((first[k].at.x - kLu) - (other[k].at.x - kLu - 1.0f)) < 1.0f;
        EXPECT_GE(first[k].scale, 0.5f - 1e-4f);
        EXPECT_LE(first[k].scale, 2.0f + 1e-4f);
    }
    EXPECT_LT(same, 3) << "another x scatters differently";

    const std::vector<unsigned char> bytes = CacheBytes(a);
    a->FreeInstances();
    EXPECT_FALSE(a->HasCopies());
    EXPECT_EQ(a->GetEngineObject()->GetInstanceRenderMemoryUsage(), 0u);
    Draw(a);
    EXPECT_EQ(CacheBytes(a), bytes);

    InstanceRenderObject* plain =
        Make(Scatter(20, {{D::RotationMax, F(0.0f)}}), VECTOR3D(8 * kLu, 0, 8 * kLu));
    Draw(plain);
    const InstanceRenderData* data = plain->GetEngineObject()->GetInstances();
    const auto* q = reinterpret_cast<const float*>(data->GetRenderCache());
    for (int n = 0; n < data->GetNumFrames(); ++n)
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(q[4 * (2 + 6 * n + c) + r], r == c ? 1.0f : 0.0f, 1e-6f) << "copy " << n;
}

// Past the shared budget, the copies of every object not drawn last frame go, and come back the
// same when the object is drawn again; the ones being drawn stay.
TEST_F(InstanceRenderObjectTest, PastTheBudgetCopiesOutOfSightAreFreedAndMadeAgain) {
    const int row = Scatter(340);
    std::vector<InstanceRenderObject*> all;
    for (int n = 0; n < 8; ++n) all.push_back(Make(row, VECTOR3D(static_cast<float>(n) * kLu, 0, kLu)));
    for (InstanceRenderObject* i : all) Draw(i);
    const unsigned int set = all[0]->GetEngineObject()->GetInstanceRenderMemoryUsage();
    EXPECT_EQ(set, (6u * 340u + 2u) * InstanceRenderData::kPacketBytes);
    EXPECT_EQ(g_iTotalInstanceMemoryUsage, static_cast<int>(8 * set)) << "under the budget, all kept";
    EXPECT_EQ(g_lmActiveInstance.Count(), 8);
    const std::vector<unsigned char> firstBytes = CacheBytes(all[0]);

    // The next frame draws the last two and a new one, which takes the total past the budget.
    for (InstanceRenderObject* i : all) i->GetEngineObject()->SetRendered(false);
    all[6]->GetEngineObject()->SetRendered(true);
    all[7]->GetEngineObject()->SetRendered(true);
    InstanceRenderObject* fresh = Make(row, VECTOR3D(0, 0, 10 * kLu));
    Draw(fresh);
    for (int n = 0; n < 6; ++n) EXPECT_FALSE(all[n]->HasCopies()) << n;
    EXPECT_TRUE(all[6]->HasCopies());
    EXPECT_TRUE(all[7]->HasCopies());
    EXPECT_TRUE(fresh->HasCopies());
    EXPECT_EQ(g_lmActiveInstance.Count(), 3);
    EXPECT_EQ(g_iTotalInstanceMemoryUsage, static_cast<int>(3 * set));

    Draw(all[0]);
    EXPECT_TRUE(all[0]->HasCopies()) << "back in view";
    EXPECT_EQ(CacheBytes(all[0]), firstBytes);
    EXPECT_EQ(g_lmActiveInstance.Count(), 4);
}

// Twenty minutes of frames over fifty objects of 100 to 340 copies, a few of them in view at a time
// and the view wandering: sets go past the budget and are freed and made again, each again the same
// to the byte as the first time, and the memory held never passes the budget by more than the sets
// drawn in the frame.
TEST_F(InstanceRenderObjectTest, TwentyMinutesOfAWanderingViewKeepTheBudgetAndTheScatter) {
    InstanceScatterRandom pick(77);
    std::vector<InstanceRenderObject*> all;
    for (int n = 0; n < 50; ++n) {
        const int copies = 100 + pick.Next() % 241;
        all.push_back(
            Make(Scatter(copies, {{D::Type, n % 2}, {D::ScaleMax, F(1.5f)}}),
                 VECTOR3D(static_cast<float>(n % 10) * 1.5f * kLu, 0, static_cast<float>(n / 10) * 3 * kLu),
                 1.0f, 1.0f));
    }
    std::vector<std::vector<unsigned char>> first(all.size());
    int rebuilt = 0, freed = 0;
    int centre = 0;
    const int frames = testsupport::VolumeTurns(12000);
    for (int frame = 0; frame < frames; ++frame) {
        if (pick.Next() % 20 == 0) centre = pick.Next() % 50;
        const int width = 3 + pick.Next() % 5;
        std::vector<bool> before(all.size());
        for (size_t k = 0; k < all.size(); ++k) before[k] = all[k]->HasCopies();
        for (InstanceRenderObject* i : all) i->GetEngineObject()->SetRendered(false);
        unsigned int drawn = 0;
        for (int w = 0; w < width; ++w) {
            const size_t k = static_cast<size_t>((centre + w) % 50);
            Draw(all[k]);
            drawn += all[k]->GetEngineObject()->GetInstanceRenderMemoryUsage();
            if (first[k].empty()) {
                first[k] = CacheBytes(all[k]);
            } else if (!before[k]) {
                ++rebuilt;
                ASSERT_EQ(CacheBytes(all[k]), first[k]) << "object " << k << " frame " << frame;
            }
        }
        int held = 0;
        for (size_t k = 0; k < all.size(); ++k) {
            held += static_cast<int>(all[k]->GetEngineObject()->GetInstanceRenderMemoryUsage());
            freed += before[k] && !all[k]->HasCopies();
        }
        ASSERT_EQ(g_iTotalInstanceMemoryUsage, held) << "frame " << frame;
        ASSERT_LE(g_iTotalInstanceMemoryUsage, InstanceRenderObject::kMemoryBudget + static_cast<int>(drawn))
            << "frame " << frame;
        RenderedResource::FreeUnusedResources();
    }
    EXPECT_GT(freed, 100);
    EXPECT_GT(rebuilt, 100);
}

}  // namespace instancerenderobjecttest_cpp
}  // namespace
}  // namespace leveltest
