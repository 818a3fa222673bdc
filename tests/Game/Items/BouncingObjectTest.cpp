// Bouncing objects and tracers: bounces damped by the object's percentage, no tumble from a
// head-on hit and some from a grazing one, the bounce limit ending in a fade or an explosion, rest
// upright with an explosion, and the streak that follows its missile, stops at its length or
// breaks off, and hides while the missile is stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Weapons/BouncingObject.h"
#include "Game/Weapons/MissileTracer.h"

namespace itemtest {
namespace {
namespace bouncingobjecttest_cpp {

using gametest::F;

// The sound database of the test: a bounce sound's voice has no volume of its own until its data
// arrives (the unset mark), and the sound's default volume is `known` once it has.
class BounceSounds : public SoundDataBase {
public:
    int PlayLimited(DataUnitID, const VECTOR3D&, int, int, unsigned int, float) override {
        volumes.push_back(Sound::kUnsetVolume);
        return static_cast<int>(volumes.size());
    }
    float PSound_GetVolume(int handle) override { return volumes[static_cast<size_t>(handle - 1)]; }
    int PSound_SetVolume(int handle, float volume) override {
        volumes[static_cast<size_t>(handle - 1)] = volume;
        return 0;
    }
    float Sound_GetDefaultVolume(DataUnitID) override { return known; }
    float known = 0.8f;
    std::vector<float> volumes;  // by handle - 1
};

enum { kBomb, kBlast, kArrow, kTracer };

class BouncingObjectTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5C, {BouncingObjectDef::kClassId, StaticObjectDef::kClassId, MissileDef::kClassId,
                          MissileTracerDef::kClassId});
        SetParam(Own(kBomb), BouncingObjectDef::LifeTime, F(20.0f));
        SetParam(Own(kBomb), BouncingObjectDef::GravityPercent, F(100.0f));
        SetParam(Own(kBomb), BouncingObjectDef::MinBounceVelocity, F(-1.0f));
        SetParam(Own(kArrow), MissileDef::LifeTime, F(20.0f));
        SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    }
    // A bomb at `at` thrown along `forward` at `speed`.
    BouncingObject* Throw(const VECTOR3D& at, const VECTOR3D& forward, float speed) {
        SetParam(Own(kBomb), BouncingObjectDef::MinVelocity, F(speed));
        SetParam(Own(kBomb), BouncingObjectDef::MaxVelocity, F(speed));
        BouncingObject* b = MakeItem<BouncingObject>(Own(kBomb), at, 50.0f);
        SimpleFrame f = b->GetEngineObject()->GetFrame();
        Missile::FrameFromZ(f, forward.Normalized() * -1.0f);
        b->GetEngineObject()->GetFrameDirty() = f;
        EXPECT_EQ(b->Initialize(nullptr), 0);
        return b;
    }
    // Frames until the bounce count grows (or `most` frames); the speed just before and after.
    bool UntilBounce(BouncingObject* b, float& before, float& after, int most = 200) {
        const int count = b->GetBounceCount();
        for (int i = 0; i < most && !b->GetEngineObject()->IsDestroyed(); ++i) {
            before = b->GetVelocity().Mag();
            Frames(1);
            if (b->GetBounceCount() != count) {
                after = b->GetVelocity().Mag();
                return true;
            }
        }
        return false;
    }
};

