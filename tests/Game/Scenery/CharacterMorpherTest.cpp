// Character morphers: the registry rows, the kinds found by model name and kept for the program,
// the refusals, the cross-fade around the half, the eased fraction, the vertex blend, the hand-over
// at the end, and the source's shadow and opacity given back on every end, a loaded morph included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Player/CameraSubject.h"
#include "Game/Scenery/CharacterMorpher.h"
#include "support/DefinitionTable.h"
#include "support/GameObjectTestSupport.h"
#include "support/SaveRoundTrip.h"
#include "support/Volume.h"

namespace {
namespace charactermorphertest_cpp {

using animtest::Id;
using gametest::F;
using testsupport::ParamRow;
using D = CharacterMorpherDef;

const ParamRow kRows[] = {
    {D::kClassId, 0, "StartObject", "Starting Object", '-', 0},
    {D::kClassId, 1, "MorphAnim", "Our Model's Morph Animation (optional)", '-', 0},
    {D::kClassId, 2, "MorphTime", "Morph Time (Duration, sec.)", 'f', 2.0f},
    {D::kClassId, 3, "MorphStyle", "Morph Style", 'i', 0},
};

TEST(CharacterMorpherRegistryTest, EveryParameterHasTheTablesKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

TEST(CharacterMorpherFractionTest, LinearOrEasedAtBothEnds) {
    EXPECT_FLOAT_EQ(CharacterMorpher::Fraction(0.5f, 2.0f, CharacterMorpher::kLinear), 0.25f);
    EXPECT_FLOAT_EQ(CharacterMorpher::Fraction(1.0f, 2.0f, CharacterMorpher::kSineSpline), 0.5f);
    const auto eased = [](float t) {
        return CharacterMorpher::Fraction(t, 2.0f, CharacterMorpher::kSineSpline);
    };
    EXPECT_LT(eased(0.1f) - eased(0.0f), eased(1.05f) - eased(0.95f)) << "slowest at the start";
    EXPECT_LT(eased(2.0f) - eased(1.9f), eased(1.05f) - eased(0.95f)) << "and at the end";
}

constexpr uint16_t kRage = 1, kHalvex = 2, kPlain = 3, kMotion = 10;

// A figure of three nodes whose first vertex stands at `first`.
tools::ModelUnitResources FigureUnit(const std::string& name, const tools::Vec3& first) {
    tools::ModelUnitResources r = animtest::CharacterUnit(animtest::Skeleton(3), name);
    std::vector<tools::Vec3> positions = {first, {0.0f, 0.1f, 0.0f}, {0.0f, 0.2f, 0.0f}};
    for (auto& [type, bytes] : r.resources)
        if (type == tools::kModelVerticesType) bytes = tools::EncodeModelVertices(positions, {});
    return r;
}

// A player stand-in: the camera's transparency it keeps, as the hero does.
class Subject : public QFLObject, public CameraSubject {
public:
    explicit Subject(Object* o) : QFLObject(o) {}
    float GetCameraAlpha() const override { return alpha; }
    void SetCameraAlpha(float a) override { alpha = a; }
    Object* GetCameraCombatTarget() override { return nullptr; }
    bool IsCameraTargetHostile(Object*, float) override { return false; }
    float alpha = 1.0f;
};

inline unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

class CharacterMorpherTest : public animtest::AnimFixture {
protected:
    static constexpr DatabaseID kRowDb = 0x74;

    void SetUp() override {
        AnimFixture::SetUp();
        AnimClock::Restore();
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        Write({{kRage, FigureUnit("hero_RageMode", {1.0f, 0.0f, 0.0f})},
               {kHalvex, FigureUnit("guard_Halvex2", {0.0f, 0.0f, 3.0f})},
               {kPlain, FigureUnit("plain", {0.0f, 0.0f, 0.0f})}},
              {{kMotion, animtest::Motion(3, 1.0f, 0.1f, 0.5f, 0.0f)}});
        for (uint16_t c : {kRage, kHalvex, kPlain})
            if (Character* loaded = LoadCharacter(c)) loaded->Release();
        if (Animation* a = LoadAnimation(kMotion)) a->Release();
        g_uiNow = 1000;
        SetMillisecondClock(&Now);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        m_fMaxStep = g_GameState.GetMaxTimeStep();
        g_GameState.SetMaxTimeStep(0.125f);
        g_GameState.UpdateTime();
        morpherRow = Row(2.0f);
    }
    void TearDown() override {
        for (auto& o : placed) {
            g_ObjectManager.RemoveFromDestroyQueue(o.get());
            o->SetQFLObject(NullQFLObject::Get());
        }
        game.clear();
        g_ObjectManager.SetPlayerObject(nullptr);
        for (auto& o : placed) o->Free();
        placed.clear();
        for (auto it = dbs.rbegin(); it != dbs.rend(); ++it) g_Templatedb.RemoveDatabase(*it);
        dbs.clear();
        TemplateDataBase::SetDefinitionLookup(nullptr);
        g_GameState.SetMaxTimeStep(m_fMaxStep);
        SetMillisecondClock(nullptr);
        AnimFixture::TearDown();
    }
    int Row(float seconds, int style = CharacterMorpher::kLinear, uint32_t anim = 0) {
        const DatabaseID db = static_cast<DatabaseID>(kRowDb + dbs.size());
        dbs.push_back(db);
        return gametest::AddRow(
            db, D::kClassId,
            gametest::TemplateValues(D::kClassId, {{D::MorphTime, F(seconds)},
                                                   {D::MorphStyle, style},
                                                   {D::MorphAnim, static_cast<int>(anim)}}));
    }
    // An object of the row (none: the morpher's) with an actor of the character when given one.
    Object* Figure(uint16_t character, int row = -1) {
        placed.push_back(std::make_unique<Object>());
        Object* o = placed.back().get();
        SimpleFrame f;
        f.position = VECTOR3D(4096.0f, 0.0f, 2048.0f * static_cast<float>(placed.size()));
        o->MakeObject(row < 0 ? morpherRow : row, g_Templatedb(row < 0 ? morpherRow : row), &f, true);
        if (character) {
            o->SetModelID(Id(character));
            o->SetFlags(1u);
            Actor* a = Actor::Create(o);
            Character* c = LoadCharacter(character);
            a->SetObject(o, c);
            if (c) c->Release();
            o->SetActor(a);
        }
        return o;
    }
    Object* Source(uint16_t character = kRage) {
        Object* o = Figure(character);
        o->CastShadow(true);
        return o;
    }
    // A morpher of the row with the other character, made a child of the source.
    CharacterMorpher* Morph(Object* source, int row, uint16_t character = kHalvex, int type = 7,
                            int expect = 0) {
        CharacterMorpher* m = Bare(row, character);
        ObjInitParams params;
        params.SetParamType(static_cast<unsigned short>(type));
        params.SetParent(source);
        EXPECT_EQ(m->Initialize(&params), expect);
        return m;
    }
    // A morpher of the row with the other character, not set up.
    CharacterMorpher* Bare(int row, uint16_t character = kHalvex) {
        Object* o = Figure(character, row);
        auto made = std::make_unique<CharacterMorpher>(o);
        CharacterMorpher* m = made.get();
        o->SetQFLObject(m);
        game.push_back(std::move(made));
        return m;
    }
    // Updates of an eighth of a second (a step the game's clock gives exactly) over `ms`.
    static void Step(CharacterMorpher* m, unsigned int ms) {
        for (unsigned int done = 0; done < ms; done += 125) {
            g_uiNow += 125;
            g_GameState.UpdateTime();
            m->Detect();
        }
    }
    static VECTOR3D SkinVertex(Object* o) { return o->GetActor()->GetActorSkin(false)[0]; }
    // The vertex as the last update left it, not skinned again.
    static VECTOR3D LeftVertex(Object* o) { return o->GetActor()->GetSkin()->GetSkin()[0]; }
    static std::string ModelName(Object* o) {
        Model* m = o->GetModel(eIsNotAsync);
        std::string name = m ? m->GetName() : "";
        if (m) m->Release(0);
        return name;
    }

    int morpherRow = -1;
    float m_fMaxStep = 0.1f;
    std::vector<DatabaseID> dbs;
    std::vector<std::unique_ptr<Object>> placed;
    std::vector<std::unique_ptr<QFLObject>> game;
};

TEST_F(CharacterMorpherTest, KindsAreFoundByModelNameAndStayListedWhenAMorpherGoes) {
    Object* source = Source();
    CharacterMorpher* first = Morph(source, morpherRow);
    CharacterMorpher* second = Morph(Source(kHalvex), morpherRow, kRage);
    EXPECT_EQ(CharMorphArray::GetListCount(), 2) << "each kind listed once";
    const int rage = CharMorphArray::FindInList("actors/hero_RageMode_v2");
    ASSERT_GE(rage, 0);
    EXPECT_STREQ(CharMorphArray::GetArrayFromList(rage)->GetModelName(), "RageMode");
    EXPECT_EQ(CharMorphArray::GetArrayFromList(rage)->GetCount(), 1);
    EXPECT_EQ(CharMorphArray::GetArrayFromList(rage)->GetTable()[0], 0);
    EXPECT_EQ(CharMorphArray::FindInList("guard_halvex2"), -1) << "the name's case counts";
    EXPECT_EQ(CharMorphArray::GetArrayFromList(2), nullptr);
    EXPECT_EQ(CharMorphArray::GetArrayFromList(-1), nullptr);

    // One morpher ends; the other still finds both kinds and blends.
    Object* gone = first->GetEngineObject();
    game.erase(game.begin());
    gone->SetQFLObject(NullQFLObject::Get());
    EXPECT_EQ(CharMorphArray::GetListCount(), 2);
    Step(second, 500);
    EXPECT_FALSE(second->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(source->ShouldCastShadow()) << "the destroyed morpher gave its source the shadow back";
}

TEST_F(CharacterMorpherTest, ARecordOrFiguresThatCannotMorphAreRefused) {
    struct Case {
        const char* what;
        uint16_t sourceCharacter, morphCharacter;
        int type;
    } cases[] = {{"another creation record", kRage, kHalvex, 1},
                 {"a source without an actor", 0, kHalvex, 7},
                 {"a morpher without an actor", kRage, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* source = Figure(c.sourceCharacter);
        CharacterMorpher* m = Morph(source, morpherRow, c.morphCharacter, c.type, -6);
        EXPECT_TRUE(m->GetEngineObject()->IsDestroyed());
    }
    // Without a kind for the source's model, the first complete update ends it unchanged.
    Object* plain = Source(kPlain);
    CharacterMorpher* m = Morph(plain, morpherRow);
    EXPECT_FALSE(plain->ShouldCastShadow());
    Step(m, 100);
    EXPECT_TRUE(m->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(plain->ShouldCastShadow());
    EXPECT_FLOAT_EQ(plain->GetAlphaModulate(), 1.0f);
    EXPECT_NE(ModelName(plain).find("plain"), std::string::npos);
}

// The morph fades in to the half while the source stays opaque, then jumps to opaque while the
// source goes on fading from the half; the first vertices of both meet by the fraction, and the
// morph stands where the source stands.
TEST_F(CharacterMorpherTest, TheMorphFadesInToTheHalfAndTheSourceOutAfterIt) {
    Object* source = Source();
    source->GetFrameDirty().SetPosition(VECTOR3D(1000.0f, 20.0f, 3000.0f));
    CharacterMorpher* m = Morph(source, morpherRow);
    Object* self = m->GetEngineObject();
    EXPECT_TRUE(self->IsNotCollideable());
    EXPECT_TRUE(self->ShouldCastShadow());
    EXPECT_TRUE(self->NoAlphaShadow());
    EXPECT_TRUE(self->IsZBiasSet());
    EXPECT_FALSE(source->ShouldCastShadow());
    // The first update blends the first vertices by its fraction, 1/16.
    const VECTOR3D p = SkinVertex(source), q = SkinVertex(self);
    EXPECT_GT((p - q).Mag(), 0.01f) << "the vertices to blend differ";
    Step(m, 125);
    const VECTOR3D blended = p * (15.0f / 16.0f) + q * (1.0f / 16.0f);
    for (Object* o : {source, self}) {
        EXPECT_NEAR(LeftVertex(o).x, blended.x, 1e-4f);
        EXPECT_NEAR(LeftVertex(o).y, blended.y, 1e-4f);
        EXPECT_NEAR(LeftVertex(o).z, blended.z, 1e-4f);
    }
    struct Case {
        unsigned int ms;
        float morph, source;
    } cases[] = {{375, 0.25f, 1.0f}, {500, 0.5f, 1.0f}, {125, 1.0f, 0.4375f}, {625, 1.0f, 0.125f}};
    for (const Case& c : cases) {
        Step(m, c.ms);
        SCOPED_TRACE(m->GetMorphTime());
        EXPECT_NEAR(self->GetAlphaModulate(), c.morph, 1e-6f);
        EXPECT_NEAR(source->GetAlphaModulate(), c.source, 1e-6f);
        EXPECT_EQ(self->GetPosition().x, 1000.0f) << "where the source stands";
        EXPECT_EQ(self->GetPosition().z, 3000.0f);
    }
}

// At the end the source takes the morph's model and its motion where the morph has it, gets its
// shadow and opacity back, and the morpher goes; a player's transparency stays its own.
TEST_F(CharacterMorpherTest, AtTheEndTheSourceTakesTheModelAndMotionAndItsShadowBack) {
    Object* source = Source();
    auto player = std::make_unique<Subject>(source);
    source->SetQFLObject(player.get());
    g_ObjectManager.SetPlayerObject(source);
    CharacterMorpher* m = Morph(source, Row(1.0f, CharacterMorpher::kLinear, Id(kMotion)));
    Object* self = m->GetEngineObject();
    EXPECT_EQ(self->GetActor()->GetAnimID(0), Id(kMotion));
    player->alpha = 3.0f;
    Step(m, 375);
    EXPECT_FLOAT_EQ(player->alpha, 1.0f) << "capped at opaque in the first half";
    Step(m, 375);
    EXPECT_FLOAT_EQ(player->alpha, 1.0f) << "lowered for the frame, then back";
    EXPECT_NEAR(source->GetAlphaModulate(), 0.25f, 1e-4f);
    self->GetActor()->UpdateAnimationTimes();
    const float into = self->GetActor()->GetAnimTime(0);
    Step(m, 375);
    EXPECT_TRUE(self->IsDestroyed());
    EXPECT_NE(ModelName(source).find("Halvex2"), std::string::npos);
    EXPECT_EQ(source->GetActor()->GetAnimID(0), Id(kMotion));
    EXPECT_NEAR(source->GetActor()->GetAnimTime(0), into, 1e-4f);
    EXPECT_TRUE(source->ShouldCastShadow());
    EXPECT_FLOAT_EQ(source->GetAlphaModulate(), 1.0f);
    source->SetQFLObject(NullQFLObject::Get());
}

// A morph loaded half-way goes on from its saved time with its saved source and ends as it would
// have, handing over the model and giving the source its shadow back.
TEST_F(CharacterMorpherTest, ALoadedMorphGoesOnFromItsTimeAndEndsGivingTheShadowBack) {
    Object* source = Source();
    source->CastShadow(false);  // as the morph that was saved left it
    CharacterMorpher* loaded = Bare(morpherRow);
    testsupport::ExpectSaveRoundTrip(*loaded, {testsupport::SavedField::Float("morph time", 1.25f),
                                               testsupport::SavedField::Link("source", source)});
    EXPECT_FLOAT_EQ(loaded->GetMorphTime(), 1.25f);
    EXPECT_EQ(loaded->GetSource(), source);
    Step(loaded, 250);
    EXPECT_FALSE(loaded->GetEngineObject()->IsDestroyed());
    EXPECT_NEAR(source->GetAlphaModulate(), 0.25f, 1e-4f) << "on from its time";
    Step(loaded, 500);
    EXPECT_TRUE(loaded->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(source->ShouldCastShadow());
    EXPECT_NE(ModelName(source).find("Halvex2"), std::string::npos);
}

// Twenty minutes of morphs on five figures, two at a time, each figure turning into the other kind
// and back: no vertex ever becomes a number that is not one, every source has its shadow back when
// its morph ends, and a morph saved and loaded every two minutes goes on from the time it had.
TEST_F(CharacterMorpherTest, TwentyMinutesOfMorphsTwoAtATimeKeepShadowsAndNumbers) {
    std::vector<Object*> figures;
    for (int i = 0; i < 5; ++i) figures.push_back(Source(i % 2 ? kHalvex : kRage));
    struct Running {
        CharacterMorpher* morph;
        Object* source;
    };
    std::vector<Running> running;
    const auto retire = [&](CharacterMorpher* m) {
        Object* o = m->GetEngineObject();
        g_ObjectManager.RemoveFromDestroyQueue(o);
        o->SetQFLObject(NullQFLObject::Get());
        game.erase(std::find_if(game.begin(), game.end(), [m](const auto& g) { return g.get() == m; }));
        o->Free();
        placed.erase(std::find_if(placed.begin(), placed.end(), [o](const auto& p) { return p.get() == o; }));
    };
    int next = 0, ended = 0, loads = 0;
    const int frames = testsupport::VolumeTurns(20 * 60 * 8);
    for (int frame = 0; frame < frames; ++frame) {
        while (running.size() < 2) {
            Object* source = figures[static_cast<size_t>(next++ % 5)];
            bool busy = false;
            for (const Running& r : running) busy = busy || r.source == source;
            if (busy) continue;
            const bool rage = ModelName(source).find("RageMode") != std::string::npos;
            running.push_back({Morph(source, morpherRow, rage ? kHalvex : kRage), source});
        }
        if (frame % (2 * 60 * 8) == 0 && frame > 0) {
            // The first running morph is saved and goes on as its loaded copy.
            Running& r = running.front();
            const float time = r.morph->GetMorphTime();
            CharacterMorpher* loaded =
                Bare(morpherRow, ModelName(r.source).find("RageMode") != std::string::npos ? kHalvex : kRage);
            // A morph begun this frame saves the time a new one does.
            const testsupport::SavedField saved = testsupport::SavedField::Float("morph time", time);
            testsupport::ExpectSaveRoundTrip(*loaded, {time == 0.0f ? saved.AsNew() : saved,
                                                       testsupport::SavedField::Link("source", r.source)});
            ASSERT_EQ(loaded->GetMorphTime(), time);
            ASSERT_EQ(loaded->GetSource(), r.source);
            retire(r.morph);
            r.source->CastShadow(false);  // as the loaded source's own record has it
            r.morph = loaded;
            ++loads;
        }
        g_uiNow += 125;
        g_GameState.UpdateTime();
        for (size_t k = 0; k < running.size();) {
            CharacterMorpher* m = running[k].morph;
            m->Detect();
            for (Object* o : {running[k].source, m->GetEngineObject()}) {
                const VECTOR3D v = LeftVertex(o);
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
                    << "frame " << frame;
            }
            if (m->GetEngineObject()->IsDestroyed()) {
                ASSERT_TRUE(running[k].source->ShouldCastShadow()) << "frame " << frame;
                ASSERT_FLOAT_EQ(running[k].source->GetAlphaModulate(), 1.0f);
                retire(m);
                running.erase(running.begin() + static_cast<long>(k));
                ++ended;
            } else {
                ++k;
            }
        }
    }
    EXPECT_GT(ended, testsupport::VolumeTurns(20 * 60 * 8) / 20);
    EXPECT_GE(loads, frames / (2 * 60 * 8) - 1);
}

}  // namespace charactermorphertest_cpp
}  // namespace
