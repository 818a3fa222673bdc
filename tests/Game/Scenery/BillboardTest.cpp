// Billboards: the registry rows, the sprite's size by the camera's distance, its fade beyond the
// drop-off, its lean toward the camera, following a spawner, turning to the camera by its choice,
// and the record.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Engine/Particle/ParticleSystem.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Scenery/Billboard.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"
#include "support/Volume.h"

namespace leveltest {
namespace {
namespace billboardtest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using D = BillboardDef;

constexpr float kLu = 2048.0f;

const ParamRow kRows[] = {
    {D::kClassId, 0, "Texture", nullptr, '-', 0},
    {D::kClassId, 1, "MinSize", nullptr, 'f', 1.0f},
    {D::kClassId, 2, "MaxSize", nullptr, 'f', 1.0f},
    {D::kClassId, 3, "MinDist", nullptr, 'f', -1.0f},
    {D::kClassId, 4, "MaxDist", nullptr, 'f', -1.0f},
    {D::kClassId, 5, "DropoffDist", nullptr, 'f', -1.0f},
    {D::kClassId, 6, "FadeDist", nullptr, 'f', 1.0f},
    {D::kClassId, 7, "ZOffset", "Offset Towards Camera (lu)", 'f', 0.0f},
    {D::kClassId, 8, "AdditiveAlpha", nullptr, 'i', 0},
    {D::kClassId, 9, "UpdateObject", nullptr, 'i', 0},
    {D::kClassId, 10, "RotateAbout", nullptr, 'i', 1},
};

TEST(BillboardRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

class BillboardTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        camera = Place(Ball(10.0f), VECTOR3D(8192, 0, 8192), Row(StaticObjectDef::kClassId), 10.0f);
        g_ObjectManager.SetCameraObject(camera);
    }
    void TearDown() override {
        g_ObjectManager.SetCameraObject(nullptr);
        LevelObjectTest::TearDown();
    }
    Billboard* Make(int row, const VECTOR3D& at, const ObjInitParams* params = nullptr) {
        Billboard* b = Put<Billboard>(row, at, Ball(10.0f), 10.0f);
        EXPECT_EQ(b->Initialize(params), 0);
        return b;
    }
    static Particle& Sprite(Billboard* b) {
        return *b->GetEngineObject()->GetParticleSystem()->GetSystem()->GetParticle(0);
    }
    // The sprite updated with the camera `lu` level units away along x.
    Particle& At(Billboard* b, float lu) {
        camera->SetPosition(b->GetEngineObject()->GetPosition() + VECTOR3D(lu * kLu, 0, 0));
        camera->Moved();
        Particle& p = Sprite(b);
        BillboardParticle::UpdateParticle(p, b->GetEngineObject());
        return p;
    }

