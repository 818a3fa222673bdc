// Morphing models: the registry rows, the set-up's refusals, blends forwards, backwards and looping
// through key models, the generator at its time in either direction, the fade, a start by message,
// the blend only while drawn, key models of another vertex count refused, a set-time message of no
// length ignored, and the record with the position, direction and stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/GameMessage.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Scenery/MorphingModel.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"
#include "support/Volume.h"

namespace leveltest {
namespace {
namespace morphingmodeltest_cpp {

using gametest::F;
using testsupport::ParamRow;
using testsupport::SavedField;
using D = MorphingModelDef;

const ParamRow kRows[] = {
    {D::kClassId, 0, "AutoStart", nullptr, 'i', 0},
    {D::kClassId, 1, "Looping", nullptr, 'i', 0},
    {D::kClassId, 2, "DestroyWhenEnded", nullptr, 'i', 0},
    {D::kClassId, 3, "SingleLandLink", nullptr, 'i', 0},
    {D::kClassId, 4, "Models", nullptr, '-', 0},
    {D::kClassId, 5, "MorphTimes", "Morph Time to Next Model", '-', 0},
    {D::kClassId, 6, "Sound", "Sounds (chosen randomly)", '-', 0},
    {D::kClassId, 7, "StopSound", nullptr, 'i', 0},
    {D::kClassId, 8, "FadeFrame", "Fadeout frame (0 = don't fade)", 'i', 0},
    {D::kClassId, 9, "UseBoundInfo", nullptr, 'i', 0},
    {D::kClassId, 10, "GenTime", nullptr, 'f', 0.0f},
    {D::kClassId, 11, "Generator", nullptr, '-', 0},
    {D::kClassId, 12, "MsgOn", "Message to Turn On ", 'i', 1},
    {D::kClassId, 13, "MsgOff", nullptr, 'i', 2},
    {D::kClassId, 14, "MsgReverse", nullptr, 'i', 7},
};

TEST(MorphingModelRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

bool Said(const char* text) {
    bool found = false;
    for (const std::string& e : ErrorSink::Take()) found = found || e.find(text) != std::string::npos;
    return found;
}

class MorphingModelTest : public LevelObjectTest {
protected:
    void TearDown() override {
        // The morphs' own models are copies of the keys and hold them: they go first.
        // The cache's most recent unit may be such a copy: flushing it while the keys are held
        // lets it go without freeing a key inside the flush.
        for (auto& g : game)
            if (Object* o = g->GetEngineObject()) o->FreeModel(false, false);
        g_Modeldb.FlushAll(false, 0);
        for (Model* m : keys) m->Release();
        keys.clear();
        LevelObjectTest::TearDown();
    }
    // A key model of two vertices: (0, h, 0) and (w, 0, 0).
    int Key(float h, float w = 100.0f, int vertices = 2) {
        StaticModel* m = g_Modeldb.CreateUniqueStaticModel(nullptr);
        m->AllocateVertices(vertices);
        for (int i = 0; i < vertices; ++i)
            m->GetVertices()[i] = VECTOR3D(i == 1 ? w : 0.0f, i == 0 ? h : 0.0f, 0);
        m->ComputeBoundingBox();
        m->ComputeBoundingSphere();
        keys.push_back(m);
        return static_cast<int>(m->GetID());
    }
    void SetList(int row, int index, const std::vector<int>& values) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + static_cast<int>(values.size())));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = values.empty() ? 0 : (static_cast<int>(values.size()) << 16) | count;
        std::copy(values.begin(), values.end(), data + count);
    }
    int MorphRow(const std::vector<int>& models, const std::vector<float>& times, bool looping = false) {
        const int row = Row(D::kClassId);
        SetParam(row, D::AutoStart, 1);
        SetParam(row, D::Looping, looping ? 1 : 0);
        SetList(row, D::Models, models);
        std::vector<int> t;
        for (float f : times) t.push_back(F(f));
        SetList(row, D::MorphTimes, t);
        return row;
    }
    MorphingModel* Make(int row, int expect = 0) {
        MorphingModel* m = Put<MorphingModel>(row, VECTOR3D(8192, 0, 8192), Ball(100.0f), 100.0f);
        EXPECT_EQ(m->Initialize(nullptr), expect);
        return m;
    }
    // Frames of a tenth of a second, the morph seen in each unless told otherwise.
    void Frames(MorphingModel* m, int n, bool seen = true) {
        for (int i = 0; i < n; ++i) {
            Advance(100);
            m->GetEngineObject()->SetRendered(seen);
            if (!m->GetEngineObject()->IsDestroyed()) m->Run();
        }
    }
    static float Height(MorphingModel* m) {
        Model* own = m->GetEngineObject()->GetModel(0);
        if (!own) return NAN;
        const float h = own->GetVertices()[0].y;
        own->Release();
        return h;
    }

