// Item sparkles: their registry rows, what set-up refuses, the glints made on the item's polygons
// at the rate that keeps the maximum alive (none for a debt of exactly one), the pop-in time that
// an item out of view resets, and a glint's fade, swell and place in front of the item.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Effects/ItemSparkle.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/DefinitionTable.h"

namespace itemtest {
namespace {
namespace itemsparkletest_cpp {

using gametest::F;
using testsupport::ParamRow;
using D = ItemSparkleDef;

constexpr unsigned int kClass = D::kClassId;
const ParamRow kRows[] = {
    {kClass, 0, "Texture", "Textures", '-', 0},
    {kClass, 1, "Color", "Color", 'i', 65535.0f},
    {kClass, 2, "MaxParticles", "Max Active Particles", 'i', 4},
    {kClass, 3, "MinScale", "Particle Min Size (wu)", 'f', 1.0f},
    {kClass, 4, "MaxScale", "Particle Max Size (wu)", 'f', 70.0f},
    {kClass, 5, "LifeTime", "Particle Lifetime (s)", 'f', 1.0f},
    {kClass, 6, "FadeTime", "Particle Fade Time (s)", 'f', 1.0f},
};

TEST(ItemSparkleRegistryTest, EveryParameterHasItsKeyLabelAndDefault) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
}

enum { kSparkle, kThing };

class ItemSparkleTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5E, {D::kClassId, StaticObjectDef::kClassId});
        for (int i = 0; i < 2; ++i) textures.push_back(g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr));
        SetList(Own(kSparkle), D::Texture, {Id(0), Id(1)});
        // A flat square 400 wide, 300 above the item's origin, facing up.
        std::array<VECTOR3D, 4> top = {VECTOR3D(-200, 300, -200), VECTOR3D(-200, 300, 200),
                                       VECTOR3D(200, 300, 200), VECTOR3D(200, 300, -200)};
        thing = Place(Mesh({top}, true), VECTOR3D(8192, 0, 8192), Own(kThing), 300.0f);
        thing->SetRendered(true);
        camera = Place(nullptr, VECTOR3D(8192, 0, 8192 + 20000), Own(kThing), 0.0f);
        g_ObjectManager.SetCameraObject(camera);
    }
    void TearDown() override {
        g_ObjectManager.SetCameraObject(nullptr);
        ItemFixture::TearDown();
        for (Texture* t : textures) t->Release(0);
    }
    int Id(int i) const { return static_cast<int>(textures[static_cast<size_t>(i)]->GetID()); }
    // A sparkle made with the given record (spawned by `thing` when none is given).
    ItemSparkle* MakeSparkle(int* result = nullptr, bool withRecord = true, Object* spawner = nullptr) {
        Object* o = Place(nullptr, thing->GetPosition(), Own(kSparkle), 0.0f);
        items.push_back(std::make_unique<ItemSparkle>(o));
        auto* s = static_cast<ItemSparkle*>(items.back().get());
        o->SetQFLObject(s);
        ObjInitParams record;
        record.SetSpawner(spawner);
        const int r = s->Initialize(withRecord ? &record : nullptr);
        record.ReleaseSpawner();
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        return s;
    }
    ParticleSystem* Glints() const {
        return thing->GetParticleSystem() ? thing->GetParticleSystem()->GetSystem() : nullptr;
    }
    std::vector<Texture*> textures;
    Object* thing = nullptr;
    Object* camera = nullptr;
};