// Each bounce halves the speed, and its sound plays at half the volume of the one before, scaled
// from the sound's own volume while the voice has none yet; with that unknown too, it is left alone.
TEST_F(BouncingObjectTest, EachBounceHalvesTheSpeedAndAHeadOnHitAddsNoTumble) {
    BounceSounds sounds;
    struct Restore {
        SoundDataBase* saved;
        ~Restore() { g_pSounddb = saved; }
    } restore{g_pSounddb};
    g_pSounddb = &sounds;
    SetList(Own(kBomb), BouncingObjectDef::SoftBounceSounds, {0x00180034});
    SetList(Own(kBomb), BouncingObjectDef::HardBounceSounds, {0x00180034});
    BouncingObject* b = Throw(VECTOR3D(16000, 3000, 16000), VECTOR3D(0, -1, 0), 8000.0f);
    for (int bounce = 1; bounce <= 4; ++bounce) {
        if (bounce == 4) sounds.known = Sound::kUnsetVolume;
        SCOPED_TRACE(bounce);
        float before = 0.0f, after = 0.0f;
        ASSERT_TRUE(UntilBounce(b, before, after));
        // The speed at impact lies between the speeds of the frame before and after the hit.
        const float g = 4263.0f * g_GameState.GetTimeStep();
        EXPECT_GE(after, 0.5f * before - 1.0f);
        EXPECT_LE(after, 0.5f * (before + g) + 1.0f);
        EXPECT_GT(b->GetVelocity().y, 0.0f) << "it leaves the floor upwards";
        EXPECT_FLOAT_EQ(b->GetRotationSpeed(), 0.0f) << "straight down: no tumble";
        ASSERT_EQ(sounds.volumes.size(), static_cast<size_t>(bounce));
    }
    EXPECT_GE(b->GetEngineObject()->GetPosition().y, -1.0f);
    EXPECT_FLOAT_EQ(sounds.volumes[0], 0.8f);
    EXPECT_FLOAT_EQ(sounds.volumes[1], 0.4f);
    EXPECT_FLOAT_EQ(sounds.volumes[2], 0.2f);
    EXPECT_EQ(sounds.volumes[3], Sound::kUnsetVolume) << "no volume was made from the unset mark";
}

TEST_F(BouncingObjectTest, AGrazingHitTumbles) {
    BouncingObject* b = Throw(VECTOR3D(10000, 600, 16000), VECTOR3D(1, -0.1f, 0), 15000.0f);
    float before = 0.0f, after = 0.0f;
    ASSERT_TRUE(UntilBounce(b, before, after));
    EXPECT_GT(b->GetRotationSpeed(), 0.0f);
    EXPECT_FALSE(std::isnan(b->GetRotationAxis().x));
}

