// The demo's sounds from the disc the build writes: the hero walks, its walk's footstep messages
// play the grass steps at its feet (as the grass's footsteps pick them in the game), the wind loops
// at a point of the level, and a listener that moves like the camera hears both; the commands that
// reach the console layer carry the volumes, pans and pitches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/ActorSound.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Sound/SoundTestSupport.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"

namespace {
namespace sounddemotest_cpp {

namespace fs = std::filesystem;

constexpr uint32_t HeroId(uint16_t unit) { return (19u << 16) | unit; }
constexpr uint32_t SoundId(uint16_t unit) { return (24u << 16) | unit; }

// The walker's game object: a light footstep message (200) plays the next grass step where it
// stands.
class GrassWalker : public QFLObject {
public:
    using QFLObject::QFLObject;
    int ReceiveMessage(Param_Message* m) override {
        if (!m || !m->message || (m->message->GetMsgValue() & 0xFFFF) != 200) return 0;
        ++messages;
        g_Sounddb.Play(SoundId(next ? 2 : 1), GetEngineObject()->GetPosition(), 0, 0.0f);
        next = !next;
        return 0;
    }
    int messages = 0;
    bool next = false;
};

class SoundDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(disc.Open({"HERO", "SOUNDS"}, "SOUNDS.sdu"));
        soundtest::g_uiNow = 1000;
        SetMillisecondClock(&soundtest::FakeClock);
        g_GameState.UpdateTime();
        g_Sounddb.Reset();
        ASSERT_EQ(g_Sounddb.Initialize(false), 0);
        g_Sounddb.SetStereo(true);
        System()->RecordCommands(true);
        // No listener object: the camera hears.
        savedCamera = camera.worldFrame;
        camera.worldFrame = SimpleFrame();
        std::srand(3);
    }
    void TearDown() override {
        Actor::Destroy(actor);
        if (heroObject) heroObject->SetQFLObject(NullQFLObject::Get());
        walker.reset();
        g_Sounddb.Reset();
        heroObject.reset();
        camera.worldFrame = savedCamera;
        disc.Close();
        SetMillisecondClock(nullptr);
        AnimClock::Restore();
    }
    static SoundSystemPS2* System() { return static_cast<SoundSystemPS2*>(g_pSoundSystem); }

    enginetest::DemoDisc disc;
    std::unique_ptr<Object> heroObject;
    std::unique_ptr<GrassWalker> walker;
    SimpleFrame savedCamera;
    Actor* actor = nullptr;
};

