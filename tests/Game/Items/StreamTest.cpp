// The damaging stream: per-second damage spread over the frames, its carrier and spawner spared,
// the looped sound once however often it is started, and the limits of a stream of no particles
// and of a fade length of 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Weapons/Stream.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace streamtest_cpp {

using gametest::F;

enum { kStream, kVictim, kCarrier, kEffect };

class StreamTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5B,
                   {StreamDef::kClassId, NPCDef::kClassId, NPCDef::kClassId, StaticObjectDef::kClassId});
        SetParam(Own(kStream), StreamDef::Damage, F(10.0f));
        SetParam(Own(kStream), StreamDef::SizeStart, F(0.2f));
        SetParam(Own(kStream), StreamDef::BeginOn, 1);
        // A particle needs a texture to be made.
        texture = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
        SetParam(Own(kStream), StreamDef::Texture, static_cast<int>(texture->GetID()));
    }
    void TearDown() override {
        ItemFixture::TearDown();
        texture->Release(0);
    }
    Stream* MakeStream(const VECTOR3D& at, Object* parent = nullptr, Object* spawner = nullptr) {
        Object* o = Place(nullptr, at, Own(kStream), 0.0f);
        items.push_back(std::make_unique<Stream>(o));
        auto* s = static_cast<Stream*>(items.back().get());
        o->SetQFLObject(s);
        ObjInitParams plain;
        if (parent) plain.SetParent(parent);
        if (spawner) plain.SetSpawner(spawner);
        EXPECT_EQ(s->Initialize(&plain), 0);
        plain.ReleaseParent();
        plain.ReleaseSpawner();
        return s;
    }
    Target* MakeVictim(int row, const VECTOR3D& at) { return MakeTarget(Own(row), at, 150.0f); }
    Texture* texture = nullptr;
};

TEST_F(StreamTest, HalfASecondInTheJetCostsHalfTheDamageAndTheCarrierNone) {
    Target* carrier = MakeVictim(kCarrier, VECTOR3D(16000, 500, 16100));
    Target* spawner = MakeVictim(kCarrier, VECTOR3D(15800, 500, 16100));
    Stream* s =
        MakeStream(VECTOR3D(16000, 500, 16000), carrier->GetEngineObject(), spawner->GetEngineObject());
    Target* v = MakeVictim(kVictim, VECTOR3D(16300, 500, 16000));
    ASSERT_TRUE(s->IsOn());
    float time = 0.0f;
    for (int f = 0; f < 15; ++f) {
        Frames(1);
        time += g_GameState.GetTimeStep();
    }
    ASSERT_NEAR(time, 0.5f, 0.02f);
    EXPECT_NEAR(v->Total(), 10.0f * time, 1e-3f);
    EXPECT_EQ(v->hits.size(), 15u) << "spread over the frames, once a frame";
    EXPECT_EQ(v->hits[0].GetDamager(), s->GetEngineObject());
    EXPECT_EQ(v->hits[0].GetAttacker(), nullptr);
    EXPECT_TRUE(carrier->hits.empty()) << "the carrier in its own jet";
    EXPECT_TRUE(spawner->hits.empty());
    // Switched off, it makes no more particles, and those in the air keep hurting.
    s->EndStream();
    EXPECT_FALSE(s->IsOn());
    const int made = s->GetParticles()->NumParticles();
    Frames(3);
    EXPECT_EQ(s->GetParticles()->NumParticles(), made);
    EXPECT_EQ(v->hits.size(), 18u);
}

// Every start spawns the launch effect, also when the stream already flows.
TEST_F(StreamTest, EachStartSpawnsTheLaunchEffect) {
    SetParam(Own(kStream), StreamDef::LaunchEffect, Own(kEffect));
    Stream* s = MakeStream(VECTOR3D(16000, 500, 16000));
    EXPECT_EQ(MadeFrom(Own(kEffect)).size(), 1u) << "begun on";
    EXPECT_EQ(s->StartStream(), 1);
    EXPECT_TRUE(s->IsOn());
    const std::vector<Object*> effects = MadeFrom(Own(kEffect));
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[1]->GetPosition(), s->GetEngineObject()->GetPosition());
}

TEST_F(StreamTest, NoParticlesOrNoFadeLengthStayInBounds) {
    SetParam(Own(kStream), StreamDef::MaxParticles, 0);
    Stream* none = MakeStream(VECTOR3D(16000, 500, 16000));
    Frames(3);
    EXPECT_EQ(none->GetNearestParticle(), -1);
    SetParam(Own(kStream), StreamDef::MaxParticles, 100);
    SetParam(Own(kStream), StreamDef::FadeLength, F(0.0f));
    Stream* s = MakeStream(VECTOR3D(20000, 500, 16000));
    Frames(3);
    ParticleSystem* p = s->GetParticles();
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->NumParticles(), 0);
    EXPECT_TRUE(p->GetParticle(0)->flags & kParticleFadingOut) << "it fades as soon as it leaves the nozzle";
}

TEST_F(StreamTest, TheSavedRecordKeepsNoSoundHandle) {
    SetParam(Own(kStream), StreamDef::BeginOn, 0);
    SetParam(Own(kStream), StreamDef::LaunchEffect, Own(kEffect));
    Stream* fresh = MakeStream(VECTOR3D(16000, 500, 16000));
    Object* spawner = MakeVictim(kVictim, VECTOR3D(20000, 500, 20000))->GetEngineObject();
    using testsupport::SavedField;
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Link("parent", nullptr).AsNew(),
                                                 SavedField::Link("spawner", spawner),
                                                 SavedField::Int("sound handle", 0).AsNew(),  // never saved
                                                 SavedField::Int("active", 1).AsNew(),  // set by every set-up
                                                 SavedField::Int("on", 1),
                                             });
    EXPECT_TRUE(fresh->IsOn()) << "a stream saved on flows again";
    EXPECT_TRUE(MadeFrom(Own(kEffect)).empty()) << "its launch effect is in the save already";
}

}  // namespace streamtest_cpp
}  // namespace
}  // namespace itemtest
