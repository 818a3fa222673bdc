// The death root: the animation it plays and holds, the shut-down after it, the death items thrown
// once per death at the animation's item event, the fall notice it takes, and a death restored
// from a saved game.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Game/Behavior/DeathBehavior.h"
#include "Game/Npc/NpcDamageTestSupport.h"
#include "Shared/DataResource.h"

namespace npctest {
namespace {
namespace deathbehaviortest_cpp {

using Def = NPCDef;

// No item template of this index exists: every throw reports its failed spawn, which counts it.
constexpr int kNoSuchItem = 0x7ff0;

class DeathBehaviorTest : public NpcDamageTest {
protected:
    WatchedNpc* Dying(int items, std::vector<int> anims = {ClipWord(0x301)}) {
        const int death =
            TemplateRow(DeathBehaviorDef::kClassId, {{DeathBehaviorDef::ImpactRange, F(360.0f)}},
                        {{DeathBehaviorDef::DeathAnim, anims}});
        return Fighter(NpcRow(
            {}, {{Def::DeathBehaviors, {death}}, {Def::DeathItems, std::vector<int>(items, kNoSuchItem)}}));
    }
    static DeathBehavior* Dead(Npc* npc) { return dynamic_cast<DeathBehavior*>(Root(npc)); }
    static int Throws(const std::vector<std::string>& errors) {
        return static_cast<int>(std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
            return e.find("Couldn't spawn death item") != std::string::npos;
        }));
    }
    // The animation's item event at a node.
    static void ItemEvent(Npc* npc, unsigned int word = 1) {
        struct : GameMessage {
            int node = 0;
            unsigned int anim = ClipWord(0x301);
        } event;
        event.SetMsgValue(DeathBehavior::kMsgDeathItems);
        event.SetWord(word);
        Param_Message m{npc->GetEngineObject(), &event, sizeof event};
        npc->ReceiveMessage(&m);
    }
};

TEST_F(DeathBehaviorTest, TheAnimationPlaysOnceIsHeldAndTheNpcShutsDownAfterIt) {
    WatchedNpc* npc = Dying(0);
    Hit(npc, 500.0f, 1.0f);
    DeathBehavior* death = Dead(npc);
    ASSERT_NE(death, nullptr);
    EXPECT_FLOAT_EQ(npc->GetHealth(), 0.0f);
    Actor* actor = npc->GetActor();
    EXPECT_EQ(OnChannel(npc), Clip(0x301));
    EXPECT_TRUE(actor->DoesRootNodeTranslateFrameAll());
    EXPECT_TRUE(npc->GetAnimationManager().GetFlags() & AnimationManager::kOrient);
    EXPECT_EQ(npc->GetAnimationManager().GetWholeBodyPriority(), 9);
    EXPECT_FLOAT_EQ(actor->GetAnimTime(0), 0.0f);
    EXPECT_EQ(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain, 0u)
        << "the ground constraint is off";
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunAlways);
    npc->GetBehaviorManager().Update();
    EXPECT_EQ(Dead(npc), death) << "the animation still plays";
    AnimDone(npc);
    EXPECT_FLOAT_EQ(actor->GetAnimSpeed(0), 0.0f) << "the last frame is held";
    EXPECT_FLOAT_EQ(actor->GetAnimTime(0), kClipLength);
    EXPECT_FALSE(npc->IsShutdown());
    npc->GetBehaviorManager().Update();
    EXPECT_TRUE(npc->IsShutdown());
    EXPECT_EQ(Root(npc), nullptr) << "the whole tree is gone";
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunNever);
}

TEST_F(DeathBehaviorTest, WithoutARecordTheTemplateChoosesAndWithoutAnAnimationItEndsOnTheDoneNotice) {
    const int death =
        TemplateRow(DeathBehaviorDef::kClassId, {}, {{DeathBehaviorDef::DeathAnim, {ClipWord(0x305)}}});
    WatchedNpc* npc = Fighter(NpcRow({}));
    Manager(npc).ChangeRootBehaviorFromTemplate(death, nullptr, nullptr);
    ASSERT_NE(Dead(npc), nullptr);
    EXPECT_EQ(Dead(npc)->GetAnim(), Clip(0x305));
    WatchedNpc* mute = Dying(0, {});
    Hit(mute, 500.0f, 1.0f);
    ASSERT_NE(Dead(mute), nullptr);
    EXPECT_EQ(Dead(mute)->GetAnim(), DataUnitID(0));
    // No animation plays; the NPC's notice that its main animation is done ends the death as it
    // ends any.
    mute->GetBehaviorManager().Update();
    EXPECT_FALSE(mute->IsShutdown());
    AnimDone(mute);
    mute->GetBehaviorManager().Update();
    mute->GetBehaviorManager().Update();
    EXPECT_TRUE(mute->IsShutdown());
}