TEST_F(ItemSparkleTest, SetUpNeedsASpawnerAndATexture) {
    int result = 0;
    MakeSparkle(&result, false);
    EXPECT_EQ(result, -18) << "no record";
    MakeSparkle(&result, true, nullptr);
    EXPECT_EQ(result, -18) << "no spawner";
    SetList(Own(kSparkle), D::Texture, {});
    MakeSparkle(&result, true, thing);
    EXPECT_EQ(result, -18) << "no texture";

    SetList(Own(kSparkle), D::Texture, {Id(1), Id(0)});
    ItemSparkle* s = MakeSparkle(nullptr, true, thing);
    EXPECT_EQ(s->GetOwner(), thing);
    ASSERT_NE(Glints(), nullptr);
    EXPECT_EQ(Glints()->GetFlags(), static_cast<unsigned int>(kParticleStill));
    EXPECT_EQ(Glints()->GetTexture(), static_cast<DataUnitID>(Id(1)));
    EXPECT_FLOAT_EQ(s->GetRate(), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(s->GetPopIn(), 1.0f);
}

TEST_F(ItemSparkleTest, GlintsAreMadeOnTheItemsPolygonsOnlyWhileItIsInView) {
    ItemSparkle* s = MakeSparkle(nullptr, true, thing);
    ASSERT_TRUE(thing->IsModelSetUp());
    g_GameState.SetTimeStep(0.0f);
    s->SetDebt(1.0f);
    EXPECT_EQ(s->Run(), 0);
    EXPECT_EQ(Glints()->NumParticles(), 0) << "a debt of exactly one makes none";
    s->SetDebt(1.01f);
    EXPECT_EQ(s->Run(), 0);
    ASSERT_EQ(Glints()->NumParticles(), 1);
    const Particle* glint = Glints()->GetParticle(0);
    EXPECT_NEAR(glint->position.y, 300.0f, 1e-3f) << "on the square";
    EXPECT_LE(std::fabs(glint->position.x - 8192.0f), 200.0f);
    EXPECT_LE(std::fabs(glint->position.z - 8192.0f), 200.0f);
    EXPECT_FLOAT_EQ(glint->timer, 3.0f);
    EXPECT_FLOAT_EQ(glint->size, 1.0f);
    const auto* record = static_cast<const SparkleParticle*>(Glints()->GetCustom(0));
    EXPECT_EQ(record->templateIndex, Own(kSparkle));
    EXPECT_FLOAT_EQ(record->popIn, 1.0f);
    EXPECT_NEAR(record->point.y, 300.0f, 1e-3f) << "kept in the item's space";

    // At 4/3 a second the pop-in time runs down while in view; four seconds make about five glints.
    for (int f = 0; f < 40; ++f) {
        g_GameState.SetTimeStep(0.1f);
        thing->SetRendered(true);
        s->Run();
    }
    EXPECT_EQ(Glints()->NumParticles(), 1 + 5);
    EXPECT_LE(s->GetPopIn(), 0.0f);

    // Out of view for a frame: no glints, and the pop-in time starts over.
    thing->SetRendered(false);
    s->SetDebt(3.0f);
    s->Run();
    EXPECT_EQ(Glints()->NumParticles(), 6);
    EXPECT_FLOAT_EQ(s->GetPopIn(), 1.0f);
    thing->Show(false);
    thing->SetRendered(true);
    s->Run();
    EXPECT_EQ(Glints()->NumParticles(), 6) << "nor while hidden";
}

TEST_F(ItemSparkleTest, AGlintFadesSwellsAndSitsInFrontOfTheItem) {
    SetParam(Own(kSparkle), D::MinScale, F(10.0f));
    SetParam(Own(kSparkle), D::MaxScale, F(50.0f));
    SetParam(Own(kSparkle), D::LifeTime, F(2.0f));
    SetParam(Own(kSparkle), D::FadeTime, F(0.5f));
    MakeSparkle(nullptr, true, thing);
    g_GameState.SetTimeStep(0.1f);
    // T = 3: a fade-in of 0.5, two seconds at full strength, a fade-out of 0.5.
    struct Case {
        float remaining, popIn;
        float alpha, size;
    } cases[] = {
        {2.9f, 0.0f, 0.2f, 10.0f},   // fading in
        {2.5f, 0.0f, 1.0f, 10.0f},   // T - F exactly: the middle phase at t = 1
        {1.5f, 0.0f, 1.0f, 50.0f},   // F + L / 2: the largest
        {1.0f, 0.0f, 1.0f, 30.0f},   // a quarter of the way
        {0.25f, 0.0f, 0.5f, 10.0f},  // fading out
        {2.9f, 0.5f, 1.0f, 10.0f},   // made in the pop-in time: no fade-in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        Particle glint{};
        glint.timer = c.remaining;
        SparkleParticle record{};
        record.point = VECTOR3D(100, 300, 50);
        record.templateIndex = Own(kSparkle);
        record.popIn = c.popIn;
        EXPECT_FALSE(SparkleParticle::UpdateParticle(glint, thing, record));
        const unsigned int half = static_cast<unsigned int>(c.alpha * 255.0f) >> 1;
        EXPECT_EQ(glint.colour.a, half == 127 ? 128 : half);
        EXPECT_NEAR(glint.size, c.size, 1e-3f);
        const float r = c.popIn != 0.0f ? std::fmin(c.remaining, 3.0f - c.popIn) : c.remaining;
        EXPECT_NEAR(glint.timer, r - 0.1f, 1e-5f);
        // The camera lies along +z: the glint moves onto the plane one radius in front of the item.
        EXPECT_NEAR(glint.position.z, 8192.0f + thing->GetBoundingSphere().radius, 1e-2f);
        EXPECT_NEAR(glint.position.y, 300.0f, 1e-2f);
        EXPECT_NEAR(glint.position.x, 8192.0f + 100.0f, 1e-2f);
    }
    Particle last{};
    last.timer = 0.05f;
    SparkleParticle record{};
    record.templateIndex = Own(kSparkle);
    EXPECT_TRUE(SparkleParticle::UpdateParticle(last, thing, record)) << "its life is over";

    // A camera nearer than twice the radius: the plane lies half-way to it.
    VECTOR3D towards;
    const VECTOR3D front = SparkleFront(VECTOR3D(0, 0, 0), 300.0f, VECTOR3D(0, 0, 400), &towards);
    EXPECT_NEAR(front.z, 200.0f, 1e-4f);
    EXPECT_NEAR(towards.z, 1.0f, 1e-6f);
}

}  // namespace itemsparkletest_cpp
}  // namespace
}  // namespace itemtest