    std::vector<Model*> keys;
};

TEST_F(MorphingModelTest, ASetUpThatCannotMorphIsRefusedWithItsReason) {
    const int a = Key(0), b = Key(100);
    struct Case {
        std::vector<int> models;
        std::vector<float> times;
        bool looping, destroy;
        const char* said;
    } cases[] = {
        {{a}, {}, false, false, " You need at least two models."},
        {{a, b}, {1.0f}, true, false, " The # of time params should match the # of models."},
        {{a, b}, {1.0f, 1.0f}, false, false, " The # of time params should be one less than of the models."},
        {{a, b}, {1.0f, 1.0f}, true, true, " Cannot destroy when reaching the end since it is set to loop."},
        {{a, b, a}, {1.0f, 0.0f}, false, false, " Morphing time must be a positive value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const int row = MorphRow(c.models, c.times, c.looping);
        SetParam(row, D::DestroyWhenEnded, c.destroy ? 1 : 0);
        ErrorSink::Take();
        Make(row, -18);
        EXPECT_TRUE(Said(c.said));
    }
}

TEST_F(MorphingModelTest, ThreeModelsBlendInTurnAndTheMorphStopsOnTheLast) {
    MorphingModel* m = Make(MorphRow({Key(0), Key(1000), Key(3000)}, {2.0f, 2.0f}));
    EXPECT_FLOAT_EQ(m->GetTotalTime(), 4.0f);
    Frames(m, 10);
    EXPECT_NEAR(Height(m), 500.0f, 1.0f);
    Frames(m, 20);
    EXPECT_NEAR(Height(m), 2000.0f, 1.0f);
    EXPECT_EQ(m->GetCurrentSegment(), 1);
    Frames(m, 15);
    EXPECT_NEAR(Height(m), 3000.0f, 1.0f);
    EXPECT_TRUE(m->GetFlags() & MorphingModel::kStopped);
    // The bounds follow the blended vertices.
    Model* own = m->GetEngineObject()->GetModel(0);
    EXPECT_NEAR(own->GetBoundingBox().edge[1].y, 3000.0f, 1.0f);
    own->Release();
}

TEST_F(MorphingModelTest, ALoopBlendsBackToTheFirstAndAReverseTurnsTheBlendBack) {
    MorphingModel* m = Make(MorphRow({Key(0), Key(1000), Key(2000)}, {1.0f, 1.0f, 1.0f}, true));
    Frames(m, 25);
    EXPECT_NEAR(Height(m), 1000.0f, 1.0f);  // halfway from model 2 back to model 0
    Frames(m, 10);
    EXPECT_NEAR(Height(m), 500.0f, 1.0f);  // round again
    m->HandleMessageReverse(nullptr);
    Frames(m, 3);
    EXPECT_NEAR(Height(m), 200.0f, 1.0f);
    Frames(m, 4);  // back past 0 to 2.8 s: the loop wraps to the end
    EXPECT_NEAR(Height(m), 400.0f, 1.0f);
}

TEST_F(MorphingModelTest, TheGeneratorIsSpawnedEachTimeTheMorphPassesItsTime) {
    const int generator = Row(ObjectGeneratorDef::kClassId);
    gametest::IdleGeneratorRow(generator);
    const int row = MorphRow({Key(0), Key(1000)}, {3.0f});
    SetParam(row, D::GenTime, F(1.5f));
    SetParam(row, D::Generator, generator);
    MorphingModel* m = Make(row);
    Frames(m, 14);
    EXPECT_EQ(MadeFrom(generator).size(), 0u);
    Frames(m, 2);
    EXPECT_EQ(MadeFrom(generator).size(), 1u);
    Frames(m, 5);
    m->HandleMessageReverse(nullptr);
    Frames(m, 10);
    EXPECT_EQ(MadeFrom(generator).size(), 2u);
}

TEST_F(MorphingModelTest, AFadeFromItsFrameReachesNothingAtTheEnd) {
    const int row = MorphRow({Key(0), Key(1000), Key(2000)}, {2.0f, 2.0f});
    SetParam(row, D::FadeFrame, 1);
    MorphingModel* m = Make(row);
    Frames(m, 19);
    EXPECT_FLOAT_EQ(m->GetEngineObject()->GetAlphaModulate(), 1.0f);
    // The fade begins with the second segment, at 2 s or the frame after.
    Frames(m, 11);
    EXPECT_NEAR(m->GetEngineObject()->GetAlphaModulate(), 0.5f, 0.06f);
    Frames(m, 9);
    EXPECT_NEAR(m->GetEngineObject()->GetAlphaModulate(), 0.0f, 0.06f);
}

TEST_F(MorphingModelTest, AStoppedMorphWaitsForItsMessageAndAnUnseenOneKeepsTime) {
    const int row = MorphRow({Key(0), Key(1000)}, {2.0f});
    SetParam(row, D::AutoStart, 0);
    MorphingModel* m = Make(row);
    Frames(m, 5);
    EXPECT_FLOAT_EQ(m->GetCurrentTime(), 0.0f);
    m->GetEngineObject()->SetRendered(true);
    m->HandleMessageOn(nullptr);
    EXPECT_GT(m->GetCurrentTime(), 0.0f);
    const float shown = Height(m);
    Frames(m, 5, false);
    EXPECT_NEAR(m->GetCurrentTime(), 0.6f, 0.02f);
    EXPECT_FLOAT_EQ(Height(m), shown);
    Frames(m, 1);
    EXPECT_NEAR(Height(m), 350.0f, 1.0f);
    m->HandleMessageOff(nullptr);
    Frames(m, 5);
    EXPECT_NEAR(m->GetCurrentTime(), 0.7f, 0.02f);
}

TEST_F(MorphingModelTest, AKeyModelOfAnotherVertexCountIsRefused) {
    MorphingModel* m = Make(MorphRow({Key(0), Key(1000, 100.0f, 1)}, {1.0f}));
    ErrorSink::Take();
    Frames(m, 5);
    EXPECT_TRUE(Said(" Every model must have as many vertices as the first."));
    EXPECT_TRUE(m->GetFlags() & MorphingModel::kStopped);
    EXPECT_FLOAT_EQ(Height(m), 0.0f);
}

TEST_F(MorphingModelTest, ASetTimeMessageChangesItsSegmentAndOneOfNoLengthIsIgnored) {
    MorphingModel* m = Make(MorphRow({Key(0), Key(1000), Key(2000)}, {2.0f, 2.0f}));
    struct SetTime {
        GameMessage header{MorphingModel::kMsgSetTime, nullptr};
        int32_t segment;
        float time;
    };
    for (const auto& [segment, time, total] : std::vector<std::tuple<int, float, float>>{
             {1, 3.0f, 5.0f}, {0, 0.0f, 5.0f}, {1, -1.0f, 5.0f}, {5, 9.0f, 5.0f}}) {
        SetTime message;
        message.segment = segment;
        message.time = time;
        Param_Message p{nullptr, &message.header, sizeof message};
        m->HandleMessageSetTime(&p);
        EXPECT_FLOAT_EQ(m->GetTotalTime(), total) << segment << " " << time;
    }
    Frames(m, 30);
    EXPECT_FALSE(std::isnan(Height(m)));
}

TEST_F(MorphingModelTest, AMorphComesBackFromItsRecordWithItsTimeDirectionAndStop) {
    const int row = MorphRow({Key(0), Key(1000), Key(0)}, {4.0f, 4.0f, 4.0f}, true);
    Object* parent = Place(Ball(10.0f), VECTOR3D(1, 2, 3), Row(StaticObjectDef::kClassId), 10.0f);
    MorphingModel* fresh = Make(row);
    testsupport::ExpectSaveRoundTrip(*fresh,
                                     {
                                         SavedField::Link("parent", parent),
                                         // The count is the template's, as Initialize made it.
                                         SavedField::Int("time count", 3).AsNew(),
                                         SavedField::Float("time 0", 1.0f),
                                         SavedField::Float("time 1", 2.0f),
                                         SavedField::Float("time 2", 3.0f),
                                         SavedField::Float("current time", 2.5f),
                                         SavedField::Int("stopped, direction", MorphingModel::kStopped),
                                     });
    EXPECT_FLOAT_EQ(fresh->GetTotalTime(), 6.0f);
    EXPECT_FLOAT_EQ(fresh->GetCurrentTime(), 2.5f);
    // The template's looping comes back as Initialize takes it; the direction and stop as saved.
    EXPECT_TRUE(fresh->GetFlags() & MorphingModel::kLooping);
    EXPECT_FALSE(fresh->GetFlags() & MorphingModel::kForwards);
    EXPECT_TRUE(fresh->GetFlags() & MorphingModel::kStopped);
}

// Twenty minutes of 30 morphs of three keys, looping or not, seen or not, reversed, stopped and
// started again at random: no vertex ever stops being a number or leaves the keys' span, and a
// save and load every two minutes gives each morph back its time, direction and stop.
TEST_F(MorphingModelTest, TwentyMinutesOfThirtyMorphsKeepTheirNumbersAndTheirRecords) {
    std::vector<MorphingModel*> morphs;
    for (int i = 0; i < 30; ++i) {
        const float base = 100.0f * float(i);
        const bool looping = i % 3 != 0;
        // A loop has a time for each key, the last back to the first; a morph that stops, one fewer.
        std::vector<float> times{0.5f + 0.25f * float(i % 7), 1.0f + 0.1f * float(i % 5)};
        if (looping) times.push_back(0.75f);
        const int row = MorphRow({Key(base), Key(base + 1000.0f), Key(base + 300.0f)}, times, looping);
        morphs.push_back(Make(row));
    }
    std::mt19937 random(1230u);
    int loads = 0, stops = 0;
    const int frames = testsupport::VolumeTurns(20 * 60 * 10);
    for (int frame = 1; frame <= frames; ++frame) {
        Advance(100);
        for (size_t i = 0; i < morphs.size(); ++i) {
            MorphingModel* m = morphs[i];
            switch (random() % 200) {
                case 0:
                    m->HandleMessageReverse(nullptr);
                    break;
                case 1:
                    m->HandleMessageOff(nullptr);
                    break;
                case 2:
                case 3:
                    m->HandleMessageOn(nullptr);
                    break;
                default:
                    break;
            }
            m->GetEngineObject()->SetRendered(random() % 4 != 0);
            m->Run();
            stops += (m->GetFlags() & MorphingModel::kStopped) != 0;
            // A loaded morph makes its own model again when it is next seen.
            Model* own = m->GetEngineObject()->GetModel(0);
            if (!own) continue;
            const float h = own->GetVertices()[0].y, base = 100.0f * float(i);
            own->Release();
            ASSERT_TRUE(std::isfinite(h)) << "morph " << i << " frame " << frame;
            ASSERT_GE(h, base - 0.5f) << "morph " << i << " frame " << frame;
            ASSERT_LE(h, base + 1000.5f) << "morph " << i << " frame " << frame;
        }
        if (frame % (2 * 60 * 10) != 0) continue;
        for (MorphingModel* m : morphs) {
            const float time = m->GetCurrentTime();
            const unsigned int flags = m->GetFlags();
            const std::vector<unsigned char> record = testsupport::detail::SaveRecord(*m);
            DataResource in(eDataResourceRead, 0, const_cast<unsigned char*>(record.data()),
                            static_cast<unsigned int>(record.size()), false);
            ASSERT_EQ(m->Load(&in), 0);
            ASSERT_EQ(in.BytesRead(), record.size());
            ASSERT_EQ(m->GetCurrentTime(), time);
            ASSERT_EQ(m->GetFlags() &
                          (MorphingModel::kStopped | MorphingModel::kForwards | MorphingModel::kLooping),
                      flags & (MorphingModel::kStopped | MorphingModel::kForwards | MorphingModel::kLooping));
            ASSERT_EQ(testsupport::detail::SaveRecord(*m), record);
        }
        ++loads;
    }
    EXPECT_EQ(loads, frames / (2 * 60 * 10));
    EXPECT_GT(stops, 0);
}

}  // namespace morphingmodeltest_cpp
}  // namespace
}  // namespace leveltest
