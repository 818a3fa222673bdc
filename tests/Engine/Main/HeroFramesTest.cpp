// The demo hero from the disc the build writes: loaded through the resource server, played
// through each of its animations by the engine's own frames, its skeleton drawn with debug lines
// into the headless frame files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/CoreTestSupport.h"
#include "Engine/Main/EngineControl.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

using enginetest::HeroId;

namespace {
namespace heroframestest_cpp {

const char* const kAnimations[] = {"ready", "walk", "run", "sneak", "jump", "fall", "land"};

class HeroFramesTest : public coretest::ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(disc.Open({"HERO"}, "HERO.mdu"));
        ASSERT_NO_FATAL_FAILURE(frames.Open("hero", true));
    }
    void TearDown() override {
        if (object) {
            if (actor && actor->GetAnimateListIndex())
                g_ObjectManager.RemoveFromAnimationList(actor->GetAnimateListIndex());
            object->SetActor(nullptr);
            object->SetRunState(Object::kRunNever);  // off the object manager's lists
            g_ObjectManager.FreeObject(object);
        }
        Actor::Destroy(actor);
        frames.Close();
        disc.Close();
        ClockTest::TearDown();
    }

    std::vector<uint32_t> Frame(unsigned int ms = 33) {
        Advance(ms);
        // The visibility pass lists what it sees; nothing else here lists the hero.
        if (object) g_ObjectManager.AddToAnimateList(object);
        return frames.Next();
    }
    static int Lit(const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t c : p) n += (c & 0xFFFFFF) != 0;
        return n;
    }
    // The skeleton of the last evaluation: a line from every node to its parent, in world space.
    void QueueSkeleton(const Character* c) {
        if (actor->GetNumNodeRecords() != c->GetNumNodes()) return;  // not evaluated yet
        PackedColor colour;
        colour.Set(255, 255, 0, 255);
        const ::Frame& f = object->GetFrame();
        auto world = [&f](const VECTOR3D& p) {
            return VECTOR3D(f.position.x + f.m[0][0] * p.x + f.m[0][1] * p.y + f.m[0][2] * p.z,
                            f.position.y + f.m[1][0] * p.x + f.m[1][1] * p.y + f.m[1][2] * p.z,
                            f.position.z + f.m[2][0] * p.x + f.m[2][1] * p.y + f.m[2][2] * p.z);
        };
        for (int n = 1; n < c->GetNumNodes(); ++n) {
            const int parent = c->GetNodeParent(n);
            g_Debug.AddSimpleDebugPolyLine(world(actor->GetNodeRecord(parent).frame.position),
                                           world(actor->GetNodeRecord(n).frame.position), colour);
        }
    }

    enginetest::DemoDisc disc;
    enginetest::EngineFrames frames;
    Object* object = nullptr;
    Actor* actor = nullptr;
};

TEST_F(HeroFramesTest, PlaysEveryAnimationInWholeFramesWithItsSkeletonDrawn) {
    Model* m = g_Modeldb.GetModelFromId(HeroId(1));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
    ASSERT_TRUE(m->IsValid());
    ASSERT_EQ(m->Type(), eGeometryCharacter);
    auto* hero = static_cast<Character*>(m);
    EXPECT_GE(hero->GetNumNodes(), 20);
    EXPECT_EQ(hero->GetNumLODs(), 3);
    EXPECT_EQ(static_cast<uint32_t>(hero->GetDefaultAnimationId()), HeroId(1));
    for (uint16_t u = 1; u <= 7; ++u) {
        Animation* a = g_Animdb.GetAnimFromId(HeroId(u));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(datatest::SpinUntil([a] { return !a->IsPending(); }));
        ASSERT_TRUE(a->IsValid()) << kAnimations[u - 1];
        EXPECT_STREQ(a->GetName(), kAnimations[u - 1]);
        EXPECT_EQ(a->GetNumNodes(), hero->GetNumNodes());
        a->Release();
    }
    // The hero faces -z, as every character does.
    EXPECT_LT(g_Animdb.MaxTranslate(HeroId(2)).z, 0.0f) << "the walk travels";
    EXPECT_LT(g_Animdb.AnimRootNodeVelocity(HeroId(3)).z, g_Animdb.AnimRootNodeVelocity(HeroId(2)).z)
        << "the run is faster";

    // The hero stands 4 m ahead of the camera, its feet below the centre of the picture.
    const VECTOR3D ahead = camera.worldFrame.GetAxis(2) * -1.0f;
    const VECTOR3D up = camera.worldFrame.GetAxis(1);
    object = g_ObjectManager.NewObject();
    object->SetModelID(HeroId(1));
    object->SetPosition(ahead * (4.0f * 2048.0f) - up * 2048.0f);
    object->SetRunState(Object::kRunAlways);
    object->Show(true);
    actor = Actor::Create(object);
    object->SetActor(actor);
    actor->SetObject(object, hero);
    ASSERT_TRUE(actor->IsCharacterSetUp());
    g_ObjectManager.AddToAnimateList(object);
    actor->StripRootNodeTranslationAll(true);  // it plays on the spot, in view

    std::vector<std::vector<uint32_t>> pictures;
    for (uint16_t u = 1; u <= 7; ++u) {
        SCOPED_TRACE(kAnimations[u - 1]);
        ActorSetChannel play;
        play.animation = HeroId(u);
        ASSERT_EQ(actor->SetChannel(0, &play), 3);
        const float start = actor->GetAnimTime(0);
        for (int f = 0; f < 8; ++f) {
            QueueSkeleton(hero);
            const std::vector<uint32_t> picture = Frame();
            ASSERT_EQ(picture.size(), 640u * 448u);
            if (f > 0) {
                EXPECT_GT(Lit(picture), 150) << "frame " << f;
            }
            if (f == 7) pictures.push_back(picture);
        }
        EXPECT_EQ(static_cast<uint32_t>(actor->GetAnimID(0)), HeroId(u));
        EXPECT_NE(actor->GetAnimTime(0), start) << "the engine's frames advance the animation";
        EXPECT_TRUE(actor->IsAnimated());
    }
    // Walk and run move the legs differently from standing ready.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);

    // With root motion the walk carries the object forward, along its own -z.
    actor->StripRootNodeTranslationAll(false);
    actor->EnableRootNodeFrameTranslationZ(true);
    ActorSetChannel walk;
    walk.animation = HeroId(2);
    ASSERT_EQ(actor->SetChannel(0, &walk), 3);
    const float before = object->GetPosition().z;
    for (int f = 0; f < 30; ++f) Frame();
    EXPECT_GT(before - object->GetPosition().z, 0.5f * 1.4f * 2048.0f * 0.5f);
    m->Release();
}

}  // namespace heroframestest_cpp
}  // namespace