TEST_F(DeathBehaviorTest, TheItemEventThrowsTheItemsOncePerDeath) {
    WatchedNpc* npc = Dying(2);
    Hit(npc, 500.0f, 1.0f);
    ErrorSink::Clear();
    ItemEvent(npc, 0);
    EXPECT_EQ(Throws(ErrorSink::Take()), 0) << "only an animation's event throws them";
    ItemEvent(npc);
    EXPECT_EQ(Throws(ErrorSink::Take()), 2) << "each item once";
    EXPECT_TRUE(Dead(npc)->ItemsSpawned());
    ItemEvent(npc);
    EXPECT_EQ(Throws(ErrorSink::Take()), 0) << "a second event throws nothing more";
    WatchedNpc* none = Dying(0);
    Hit(none, 500.0f, 1.0f);
    ItemEvent(none);
    EXPECT_EQ(Throws(ErrorSink::Take()), 0);
}

TEST_F(DeathBehaviorTest, ADyingNpcTakesTheNoticeThatItLeftTheGround) {
    const int fall = TemplateRow(RootPlayAnimBehaviorDef::kClassId, {});
    const int death =
        TemplateRow(DeathBehaviorDef::kClassId, {}, {{DeathBehaviorDef::DeathAnim, {ClipWord(0x301)}}});
    WatchedNpc* npc = Fighter(NpcRow({{Def::FallBehavior, fall}}, {{Def::DeathBehaviors, {death}}}));
    Hit(npc, 500.0f, 1.0f);
    npc->SendNoticeQuery(Npc::kNoticeLeftGround, 0, 16, 7);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), death);
    EXPECT_EQ(Manager(npc).GetPushedRoot(), nullptr);
}

// Restored mid-death, the NPC throws the items it had not thrown, shuts down, and gives back the
// run and detect requests its record holds.
TEST_F(DeathBehaviorTest, ADeathFromASavedGameFinishesWhatTheSaveInterrupted) {
    for (bool thrown : {false, true}) {
        SCOPED_TRACE(thrown ? "items thrown before the save" : "items not thrown yet");
        WatchedNpc* npc = Dying(3);
        WithId(npc->GetEngineObject()->GetTemplateIndex());
        Hit(npc, 500.0f, 1.0f);
        WithId(Dead(npc)->GetTemplate());
        if (thrown) ItemEvent(npc);
        std::vector<Object*> table{npc->GetEngineObject(), m_Hero->GetEngineObject()};
        g_EngineLoadSave.SetObjectPointerTable(table.data(), 2);
        std::vector<unsigned char> buffer(1 << 14);
        DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                         false);
        ASSERT_EQ(npc->Save(&out), 0);
        WatchedNpc* copy = Fighter(npc->GetEngineObject()->GetTemplateIndex());
        Manager(copy).ClearBehaviors();
        Manager(copy).PurgeDeletedBehaviors();
        table[0] = copy->GetEngineObject();
        g_EngineLoadSave.SetObjectPointerTable(table.data(), 2);
        DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
        ASSERT_EQ(copy->Load(&in), 0);
        g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
        ASSERT_NE(Dead(copy), nullptr);
        EXPECT_EQ(Dead(copy)->NumChildren(), 0) << "the animation is not saved";
        EXPECT_EQ(Dead(copy)->GetAnim(), Clip(0x301));
        ErrorSink::Clear();
        copy->GetBehaviorManager().Update();
        EXPECT_EQ(Throws(ErrorSink::Take()), thrown ? 0 : 3);
        EXPECT_TRUE(copy->IsShutdown());
        // The requests went back with the death's end: a new always-request and its pop return
        // the object to the normal state.
        copy->PushRunAlways();
        copy->PopRunAlways();
        EXPECT_EQ(copy->GetEngineObject()->RunState(), Object::kRunVisible);
    }
}

}  // namespace deathbehaviortest_cpp
}  // namespace
}  // namespace npctest
