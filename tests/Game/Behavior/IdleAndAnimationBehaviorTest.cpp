// The behaviours that make an NPC stand and play: PlayAnim's ends and record, RootPlayAnim's order,
// count and lifetime, the Idle's timing, speech and rest, the root idle's detect request, and forty
// NPCs idling and being hit for ten minutes of game time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Game/Behavior/IdleBehavior.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Behavior/RootIdleBehavior.h"
#include "Game/Behavior/RootPlayAnimBehavior.h"
#include "Engine/Sound/SoundTestSupport.h"
#include "Game/Npc/NpcDamageTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace npctest {
namespace {
namespace idleandanimationbehaviortest_cpp {

using testsupport::SavedField;
using IdleDef = IdleBehaviorDef;
using RootAnimDef = RootPlayAnimBehaviorDef;

// A behaviour's own record as a game object's, for the save round trip.
class BehaviorRecord : public QFLObject {
public:
    explicit BehaviorRecord(Behavior& b) : QFLObject(nullptr), m_Behavior(b) {}
    int Save(DataResource* r) override {
        m_Behavior.Save(r);
        return 0;
    }
    int Load(DataResource* r) override {
        m_Behavior.Load(nullptr, r);
        return 0;
    }

private:
    Behavior& m_Behavior;
};

class AnimationBehaviorTest : public NpcDamageTest {
protected:
    // An NPC whose root is the template's behaviour, falling back on the waiting root.
    WatchedNpc* Playing(int rootRow, const std::vector<std::pair<int, int>>& npcValues = {},
                        bool character = true) {
        WatchedNpc* npc = Fighter(NpcRow(npcValues), VECTOR3D(), character);
        npc->GetBehaviorManager().ChangeRootBehaviorFromTemplate(rootRow, nullptr, nullptr);
        return npc;
    }
    // Frames of `ms` milliseconds: the clock, the tree, and the notice when the main animation is
    // done every `doneEvery` frames (0: never).
    static void Run(Npc* npc, int frames, unsigned int ms, int doneEvery = 0) {
        for (int i = 1; i <= frames; ++i) {
            Step(ms);
            npc->GetBehaviorManager().Update();
            if (doneEvery && i % doneEvery == 0) AnimDone(npc);
        }
    }
    static Behavior* IdleOf(Npc* npc) {
        Behavior* root = Root(npc);
        return root && root->NumChildren() > 0 ? root->GetChild(0) : nullptr;
    }
    int IdleRow(std::vector<int> anims, std::vector<int> sounds = {}, float first = 3.0f) {
        std::vector<std::pair<int, std::vector<int>>> lists{{IdleDef::Animations, anims}};
        if (!sounds.empty()) lists.push_back({IdleDef::Sounds, sounds});
        return TemplateRow(IdleDef::kClassId,
                           {{IdleDef::IdleAnim, ClipWord(0x50)},
                            {IdleDef::MinInitialTime, F(first)},
                            {IdleDef::MaxInitialTime, F(first)}},
                           lists);
    }
    WatchedNpc* Idler(int idleRow, bool character = true) {
        const int root = TemplateRow(RootIdleBehaviorDef::kClassId, {});
        return Playing(root, {{NPCDef::Idle, idleRow}}, character);
    }
};

TEST_F(AnimationBehaviorTest, PlayAnimEndsOnTheDoneNoticeAndReportsOnlyAMissingRecord) {
    const int seq = TemplateRow(RootAnimDef::kClassId, {{RootAnimDef::RepeatCount, 0}},
                                {{RootAnimDef::AnimList, {ClipWord(0x61)}}});
    WatchedNpc* npc = Playing(seq);
    Run(npc, 1, 100);
    Behavior* root = Root(npc);
    ASSERT_EQ(root->NumLiveChildren(), 1);
    auto* play = dynamic_cast<PlayAnimBehavior*>(root->GetChild(0));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetAnim(), Clip(0x61));
    EXPECT_EQ(npc->GetAnimationManager().GetWholeBodyPriority(), 5);
    Run(npc, 5, 100);
    EXPECT_EQ(static_cast<RootPlayAnimBehavior*>(root)->GetPlayed(), 0) << "channel 0 waits for the notice";
    AnimDone(npc);
    EXPECT_EQ(static_cast<RootPlayAnimBehavior*>(root)->GetPlayed(), 1);
    EXPECT_EQ(root->NumLiveChildren(), 0);

