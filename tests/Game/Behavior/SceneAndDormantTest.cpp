// The roots that take an NPC out of its own life: a scripted scene's (the NPC neither moves, animates
// nor detects by itself, ignores hits, and comes back as it was), the dormant one (idling, frozen
// in a pose or hidden until its wake-up message, its run and detect requests balanced across a
// push, a load and an exit animation), and the two small locomotion behaviours.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Behavior/DormantBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/MoveToPlayerBehavior.h"
#include "Game/Behavior/TambleBehavior.h"
#include "Game/Behavior/TestBehavior.h"
#include "LocomotionTestSupport.h"

namespace locotest {
namespace {
namespace sceneanddormanttest_cpp {

using DB = DormantBehaviorDef;

class RootTest : public LocomotionTest {
protected:
    static bool Send(Npc* npc, int number) {
        GameMessage m(static_cast<unsigned int>(number), nullptr);
        Param_Message p{};
        p.message = &m;
        p.size = sizeof m;
        return Manager(npc).ProcessMessage(&p);
    }
    static int RootId(Npc* npc) {
        Behavior* root = Manager(npc).GetRoot();
        return root ? root->GetID() : -1;
    }
    static unsigned int Run(Npc* npc) { return npc->GetEngineObject()->RunState(); }
    static unsigned int Detect(Npc* npc) { return npc->GetEngineObject()->DetectState(); }
    // An NPC that idles where it is told to, and the run and detect states it starts with.
    Npc* Sleeper() {
        Npc* npc =
            MakeNpc(NpcRow(false, {{NPCDef::Idle, TemplateRow(IdleBehaviorDef::kClassId, {})}}), VECTOR3D());
        m_uiRun = Run(npc);
        m_uiDetect = Detect(npc);
        return npc;
    }
    unsigned int m_uiRun = 0, m_uiDetect = 0;
};

TEST_F(RootTest, ARenderDormantNpcRunsUntilItsPoseIsAppliedAndWakesWithItsExitAnimation) {
    Npc* npc = Sleeper();
    const int dormant = TemplateRow(DB::kClassId, {{DB::NPCState, DormantBehavior::kRender},
                                                   {DB::StaticAnim, int(animtest::Id(kReady))},
                                                   {DB::ExitDormantAnim, int(animtest::Id(kLand))},
                                                   {DB::OnMessage, 77}});
    Manager(npc).PushRootBehavior();
    Manager(npc).ChangeRootBehaviorFromTemplate(dormant, nullptr, nullptr);
    ASSERT_EQ(RootId(npc), Id::kDormant);
    auto* d = static_cast<DormantBehavior*>(Manager(npc).GetRoot());
    EXPECT_TRUE(d->IsPosePending());
    EXPECT_EQ(Run(npc), Object::kRunAlways) << "it runs until the pose is applied";
    EXPECT_EQ(Detect(npc), Object::kDetectNever);
    for (int i = 0; i < 30 && d->IsPosePending(); ++i) Frame();
    EXPECT_FALSE(d->IsPosePending());
    EXPECT_EQ(Run(npc), Object::kRunNever);
    EXPECT_TRUE(npc->GetActor()->IsAnimationDisabled());
    EXPECT_FALSE(Send(npc, 78)) << "another message is left to others";
    EXPECT_TRUE(Send(npc, 77));
    EXPECT_TRUE(d->HaveChild(Id::kPlayAnim));
    EXPECT_FALSE(npc->GetActor()->IsAnimationDisabled());
    EXPECT_TRUE(Send(npc, 77)) << "a second wake-up while waking changes nothing";
    EXPECT_EQ(d->NumLiveChildren(), 1);
    d->GetChild(d->FindChild(Id::kPlayAnim))->SendToParent(Behavior::kFinished, nullptr);
    Frame();
    EXPECT_NE(RootId(npc), Id::kDormant) << "the next root takes over";
    EXPECT_EQ(Run(npc), m_uiRun) << "every request given back";
    EXPECT_EQ(Detect(npc), m_uiDetect);
    EXPECT_NE(npc->GetNpcFlags() & Npc::kMovingAndAnimating, 0u);
}

TEST_F(RootTest, AHiddenDormantNpcFreeOfTheGroundIsRestoredWhenItWakes) {
    Npc* npc = Sleeper();
    const int dormant =
        TemplateRow(DB::kClassId, {{DB::NPCState, DormantBehavior::kHide}, {DB::ConstrainToGround, 0}});
    Manager(npc).PushRootBehavior();
    Manager(npc).ChangeRootBehaviorFromTemplate(dormant, nullptr, nullptr);
    Object* self = npc->GetEngineObject();
    EXPECT_FALSE(self->IsVisible());
    EXPECT_NE(npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u);
    EXPECT_EQ(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain, 0u);
    EXPECT_NE(npc->GetNpcFlags() & Npc::kOverrideMovement, 0u);
    EXPECT_TRUE(NpcShared::IsNpcHostile(self, self, -1.0f) == false) << "a dormant NPC is no threat";
    // Pushed aside and back, it is dormant again with its requests made once.
    Behavior* d = Manager(npc).GetRoot();
    d->CascadePush();
    // Nothing is held then: the scene's other root was pushed aside before.
    EXPECT_EQ(Run(npc), Object::kRunVisible);
    EXPECT_EQ(Detect(npc), Object::kDetectVisible);
    d->CascadePop();
    EXPECT_EQ(RootId(npc), Id::kDormant);
    EXPECT_EQ(Run(npc), Object::kRunNever);
    EXPECT_EQ(d->NumLiveChildren(), 0) << "hidden: no idle";
    EXPECT_TRUE(Send(npc, 1)) << "the default wake-up message";
    Frame();
    EXPECT_NE(RootId(npc), Id::kDormant);
    EXPECT_TRUE(self->IsVisible());
    EXPECT_EQ(npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable, 0u);
    EXPECT_NE(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain, 0u);
    EXPECT_EQ(npc->GetNpcFlags() & Npc::kOverrideMovement, 0u);
    EXPECT_EQ(Run(npc), m_uiRun);
    EXPECT_EQ(Detect(npc), m_uiDetect);
}

TEST_F(RootTest, ALoadedDormantNpcIsRebuiltAtItsFirstUpdateWithItsRequestsBalanced) {
    Npc* npc = Sleeper();
    const int dormant = TemplateRow(DB::kClassId, {});
    Manager(npc).PushRootBehavior();
    Manager(npc).ChangeRootBehaviorFromTemplate(dormant, nullptr, nullptr);
    auto* d = static_cast<DormantBehavior*>(Manager(npc).GetRoot());
    // What a load finds: the engine object's saved states and the NPC's counted requests; the
    // behaviour's record is empty, and no children follow it.
    d->ClearChildren();
    EXPECT_EQ(d->Load(npc->GetEngineObject(), nullptr), 1);
    EXPECT_TRUE(d->IsRestartPending());
    EXPECT_EQ(Run(npc), Object::kRunVisible) << "the requests the save showed are given back";
    EXPECT_EQ(Detect(npc), Object::kDetectVisible);
    Frame();
    EXPECT_FALSE(d->IsRestartPending());
    EXPECT_TRUE(d->HaveChild(Id::kIdle));
    EXPECT_EQ(Run(npc), Object::kRunNever);
    EXPECT_TRUE(Send(npc, 1));
    Frame();
    EXPECT_EQ(Run(npc), m_uiRun);
    EXPECT_EQ(Detect(npc), m_uiDetect);
}

class SceneTest : public RootTest {
protected:
    Npc* Actor(std::vector<std::pair<int, int>> values = {}) {
        values.push_back({NPCDef::TambleBehavior, TemplateRow(TambleBehaviorDef::kClassId, {})});
        values.push_back({NPCDef::TurnOffBehavior, m_iRootRow});
        Npc* npc = MakeNpc(NpcRow(false, values), VECTOR3D());
        m_uiDetect = Detect(npc);
        return npc;
    }
};

TEST_F(SceneTest, AnNpcInASceneNeitherAnimatesNorDetectsNorTakesHitsAndComesBackAfterTheRelease) {
    Npc* npc = Actor();
    const int before = RootId(npc);
    npc->EnterTamble(true);
    ASSERT_EQ(RootId(npc), Id::kTamble);
    EXPECT_EQ(npc->GetNpcFlags() & Npc::kMovingAndAnimating, 0u);
    EXPECT_EQ(Detect(npc), Object::kDetectNever);
    EXPECT_TRUE(npc->GetEngineObject()->IsForceHighLod());
    EXPECT_TRUE(Send(npc, Npc::kMsgDamage)) << "taken by the scene's root";
    EXPECT_TRUE(Send(npc, Npc::kMsgDie));
    struct {
        GameMessage m;
        int handle = 77;  // the playing sound the scene started on the actor
    } sound;
    sound.m.SetMsgValue(TambleBehavior::kMsgSceneSound);
    Param_Message p{nullptr, &sound.m, sizeof sound};
    EXPECT_TRUE(Manager(npc).ProcessMessage(&p));
    EXPECT_EQ(npc->GetSpeech().GetCurrentSound(), 77) << "the scene's line is the NPC's speech";
    EXPECT_TRUE(Send(npc, TambleBehavior::kMsgSceneRelease));
    Frame();
    EXPECT_EQ(RootId(npc), before);
    EXPECT_NE(npc->GetNpcFlags() & Npc::kMovingAndAnimating, 0u);
    EXPECT_EQ(npc->GetNpcFlags() & Npc::kRealTambleActor, 0u);
    EXPECT_EQ(Detect(npc), m_uiDetect);
    EXPECT_FALSE(npc->GetEngineObject()->IsForceHighLod());
    EXPECT_EQ(npc->GetSpeech().GetCurrentSound(), 0) << "stopped with the scene";
}

TEST_F(SceneTest, AnNpcThatWasOffStaysOffAndOneMadeInvisibleIsShownWhenTheTreeIsCleared) {
    Npc* off = Actor();
    off->TurnOff(true);
    ASSERT_FALSE(off->IsOn());
    off->EnterTamble(true);
    EXPECT_EQ(RootId(off), Id::kTamble);
    EXPECT_FALSE(off->IsOn()) << "set up, but off during the scene";
    EXPECT_TRUE(off->GetNpcFlags() & Npc::kSetUpDone);

    Npc* bystander = Actor({{NPCDef::JawChan, 1}});
    bystander->EnterTamble(false);
    EXPECT_FALSE(bystander->GetEngineObject()->IsVisible());
    EXPECT_TRUE(bystander->WasMadeInvisibleForTamble());
    EXPECT_TRUE(Send(bystander, TambleBehavior::kMsgSceneSound));
    const NodeController* jaw = bystander->GetActor()->GetNodeController(1);
    ASSERT_NE(jaw, nullptr);
    EXPECT_NE(jaw->m_dwFlags & NodeController::kAlwaysApplyRotations, 0u);
    bystander->GetBehaviorManager().ClearBehaviors();
    bystander->GetBehaviorManager().PurgeDeletedBehaviors();
    EXPECT_TRUE(bystander->GetEngineObject()->IsVisible());
    EXPECT_FALSE(bystander->WasMadeInvisibleForTamble());
}

TEST_F(RootTest, MoveToPlayerSteersAtTheHeroAndStandsWhereThereIsNoWay) {
    Npc* npc = MakeNpc(NpcRow(false), VECTOR3D());
    Harness* h = Drive(npc, [](Harness& hh) { hh.AddChildBehavior(Id::kMoveToPlayer, kWholeBody, nullptr); });
    Behavior* m = h->Child(Id::kMoveToPlayer);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->HaveChild(Id::kMovementAnim));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(npc->GetEngineObject()->GetPosition(), VECTOR3D()) << "no hero: nothing to steer at";
    Object* hero = Place(Row(PlayerDef::kClassId), VECTOR3D(0, 0, -30000));
    g_ObjectManager.SetPlayerObject(hero);
    for (int i = 0; i < 60; ++i) Frame();
    const VECTOR3D at = npc->GetEngineObject()->GetPosition();
    EXPECT_LT(at.z, -2000.0f) << "towards the hero";
    EXPECT_LT(std::fabs(at.x), 100.0f);
    // On the hero's own spot there is no direction: the NPC is not thrown anywhere.
    hero->SetPosition(at);
    npc->GetMovementSystem().Stop();
    for (int i = 0; i < 10; ++i) Frame();
    const VECTOR3D still = npc->GetEngineObject()->GetPosition();
    EXPECT_TRUE(std::isfinite(still.x) && std::isfinite(still.y) && std::isfinite(still.z));
    EXPECT_LT((still - at).Mag(), 2048.0f);
}

TEST_F(RootTest, TheTestRootGoesFarThenHomeAndWaitsOnAFailure) {
    const int transition = TemplateRow(CeilingFloorTransitionBehaviorDef::kClassId, {});
    Npc* npc = MakeNpc(
        TemplateRow(NPCDef::kClassId, {{NPCDef::MoveTo, m_iMoveRow}, {NPCDef::MovementAnim, m_iAnimRow}},
                    {{NPCDef::OverriddenBehaviors, {transition}}}),
        VECTOR3D(1000, 0, 0));
    const int test = TemplateRow(TestBehaviorDef::kClassId, {});
    Manager(npc).ChangeRootBehaviorFromTemplate(test, nullptr, nullptr);
    ASSERT_EQ(RootId(npc), Id::kTest);
    auto* t = static_cast<TestBehavior*>(Manager(npc).GetRoot());
    EXPECT_TRUE(t->HaveChild(Id::kCeilingFloorTransition)) << "the transition first";
    auto destination = [t] {
        const int i = t->FindChild(Id::kMoveTo);
        return i == -1 ? VECTOR3D(-1, -1, -1)
                       : static_cast<MoveToBehavior*>(t->GetChild(i))->GetInit().m_vPosition;
    };
    EXPECT_EQ(t->InternalMessage(Id::kCeilingFloorTransition, Behavior::kFinished, nullptr), 1);
    EXPECT_FLOAT_EQ(destination().x, 1000.0f + 38912.0f);
    EXPECT_EQ(t->InternalMessage(Id::kMoveTo, Behavior::kFailed, nullptr), 0) << "a failure is not answered";
    EXPECT_FLOAT_EQ(destination().x, 1000.0f + 38912.0f);
    t->InternalMessage(Id::kMoveTo, Behavior::kFinished, nullptr);
    EXPECT_FLOAT_EQ(destination().x, 1000.0f);
    t->InternalMessage(Id::kMoveTo, Behavior::kFinished, nullptr);
    EXPECT_FLOAT_EQ(destination().x, 1000.0f + 38912.0f);
    // A loaded one starts again from where the NPC stands, with the transition.
    npc->GetEngineObject()->SetPosition(VECTOR3D(5000, 0, 0));
    EXPECT_EQ(t->Load(nullptr, nullptr), 1);
    EXPECT_EQ(t->GetHome(), VECTOR3D(5000, 0, 0));
    EXPECT_TRUE(t->GoesAway());
    Manager(npc).PurgeDeletedBehaviors();
    EXPECT_TRUE(t->HaveChild(Id::kCeilingFloorTransition));
}

}  // namespace sceneanddormanttest_cpp
}  // namespace
}  // namespace locotest