TEST_F(SoundDemoTest, FootstepsAndTheWindReachTheSoundLayerAsTheCameraMoves) {
    Model* m = g_Modeldb.GetModelFromId(HeroId(1));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
    ASSERT_EQ(m->Type(), eGeometryCharacter);
    for (uint16_t u : {1, 2, 3, 4, 10}) {
        SoundBuffer* b = g_Sounddb.GetSoundBufferFromId(SoundId(u));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(datatest::SpinUntil([b] { return !b->IsPending(); }));
        ASSERT_TRUE(b->IsValid()) << u;
        b->Release(0);
    }
    Animation* walk = g_Animdb.GetAnimFromId(HeroId(2));
    ASSERT_TRUE(datatest::SpinUntil([walk] { return !walk->IsPending(); }));
    EXPECT_EQ(walk->NumSounds(), 0) << "the ground underfoot picks the walk's steps, not the walk";
    walk->Release();

    heroObject = std::make_unique<Object>();
    heroObject->SetModelID(HeroId(1));
    heroObject->SetPosition(VECTOR3D(0, 0, 2048));
    walker = std::make_unique<GrassWalker>(heroObject.get());
    heroObject->SetQFLObject(walker.get());
    actor = Actor::Create(heroObject.get());
    actor->SetObject(heroObject.get(), static_cast<Character*>(m));
    m->Release();
    actor->StripRootNodeTranslationAll(true);
    ActorSetChannel play;
    play.animation = HeroId(2);
    ASSERT_EQ(actor->SetChannel(0, &play), 3);

    const VECTOR3D windAt(8192, 0, 4096);
    const int wind = g_Sounddb.Play(SoundId(10), windAt, 0, 0.0f);
    ASSERT_NE(wind, 0);
    std::set<int> steps;
    int windLeftLouder = 0, windRightLouder = 0;
    float nearest = 0.0f, farthest = 2.0f;
    const float step = 0.04f;
    for (int f = 0; f < 150; ++f) {
        // The camera moves along x past the hero and towards the wind.
        const float x = -12000.0f + 200.0f * static_cast<float>(f);
        camera.worldFrame.Translation() = VECTOR3D(x, 0, 0);
        AnimClock::Inject(step * static_cast<float>(f), step);
        actor->UpdateAnimationTimes();
        actor->ProcessEvents();
        soundtest::g_uiNow += 40;
        g_GameState.UpdateTime();
        ASSERT_EQ(g_Sounddb.Update(), 0);

        for (int i = 0; i < g_Sounddb.NumPlayingSounds(); ++i) {
            Sound* s = g_Sounddb.GetPlayingSound(i);
            const uint32_t id = static_cast<uint32_t>(s->GetBufferID());
            if (id != SoundId(1) && id != SoundId(2)) continue;
            steps.insert(s->GetID());
            auto* p = static_cast<SoundPS2*>(s);
            if (p->GetSpuVoice(0) < 0) continue;
            const int pitch = soundtest::LastParam(*System(), p->GetSpuVoice(0), SoundSystemPS2::kPitch);
            EXPECT_GE(pitch, 1882 * 0.90) << "the grass steps vary by 6 per cent, Doppler adds a little";
            EXPECT_LE(pitch, 1882 * 1.10);
        }
        auto* w = static_cast<SoundPS2*>(g_Sounddb.GetSound(wind));
        ASSERT_NE(w, nullptr);
        if (w->GetSpuVoice(0) >= 0) {
            const int left = soundtest::LastParam(*System(), w->GetSpuVoice(0), SoundSystemPS2::kVolumeLeft);
            const int right =
                soundtest::LastParam(*System(), w->GetSpuVoice(0), SoundSystemPS2::kVolumeRight);
            const float volume = static_cast<float>(left + right) / (2.0f * 16383.0f);
            // The roll-off of the wind: 0.3 by default, from 1 to 12 level units.
            const float d = (windAt - VECTOR3D(x, 0, 0)).Mag();
            const float min = 2048.0f, max = 12.0f * 2048.0f, range = (max - min) * 0.06f;
            float expected = 0.3f;
            if (d >= max)
                expected = 0.0f;
            else {
                if (d > min + range) expected *= std::pow(10.0f, 0.1f * (range - (d - min)) / range);
                if (d > 0.9f * max) expected *= 1.0f - (d - 0.9f * max) / ((max - min) * 0.1f);
            }
            // (Where the pan pushes one side past the register's top, the sum is not the volume.)
            if (left < 16383 && right < 16383) {
                EXPECT_NEAR(volume, expected, 2e-3f) << "frame " << f;
            }
            nearest = std::fmax(nearest, volume);
            if (d < 20000.0f) farthest = std::fmin(farthest, volume);
            if (x < windAt.x - 4096.0f) windRightLouder += right > left;
            if (x > windAt.x + 4096.0f) windLeftLouder += left > right;
        }
    }
    EXPECT_GE(steps.size(), 6u) << "two steps a walk cycle";
    EXPECT_EQ(walker->messages, static_cast<int>(steps.size())) << "each step message is one step heard";
    EXPECT_GT(nearest, 0.25f);
    EXPECT_LT(farthest, 0.1f);
    EXPECT_GT(windRightLouder, 5) << "the wind is on the right while the listener comes";
    EXPECT_GT(windLeftLouder, 2) << "and on the left once it has passed";
}

}  // namespace sounddemotest_cpp
}  // namespace