    // Started without a record: a report of 2. Without a clip it plays nothing and, as on any
    // clip of channel 0, waits for the done notice.
    struct Parent : Behavior {
        using Behavior::Behavior;
        int InternalMessage(int, int message, const BehaviorRetVal*) override {
            last = message;
            return 1;
        }
        const char* GetString() const override { return "Parent"; }
        int last = 0;
    } parent(99, kWholeBody, &Manager(npc));
    parent.AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, nullptr);
    EXPECT_EQ(parent.last, Behavior::kFailed);
    parent.last = 0;
    PlayAnimInit none;
    parent.AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, &none);
    EXPECT_EQ(parent.last, 0) << "nothing reported";
    parent.ClearChildren();
    Manager(npc).PurgeDeletedBehaviors();
}

TEST_F(AnimationBehaviorTest, PlayAnimComesBackFromItsRecordWithItsHold) {
    PlayAnimBehavior fresh(NpcBehaviorManager::kPlayAnim, kWholeBody, nullptr);
    BehaviorRecord record(fresh);
    testsupport::ExpectSaveRoundTrip(record, {
                                                 SavedField::Int("channel", 2),
                                                 SavedField::Int("animation", 0x777),
                                                 SavedField::Int("watch channel", 1),
                                                 SavedField::Int("hold", 1),
                                             });
    EXPECT_TRUE(fresh.IsHeld()) << "a held clip stays held after a load";
}

TEST_F(AnimationBehaviorTest, RootPlayAnimPlaysInOrderItsNumberOfTimes) {
    const int seq =
        TemplateRow(RootAnimDef::kClassId, {{RootAnimDef::PlayMode, 1}, {RootAnimDef::RepeatCount, 5}},
                    {{RootAnimDef::AnimList, {ClipWord(0x70), ClipWord(0x71), ClipWord(0x72)}}});
    WatchedNpc* npc = Playing(seq);
    std::vector<unsigned int> played;
    for (int i = 0; i < 5; ++i) {
        Run(npc, 1, 100);
        played.push_back(static_cast<unsigned int>(OnChannel(npc)));
        ASSERT_EQ(Manager(npc).GetRootBehaviorTemplate(), seq);
        AnimDone(npc);
    }
    EXPECT_EQ(played, (std::vector<unsigned int>{ClipWord(0x70), ClipWord(0x71), ClipWord(0x72),
                                                 ClipWord(0x70), ClipWord(0x71)}));
    Run(npc, 1, 100);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iWaitRow) << "finished: the default root";
}

TEST_F(AnimationBehaviorTest, RootPlayAnimEndsWithItsLifetime) {
    const int timed =
        TemplateRow(RootAnimDef::kClassId, {{RootAnimDef::RepeatCount, 0}, {RootAnimDef::Lifetime, F(4.0f)}},
                    {{RootAnimDef::AnimList, {ClipWord(0x70), ClipWord(0x71)}}});
    WatchedNpc* npc = Playing(timed);
    Run(npc, 39, 100, 7);
    ASSERT_EQ(Manager(npc).GetRootBehaviorTemplate(), timed);
    EXPECT_EQ(static_cast<RootPlayAnimBehavior*>(Root(npc))->GetPlayed(), 5);
    Run(npc, 2, 100);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iWaitRow);
}

