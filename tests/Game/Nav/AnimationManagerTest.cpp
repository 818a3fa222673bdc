// The animation manager: priorities between the whole body and the upper body, handing the upper
// body back, and the locomotion animations.
#include <gtest/gtest.h>

#include "Engine/Anim/AnimTestSupport.h"
#include "Game/Nav/AnimationManager.h"

namespace animtest {
namespace {
namespace animationmanagertest_cpp {

constexpr uint16_t kCharacter = 1, kReady = 10, kWalk = 11, kRun = 12, kWave = 13;
constexpr int kUpper = 1;  // the node the upper-body animations play on

// The character's side: counts what the manager asks of it.
struct Host : AnimationManager::Host {
    void OrientToLandscape(float fraction, bool finished) override {
        ++orients;
        lastFraction = fraction;
        lastFinished = finished;
    }
    void ClearHitReaction() override { ++cleared; }
    int orients = 0, cleared = 0;
    float lastFraction = -1.0f;
    bool lastFinished = false;
};

class AnimationManagerTest : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        Write({{kCharacter, CharacterUnit(Skeleton(3))}},
              {{kReady, Motion(3, 1.0f, 0.1f, 0.0f, 0.0f)},
               {kWalk, Motion(3, 1.0f, 0.1f, 0.0f, 1.0f)},
               {kRun, Motion(3, 0.5f, 0.1f, 0.0f, 1.0f)},
               {kWave, Motion(3, 0.3f, 0.1f, 0.5f, 0.0f, false, "wave")}});
        for (uint16_t a : {kReady, kWalk, kRun, kWave}) {
            Animation* loaded = LoadAnimation(a);
            ASSERT_NE(loaded, nullptr);
            loaded->Release();
        }
        actor = MakeActor(kCharacter);
        actor->GetObject()->SetActor(actor);
        manager.SetOwner(actor->GetObject(), &host);
        manager.Initialize(Id(kReady), Id(kWalk), Id(kRun));
    }
    void TearDown() override {
        if (actor) actor->GetObject()->SetActor(nullptr);
        AnimFixture::TearDown();
    }
    bool Locked(int node) {
        const NodeController* c = actor->GetNodeController(node);
        return c && (c->m_dwFlags & NodeController::kLocked) != 0;
    }
    int Whole(uint16_t anim, int priority, uint32_t flags = 0) {
        return manager.ChangeToAnim(Id(anim), 0, 0.0f, -1.0f, 1.0f, flags, priority);
    }
    int Upper(uint16_t anim, int priority) {
        return manager.ChangeToAnim(Id(anim), kUpper, 0.0f, -1.0f, 1.0f, 0, priority);
    }

    Actor* actor = nullptr;
    Host host;
    AnimationManager manager;
};

TEST_F(AnimationManagerTest, TheUpperBodyPlaysOnlyAtAHighEnoughPriority) {
    Whole(kWalk, 5);
    EXPECT_EQ(actor->GetAnimID(0), Id(kWalk));
    EXPECT_EQ(Upper(kWave, 3), 0);
    EXPECT_EQ(manager.GetUpperBodyChannel(), -1);
    EXPECT_FALSE(manager.VerifyPriority(3));
    EXPECT_NE(Upper(kWave, 5), 0);
    EXPECT_EQ(manager.GetUpperBodyChannel(), kUpper);
    EXPECT_EQ(actor->GetAnimID(kUpper), Id(kWave));
    EXPECT_TRUE(Locked(kUpper));
    // A lower whole-body request leaves the upper body playing; an equal one hands it back.
    manager.ChangeToAnim(Id(kRun), 0, 0.0f, -1.0f, 1.0f, 0, 2);
    EXPECT_EQ(manager.GetUpperBodyChannel(), kUpper);
    EXPECT_EQ(host.cleared, 0);
    Whole(kWalk, 5);
    EXPECT_EQ(manager.GetUpperBodyChannel(), -1);
    EXPECT_EQ(manager.GetUpperBodyPriority(), 0);
    EXPECT_FALSE(Locked(kUpper));
    EXPECT_EQ(host.cleared, 1);
    EXPECT_EQ(manager.ChangeToAnim(0, 0, 0.0f, -1.0f, 1.0f, 0, 9), 1);  // a null animation
}

TEST_F(AnimationManagerTest, AnEndedUpperBodyAnimationBlendsBackToTheWholeBody) {
    Whole(kWalk, 5);
    Upper(kWave, 5);
    for (int frame = 0; frame < 20 && manager.GetUpperBodyChannel() != -1; ++frame) {
        AnimClock::Inject(static_cast<float>(frame + 1) / 30.0f, 1.0f / 30.0f);
        actor->UpdateAnimationTimes();
        manager.Update();
    }
    EXPECT_EQ(manager.GetUpperBodyChannel(), -1);
    EXPECT_EQ(actor->GetAnimID(kUpper), Id(kWalk));
    EXPECT_FALSE(Locked(kUpper));
}

TEST_F(AnimationManagerTest, LocomotionAnimationsAndTheirSpeeds) {
    EXPECT_EQ(manager.GetAnimFromMoveState(eMS_Walking), Id(kWalk));
    EXPECT_EQ(manager.GetAnimFromMoveState(eMS_Running), Id(kRun));
    EXPECT_EQ(manager.GetAnimFromMoveState(eMS_TurningLeft), Id(kReady));
    EXPECT_TRUE(manager.Setup());
    EXPECT_FLOAT_EQ(manager.GetWalkToRunFactor(), 0.5f);
    EXPECT_FLOAT_EQ(manager.GetRunToWalkFactor(), 2.0f);
    // The run covers the same distance in half the time.
    EXPECT_GT(manager.GetWalkDefaultSpeed(), 0.0f);
    EXPECT_NEAR(manager.GetRunDefaultSpeed(), 2.0f * manager.GetWalkDefaultSpeed(), 1e-3f);
    EXPECT_EQ(manager.GetAnimationSpeed(0), 0.0f);
    // Orienting to the landscape: asked for through the flag, finished by the next request.
    Whole(kWalk, 5, eCTA_OrientToLandscape);
    EXPECT_EQ(host.orients, 0);
    manager.Update();
    EXPECT_EQ(host.orients, 1);
    EXPECT_FALSE(host.lastFinished);
    Whole(kReady, 5);
    EXPECT_EQ(host.orients, 2);
    EXPECT_FLOAT_EQ(host.lastFraction, 1.0f);
    manager.Update();
    EXPECT_TRUE(host.lastFinished);  // the animation before oriented: this one finishes it
}

TEST(AnimationManagerWithoutAnimations, FactorsReadOneUntilSetUp) {
    AnimationManager m;
    m.Initialize(0, 0, 0);
    EXPECT_FALSE(m.Setup());
    EXPECT_FLOAT_EQ(m.GetWalkToRunFactor(), 1.0f);
    EXPECT_FLOAT_EQ(m.GetRunToWalkFactor(), 1.0f);
}

}  // namespace animationmanagertest_cpp
}  // namespace
}  // namespace animtest