TEST_F(BouncingObjectTest, TheThirdBounceEndsInAFadeOrWithAnExplosionListInAnExplosion) {
    SetParam(Own(kBomb), BouncingObjectDef::MaxBounces, 3);
    SetParam(Own(kBomb), BouncingObjectDef::FadeTime, F(0.5f));
    BouncingObject* b = Throw(VECTOR3D(16000, 2000, 16000), VECTOR3D(0, -1, 0), 4000.0f);
    float before = 0.0f, after = 0.0f;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(UntilBounce(b, before, after));
    Frames(1);
    EXPECT_GT(b->GetFade(), 0.0f) << "the fade of the last half second began";
    EXPECT_LE(b->GetEngineObject()->GetAlphaModulate(), 1.0f);
    for (int i = 0; i < 40 && !b->GetEngineObject()->IsDestroyed(); ++i) Frames(1);
    EXPECT_TRUE(b->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(MadeFrom(Own(kBlast)).empty());

    SetList(Own(kBomb), BouncingObjectDef::ExplosionList, {Own(kBlast)});
    BouncingObject* bomb = Throw(VECTOR3D(20000, 2000, 16000), VECTOR3D(0, -1, 0), 4000.0f);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(UntilBounce(bomb, before, after));
    EXPECT_FALSE(bomb->GetEngineObject()->IsDestroyed());
    Frames(1);
    EXPECT_TRUE(bomb->GetEngineObject()->IsDestroyed()) << "it explodes at the next run";
    EXPECT_EQ(MadeFrom(Own(kBlast)).size(), 1u);
}

TEST_F(BouncingObjectTest, TooSlowItRestsUprightAndExplodes) {
    SetParam(Own(kBomb), BouncingObjectDef::MinBounceVelocity, F(1.0f));
    SetParam(Own(kBomb), BouncingObjectDef::OrientVector, 2);
    SetParam(Own(kBomb), BouncingObjectDef::ExplodeWhenStopped, 1);
    SetList(Own(kBomb), BouncingObjectDef::ExplosionList, {Own(kBlast)});
    BouncingObject* b = Throw(VECTOR3D(16000, 800, 16000), VECTOR3D(1, -1, 0.5f), 2500.0f);
    for (int i = 0; i < 100 && !b->GetEngineObject()->IsDestroyed(); ++i) Frames(1);
    EXPECT_TRUE(b->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(MadeFrom(Own(kBlast)).size(), 1u);
    EXPECT_NEAR(b->GetEngineObject()->GetFrame().NAxis(1).y, 1.0f, 1e-5f) << "its y axis points up";
    EXPECT_FALSE(std::isnan(b->GetEngineObject()->GetFrame().GetAxis(0).x));
}

class TracerTest : public BouncingObjectTest {
protected:
    // An arrow along +x at 20000 wu/s and a tracer on it, its streak model 200 long along z.
    void Launch() {
        arrow = MakeItem<Missile>(Own(kArrow), VECTOR3D(3000, 1000, 16000), 20.0f);
        SimpleFrame f = arrow->GetEngineObject()->GetFrame();
        Missile::FrameFromZ(f, VECTOR3D(-1, 0, 0));
        arrow->GetEngineObject()->GetFrameDirty() = f;
        ASSERT_EQ(arrow->Initialize(nullptr), 0);
        tracer = MakeItem<MissileTracer>(Own(kTracer), arrow->GetEngineObject()->GetPosition(), 100.0f);
        Object* o = tracer->GetEngineObject();
        o->SetModelID(Block(100.0f)->GetID());
        if (Model* m = o->GetModel(1)) m->Release(0);
        ObjInitParams plain;
        plain.SetParent(arrow->GetEngineObject());
        plain.SetSpawner(arrow->GetEngineObject());
        ASSERT_EQ(tracer->Initialize(&plain), 0);
        plain.ReleaseParent();
        plain.ReleaseSpawner();
    }
    float Length() {
        return tracer->GetEngineObject()->GetFrame().GetAxis(2).Mag() * tracer->GetBaseLength();
    }
    Missile* arrow = nullptr;
    MissileTracer* tracer = nullptr;
};

TEST_F(TracerTest, FollowingAtItsMaximumTheStreakKeepsItsLengthAndStart) {
    SetParam(Own(kTracer), MissileTracerDef::MaxLength, F(1.0f));
    Launch();
    ASSERT_NEAR(tracer->GetBaseLength(), 200.0f, 1.0f);
    const VECTOR3D start = tracer->GetStartPoint();
    for (int i = 0; i < 10; ++i) Frames(1);
    EXPECT_NEAR(Length(), 2048.0f, 1.0f);
    EXPECT_EQ(tracer->GetStartPoint(), start);
    EXPECT_EQ(tracer->GetEngineObject()->GetPosition(), arrow->GetEngineObject()->GetPosition());
}

TEST_F(TracerTest, AStoppedMissileHidesItUntilItMovesAgain) {
    Launch();
    Frames(2);
    EXPECT_TRUE(tracer->GetEngineObject()->IsVisible());
    EXPECT_GT(Length(), 200.0f);
    arrow->SetVelocity(VECTOR3D());
    Frames(1);
    EXPECT_FALSE(tracer->GetEngineObject()->IsVisible());
    EXPECT_EQ(tracer->GetStartPoint(), arrow->GetEngineObject()->GetPosition());
    // Moving again, it shows from where the missile stood.
    arrow->SetVelocity(VECTOR3D(20000, 0, 0));
    Frames(1);
    EXPECT_TRUE(tracer->GetEngineObject()->IsVisible());
}

TEST_F(TracerTest, WithoutASegmentLimitEveryBreakOffKeepsItsPiece) {
    SetParam(Own(kTracer), MissileTracerDef::MaxLength, F(0.5f));
    SetParam(Own(kTracer), MissileTracerDef::BehaviorAtMax, 1);
    Launch();
    for (int i = 0; i < 12; ++i) {
        Frames(1);
        // The pieces the streak broke into run beside the first.
        for (Object* p : MadeFrom(Own(kTracer)))
            if (MissileTracer* t = MissileTracer::Get(p); t && t != tracer && !p->IsDestroyed()) t->Detect();
    }
    std::vector<Object*> pieces = MadeFrom(Own(kTracer));
    ASSERT_GE(pieces.size(), 3u) << "the streak broke off";
    int fading = 0;
    for (Object* p : pieces)
        if (MissileTracer* t = MissileTracer::Get(p)) fading += t->IsFadingOut() ? 1 : 0;
    EXPECT_EQ(fading, 0) << "0 is no limit";
    EXPECT_TRUE(tracer->IsBrokenOff());
}

}  // namespace bouncingobjecttest_cpp
}  // namespace
}  // namespace itemtest