TEST_F(AnimationBehaviorTest, ASavedRootPlayAnimKeepsItsCountLifetimeAndClip) {
    const int seq = WithId(
        TemplateRow(RootAnimDef::kClassId, {{RootAnimDef::RepeatCount, 3}, {RootAnimDef::Lifetime, F(9.0f)}},
                    {{RootAnimDef::AnimList, {ClipWord(0x70), ClipWord(0x71), ClipWord(0x72)}}}));
    WatchedNpc* npc = Playing(seq);
    Run(npc, 1, 500);
    AnimDone(npc);
    Run(npc, 1, 500);
    std::vector<unsigned char> buffer(4096);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(npc->GetBehaviorManager().Save(&out), 0);
    WatchedNpc* copy = Fighter(NpcRow({}));
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(copy->GetBehaviorManager().Load(copy->GetEngineObject(), &in), 0);
    auto* loaded = dynamic_cast<RootPlayAnimBehavior*>(Root(copy));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPlayed(), 1);
    EXPECT_FLOAT_EQ(loaded->GetLifetime(), 8.0f);
    ASSERT_EQ(loaded->NumLiveChildren(), 1);
    EXPECT_EQ(static_cast<PlayAnimBehavior*>(loaded->GetChild(0))->GetAnim(), Clip(0x71));
    AnimDone(copy);
    ASSERT_EQ(Root(copy), loaded);
    EXPECT_EQ(loaded->GetPlayed(), 2) << "the loaded clip's end counts";
}

TEST_F(AnimationBehaviorTest, TheFirstIntermittentAnimationStartsOnceAfterExactlyItsTime) {
    WatchedNpc* npc = Idler(IdleRow({ClipWord(0x90)}));
    ASSERT_NE(IdleOf(npc), nullptr);
    EXPECT_EQ(OnChannel(npc), Clip(0x50)) << "the idle loop at once";
    Run(npc, 23, 125);
    EXPECT_EQ(IdleOf(npc)->NumLiveChildren(), 0);
    Run(npc, 1, 125);  // 3.0 s, exactly
    EXPECT_EQ(IdleOf(npc)->NumLiveChildren(), 1);
    EXPECT_EQ(OnChannel(npc), Clip(0x90));
    const Behavior* clip = IdleOf(npc)->GetChild(0);
    Run(npc, 5, 125);
    EXPECT_EQ(IdleOf(npc)->NumLiveChildren(), 1);
    EXPECT_EQ(IdleOf(npc)->GetChild(0), clip) << "no second clip at a timer of exactly 0";
    AnimDone(npc);
    EXPECT_EQ(OnChannel(npc), Clip(0x50)) << "back to the idle loop";
    EXPECT_GE(static_cast<IdleBehavior*>(IdleOf(npc))->GetNextAnimTime(), 8.0f);
}

TEST_F(AnimationBehaviorTest, AnIdleWithoutClipsKeepsLooping) {
    WatchedNpc* npc = Idler(IdleRow({}));
    Run(npc, 100, 125);
    EXPECT_EQ(IdleOf(npc)->NumLiveChildren(), 0);
    EXPECT_EQ(OnChannel(npc), Clip(0x50));
}

TEST_F(AnimationBehaviorTest, SoundsMatchTheirClipsOnlyWhenTheListsAgree) {
    for (bool matching : {true, false}) {
        SCOPED_TRACE(matching);
        std::srand(5);
        const std::vector<int> sounds =
            matching ? std::vector<int>{0xa0, 0xa1, 0xa2} : std::vector<int>{0xa0, 0xa1};
        WatchedNpc* npc = Idler(IdleRow({ClipWord(0x90), ClipWord(0x91), ClipWord(0x92)}, sounds, 0.1f));
        int mismatched = 0;
        auto* idle = static_cast<IdleBehavior*>(IdleOf(npc));
        for (int i = 0; i < 30; ++i) {
            idle->StartAnimation();
            const auto anim = static_cast<unsigned int>(OnChannel(npc));
            const auto sound = static_cast<unsigned int>(npc->GetSpeech().GetLastSaid());
            ASSERT_NE(sound, 0u);
            mismatched += (anim - Clip(0x90)) != (sound - 0xa0) ? 1 : 0;
            idle->ClearChildren();
            Manager(npc).PurgeDeletedBehaviors();
        }
        if (matching)
            EXPECT_EQ(mismatched, 0);
        else
            EXPECT_GT(mismatched, 0);
        Manager(npc).ClearBehaviors();
    }
}