    Object* camera = nullptr;
};

TEST_F(BillboardTest, WithTheDefaultsTheSpriteKeepsItsSizeAndNeverFades) {
    Billboard* b = Make(Row(D::kClassId), VECTOR3D(8192, 0, 20000));
    ASSERT_NE(b->GetEngineObject()->GetParticleSystem(), nullptr);
    EXPECT_EQ(Sprite(b).flags & kParticleStill, kParticleStill);
    for (float lu : {0.5f, 5.0f, 80.0f}) {
        Particle& p = At(b, lu);
        EXPECT_FLOAT_EQ(p.size, 2048.0f) << lu;
        EXPECT_EQ(p.colour.a, 128) << lu;
    }
}

TEST_F(BillboardTest, TheSizeGrowsWithTheSquareRootOfTheDistancesShareAndStopsAtTheMost) {
    const int row = Row(D::kClassId);
    SetParam(row, D::MinDist, F(10.0f));
    SetParam(row, D::MaxDist, F(50.0f));
    SetParam(row, D::MaxSize, F(5.0f));
    SetParam(row, D::AdditiveAlpha, 1);
    Billboard* b = Make(row, VECTOR3D(8192, 0, 20000));
    EXPECT_EQ(Sprite(b).flags & kParticleAdditive, kParticleAdditive);
    EXPECT_NEAR(At(b, 30.0f).size, (1.0f + 4.0f * std::sqrt(800.0f / 2400.0f)) * kLu, 1.0f);
    EXPECT_FLOAT_EQ(At(b, 80.0f).size, 5.0f * kLu);
    // Nearer than the smallest distance the size stays as it was.
    EXPECT_FLOAT_EQ(At(b, 5.0f).size, 5.0f * kLu);
    // A largest distance nearer than the smallest gives the smallest size, not a NaN.
    SetParam(row, D::MaxDist, F(4.0f));
    EXPECT_FLOAT_EQ(At(b, 30.0f).size, kLu);
}

TEST_F(BillboardTest, BeyondTheDropOffTheSpriteFadesOverItsFadeDistance) {
    const int row = Row(D::kClassId);
    SetParam(row, D::DropoffDist, F(20.0f));
    SetParam(row, D::FadeDist, F(10.0f));
    Billboard* b = Make(row, VECTOR3D(8192, 0, 20000));
    EXPECT_EQ(At(b, 15.0f).colour.a, 128);
    EXPECT_EQ(At(b, 25.0f).colour.a, 63);
    EXPECT_EQ(At(b, 30.0f).colour.a, 0);
    EXPECT_EQ(At(b, 45.0f).colour.a, 0);
}

TEST_F(BillboardTest, TheSpriteLeansTowardTheCameraByItsOffset) {
    const int row = Row(D::kClassId);
    SetParam(row, D::ZOffset, F(0.5f));
    Billboard* b = Make(row, VECTOR3D(8192, 0, 20000));
    const Particle& p = At(b, 10.0f);
    const VECTOR3D centre = b->GetEngineObject()->GetWorldSpaceBSphere().center;
    EXPECT_NEAR(p.position.x, centre.x + 1024.0f, 0.5f);
    EXPECT_NEAR(p.position.z, centre.z, 0.5f);
}

TEST_F(BillboardTest, ASpawnedBillboardFollowsItsSpawnerAndStaysWhenItIsGone) {
    const int row = Row(D::kClassId);
    SetParam(row, D::UpdateObject, 1);
    Object* torch = Place(Ball(10.0f), VECTOR3D(8192, 0, 30000), Row(StaticObjectDef::kClassId), 10.0f);
    ObjInitParams params;
    params.SetSpawner(torch);
    Billboard* b = Make(row, VECTOR3D(8192, 0, 30000), &params);
    EXPECT_EQ(b->GetEngineObject()->RunState(), Object::kRunVisible);
    EXPECT_EQ(b->GetFollowed(), torch);
    EXPECT_EQ(b->RestoreMethod(), QFLObject::kRestoreLeaveOut);
    Move(torch, VECTOR3D(9000, 100, 31000));
    b->Run();
    EXPECT_NEAR(b->GetAnchor().x, 9000.0f, 0.5f);
    EXPECT_NEAR(b->GetEngineObject()->GetPosition().z, 31000.0f, 0.5f);
    g_Land.DisassociateObjectFromLayers(torch);
    torch->SetQFLObject(NullQFLObject::Get());
    torch->Free();
    b->Run();
    EXPECT_NEAR(b->GetAnchor().x, 9000.0f, 0.5f);
    EXPECT_EQ(b->RestoreMethod(), QFLObject::kRestoreAsLevelMinimal);
}

TEST_F(BillboardTest, AllAxesTurnsTheFrameToTheCameraAndYAxisLeavesItUnturned) {
    for (int about : {Billboard::kAllAxes, Billboard::kYAxis}) {
        const int row = Row(D::kClassId);
        SetParam(row, D::UpdateObject, 1);
        SetParam(row, D::RotateAbout, about);
        Billboard* b = Make(row, VECTOR3D(8192, 0, 20000));
        camera->SetPosition(VECTOR3D(8192 + 10 * kLu, 2 * kLu, 20000));
        camera->Moved();
        b->Run();
        const VECTOR3D z = b->GetEngineObject()->GetFrame().NAxis(2);
        if (about == Billboard::kAllAxes) {
            EXPECT_LT(z.x, -0.9f);  // the third axis points away from the camera
        } else {
            EXPECT_NEAR(z.z, 1.0f, 1e-5f);
        }
    }
}

TEST_F(BillboardTest, ABillboardComesBackFromItsRecord) {
    Billboard* fresh = Make(Row(D::kClassId), VECTOR3D());
    // The matrix and axis lengths are the identity's, as a new billboard's are: its place tells a
    // record read from one that was not.
    std::vector<SavedField> fields = {SavedField::Float("x", 100.0f), SavedField::Float("y", 200.0f),
                                      SavedField::Float("z", 300.0f)};
    for (int i = 0; i < 9; ++i)
        fields.push_back(SavedField::Float("matrix", i % 4 == 0 ? 1.0f : 0.0f).AsNew());
    for (int i = 0; i < 3; ++i) fields.push_back(SavedField::Float("inverse length", 1.0f).AsNew());
    for (float v : {110.0f, 220.0f, 330.0f}) fields.push_back(SavedField::Float("anchor", v));
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
    EXPECT_FLOAT_EQ(fresh->GetEngineObject()->GetPosition().y, 200.0f);
    EXPECT_FLOAT_EQ(fresh->GetAnchor().y, 220.0f);
    EXPECT_NE(fresh->GetEngineObject()->GetParticleSystem(), nullptr);
}

// Twenty minutes of 40 billboards, half following torches that wander, under a camera that
// wanders among them and now and then stands on one: every sprite keeps a size between its
// smallest and largest, an alpha between none and full and a frame of numbers.
TEST_F(BillboardTest, TwentyMinutesOfFortyBillboardsUnderAWanderingCameraStayInRange) {
    std::mt19937 random(40u);
    const auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(random() % 10001u) / 10000.0f;
    };
    const int torchRow = Row(StaticObjectDef::kClassId);
    struct Placed {
        Billboard* billboard;
        Object* torch;
        float smallest, largest;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 40; ++i) {
        const int row = Row(D::kClassId);
        const float smallest = uniform(0.5f, 2.0f), largest = smallest + uniform(0.0f, 4.0f);
        SetParam(row, D::MinSize, F(smallest));
        SetParam(row, D::MaxSize, F(largest));
        SetParam(row, D::MinDist, F(uniform(-1.0f, 10.0f)));
        SetParam(row, D::MaxDist, F(uniform(-1.0f, 40.0f)));
        SetParam(row, D::DropoffDist, F(uniform(-1.0f, 30.0f)));
        SetParam(row, D::FadeDist, F(uniform(0.5f, 10.0f)));
        SetParam(row, D::ZOffset, F(uniform(0.0f, 0.5f)));
        SetParam(row, D::RotateAbout, i % 3 == 0 ? Billboard::kYAxis : Billboard::kAllAxes);
        const VECTOR3D at(uniform(kLu, 15 * kLu), 0, uniform(kLu, 15 * kLu));
        Object* torch = nullptr;
        ObjInitParams params;
        if (i % 2 == 0) {
            SetParam(row, D::UpdateObject, 1);
            torch = Place(Ball(10.0f), at, torchRow, 10.0f);
            params.SetSpawner(torch);
        }
        placed.push_back({Make(row, at, &params), torch, smallest, largest});
        params.ReleaseSpawner();
    }
    const int frames = testsupport::VolumeTurns(20 * 60 * 10);
    VECTOR3D view(8 * kLu, kLu, 8 * kLu);
    for (int frame = 0; frame < frames; ++frame) {
        if (frame % 97 == 0) {
            // The camera stands exactly where a sprite is.
            view = placed[random() % placed.size()].billboard->GetEngineObject()->GetPosition();
        } else {
            view += VECTOR3D(uniform(-300.0f, 300.0f), uniform(-50.0f, 50.0f), uniform(-300.0f, 300.0f));
        }
        camera->SetPosition(view);
        camera->Moved();
        for (Placed& p : placed) {
            if (p.torch && frame % 5 == 0)
                Move(p.torch, p.torch->GetPosition() +
                                  VECTOR3D(uniform(-100.0f, 100.0f), 0, uniform(-100.0f, 100.0f)));
            Object* o = p.billboard->GetEngineObject();
            if (o->DoesRun() || o->RunState() == Object::kRunVisible) p.billboard->Run();
            Particle& sprite = Sprite(p.billboard);
            BillboardParticle::UpdateParticle(sprite, o);
            ASSERT_TRUE(std::isfinite(sprite.size)) << "frame " << frame;
            ASSERT_GE(sprite.size, p.smallest * kLu - 1.0f) << "frame " << frame;
            ASSERT_LE(sprite.size, p.largest * kLu + 1.0f) << "frame " << frame;
            ASSERT_LE(sprite.colour.a, 128) << "frame " << frame;
            for (int k = 0; k < 3; ++k) {
                const VECTOR3D axis = o->GetFrame().GetAxis(k);
                const VECTOR3D at = sprite.position;
                ASSERT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z))
                    << "frame " << frame;
                ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
                    << "frame " << frame;
            }
        }
    }
}

}  // namespace billboardtest_cpp
}  // namespace
}  // namespace leveltest