// The sound tests' database of tool-written sounds, set up inside a test of another fixture, so
// that an NPC's speech plays a real line.
class Voices : public soundtest::SoundFixture {
public:
    void TestBody() override {}
    void Up(const std::map<uint16_t, tools::SoundDesc>& sounds) {
        SetUp();
        Write(sounds);
        for (const auto& [unit, d] : sounds)
            if (SoundBuffer* b = Loaded(unit)) b->Release(0);
    }
    void Down() { TearDown(); }
};

TEST_F(AnimationBehaviorTest, SpeechThatOutlastsTheClipHoldsItUntilItEnds) {
    Voices voices;
    voices.Up({{1, soundtest::Desc("a long line", 8.0)}});
    StartClock(&Clock);  // the NPC's frames again, after the sound fixture's own clock
    // The sound fixture brings up a loader of its own: this NPC has no character.
    WatchedNpc* npc = Idler(IdleRow({ClipWord(0x90)}, {static_cast<int>(soundtest::Id(1))}, 0.2f), false);
    npc->GetSpeech().Initialize(-1, npc->GetEngineObject(), 0.1f, 1);  // as the NPC's set-up does
    Run(npc, 2, 125);
    auto* idle = static_cast<IdleBehavior*>(IdleOf(npc));
    ASSERT_TRUE(idle->IsSpeechPending());
    ASSERT_FALSE(npc->GetSpeech().HasCurrentSoundFinished()) << "the line plays";
    ASSERT_EQ(idle->NumLiveChildren(), 1);
    EXPECT_TRUE(static_cast<PlayAnimBehavior*>(idle->GetChild(0))->IsHeld());
    Run(npc, 40, 125);
    EXPECT_EQ(idle->NumLiveChildren(), 1) << "held while the line plays";
    npc->StopDialog();
    Run(npc, 1, 125);
    EXPECT_EQ(idle->NumLiveChildren(), 0);
    EXPECT_FALSE(idle->IsSpeechPending());
    EXPECT_GE(idle->GetNextAnimTime(), 8.0f - 0.125f);
    Manager(npc).ClearBehaviors();
    voices.Down();
    StartClock(&Clock);
}

TEST_F(AnimationBehaviorTest, AnIdlingNpcRestsAndTheRootIdleKeepsItOutOfDetection) {
    const int reaction = Reaction(1.0f);
    const int root = TemplateRow(RootIdleBehaviorDef::kClassId, {});
    WatchedNpc* npc = Fighter(
        NpcRow({{NPCDef::Idle, IdleRow({ClipWord(0x90)})}}, {{NPCDef::HitReactBehaviors, {reaction}}}));
    npc->GetBehaviorManager().ChangeRootBehaviorFromTemplate(root, nullptr, nullptr);
    EXPECT_EQ(npc->GetEngineObject()->DetectState(), Object::kDetectNever);
    Run(npc, 1, 100);
    const auto resting = [npc] {
        return (npc->GetCollisionSystem().GetFlags() & CollisionSystem::kSuspended) != 0;
    };
    EXPECT_FALSE(resting());
    Run(npc, 1, 100);
    EXPECT_TRUE(resting()) << "two frames of idling";
    Hit(npc, 1.0f, 2.0f);
    ASSERT_NE(Reacting(npc), nullptr);
    EXPECT_EQ(npc->GetEngineObject()->DetectState(), Object::kDetectAlways) << "a reacting NPC detects";
    AnimDone(npc);
    Run(npc, 1, 100);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), root);
    EXPECT_EQ(npc->GetEngineObject()->DetectState(), Object::kDetectNever);
    // Popped back, the idle plays a clip at its next update.
    EXPECT_FLOAT_EQ(static_cast<IdleBehavior*>(IdleOf(npc))->GetNextAnimTime(), -1.0f);
    EXPECT_EQ(OnChannel(npc), Clip(0x90));
}

TEST_F(AnimationBehaviorTest, FortyNpcsIdleAndTakeHitsForTenMinutes) {
    std::srand(64);
    const int light = Reaction(1.0f);
    const int knock = Reaction(5.0f, {{HitReactBehaviorDef::HitReactLandAnim, ClipWord(0x402)},
                                      {HitReactBehaviorDef::HitReactOnGround, ClipWord(0x403)},
                                      {HitReactBehaviorDef::HitReactStandUp, ClipWord(0x404)}});
    const int death = Death(360.0f, ClipWord(0x301));
    const int rootIdle = TemplateRow(RootIdleBehaviorDef::kClassId, {});
    const int row = NpcRow({{NPCDef::Idle, IdleRow({ClipWord(0x90), ClipWord(0x91)}, {}, 2.0f)},
                            {NPCDef::InitialHealth, F(1.0e9f)},
                            {NPCDef::MaxHealth, F(1.0e9f)}},
                           {{NPCDef::HitReactBehaviors, {light, knock}}, {NPCDef::DeathBehaviors, {death}}});
    constexpr int kNpcs = 40;
    std::vector<WatchedNpc*> npcs;
    std::vector<int> clips(kNpcs, 0);
    std::vector<DataUnitID> playing(kNpcs, 0);
    for (int i = 0; i < kNpcs; ++i) {
        npcs.push_back(Fighter(row, VECTOR3D(static_cast<float>(i) * 1000.0f, 0.0f, 0.0f)));
        npcs.back()->GetBehaviorManager().ChangeRootBehaviorFromTemplate(rootIdle, nullptr, nullptr);
    }
    constexpr int kFrames = 10 * 60 * 20;  // 50 ms frames
    int reactions = 0;
    for (int f = 0; f < kFrames; ++f) {
        Step(50);
        for (int i = 0; i < kNpcs; ++i) {
            WatchedNpc* npc = npcs[size_t(i)];
            npc->GetBehaviorManager().Update();
            // An intermittent clip starts from the idle loop or a reaction.
            const DataUnitID now = OnChannel(npc);
            if (now != playing[size_t(i)]) {
                playing[size_t(i)] = now;
                clips[size_t(i)] += now == Clip(0x90) || now == Clip(0x91) ? 1 : 0;
            }
            // Every clip runs a second; now and then a blow, light or heavy.
            if (f % 20 == 19) AnimDone(npc);
            if (std::rand() % 3000 == 0) {
                Hit(npc, 1.0f, std::rand() % 2 ? 2.0f : 6.0f);
                ++reactions;
            }
        }
    }
    EXPECT_GT(reactions, 100);
    for (int i = 0; i < kNpcs; ++i) {
        SCOPED_TRACE(i);
        // A clip every 8 to 12 seconds and a second to play it: 46 to 67 in ten minutes, fewer for
        // the time spent reacting.
        EXPECT_GE(clips[size_t(i)], 35);
        EXPECT_LE(clips[size_t(i)], 70);
        EXPECT_TRUE(Root(npcs[size_t(i)])->CascadeTest(nullptr));
        EXPECT_LE(Manager(npcs[size_t(i)]).NumPendingDeletions(), 0);
    }
}

}  // namespace idleandanimationbehaviortest_cpp
}  // namespace
}  // namespace npctest
