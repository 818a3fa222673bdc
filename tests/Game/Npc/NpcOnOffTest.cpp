// Switching NPCs off and on with their share of the counts, scenes taking real actors and extras,
// the conversation messages, the prone attack, an NPC saved and restored in every state, and forty
// NPCs switched along a ten-minute walk of the hero.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Behavior/BehaviorSequence.h"
#include "Game/Behavior/RootPlayAnimBehavior.h"
#include "Game/Character/NpcShared.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/NpcDamageTestSupport.h"
#include "Shared/DataResource.h"

namespace npctest {
namespace {
namespace npconofftest_cpp {

using Def = NPCDef;

class NpcOnOffTest : public NpcDamageTest {
protected:
    void SetUp() override {
        NpcDamageTest::SetUp();
        // Saved trees name their templates by id.
        WithId(m_iWaitRow);
        m_iOffRow = WithId(
            TemplateRow(RootPlayAnimBehaviorDef::kClassId, {{RootPlayAnimBehaviorDef::RepeatCount, 0}}));
        m_iSceneRow = WithId(TemplateRow(TambleBehaviorDef::kClassId, {}));
        m_iTalkRow = WithId(TemplateRow(InitiateConversationBehaviorDef::kClassId, {}));
    }
    void TearDown() override {
        NpcDamageTest::TearDown();
        // The level's NPC list goes with the level: empty and without its block.
        g_QFLGlobals.m_NPCList.Destroy();
    }
    WatchedNpc* Switchable(const std::vector<std::pair<int, int>>& values = {},
                           const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
        std::vector<std::pair<int, int>> v{{Def::TurnOffBehavior, m_iOffRow},
                                           {Def::TambleBehavior, m_iSceneRow},
                                           {Def::ConversationBehavior, m_iTalkRow}};
        v.insert(v.end(), values.begin(), values.end());
        WatchedNpc* npc = Fighter(WithId(NpcRow(v, lists)));
        npc->SetIsOn(true);
        return npc;
    }
    static void Send(Npc* npc, Object* from, unsigned int number, unsigned int size = 12) {
        Npc::Notice m;
        m.SetMsgValue(number);
        Param_Message pm{from, &m, size};
        npc->ReceiveMessage(&pm);
    }
    // The root's template, the tree as the developer listing shows it, the pushed root's template.
    static std::string Tree(Npc* npc) {
        char text[512];
        Manager(npc).GetDisplayText(text, sizeof text);
        const Behavior* pushed = Manager(npc).GetPushedRoot();
        return std::to_string(Manager(npc).GetRootBehaviorTemplate()) + "|" + text + "|" +
               std::to_string(pushed ? pushed->GetTemplate() : -1);
    }
    // The NPC saved whole and loaded into a new NPC of the same row, the saved object's place in
    // the record taken by the new one's.
    WatchedNpc* SavedAndLoaded(WatchedNpc* npc) {
        Object* hero = m_Hero->GetEngineObject();
        std::vector<Object*> table{npc->GetEngineObject(), hero};
        g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));
        std::vector<unsigned char> buffer(1 << 14);
        DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                         false);
        EXPECT_EQ(npc->Save(&out), 0);
        WatchedNpc* copy = Fighter(npc->GetEngineObject()->GetTemplateIndex());
        copy->GetBehaviorManager().ClearBehaviors();
        copy->GetBehaviorManager().PurgeDeletedBehaviors();
        table[0] = copy->GetEngineObject();
        g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));
        DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
        EXPECT_EQ(copy->Load(&in), 0);
        EXPECT_EQ(in.BytesRead(), out.BytesWritten());
        g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
        return copy;
    }
    int m_iOffRow = -1, m_iSceneRow = -1, m_iTalkRow = -1;
};

TEST_F(NpcOnOffTest, SwitchingOffWithdrawsTheCountsAndSwitchingOnRestoresThem) {
    WatchedNpc* npc = Switchable();
    npc->SetTarget(m_Hero->GetEngineObject());
    npc->AddNpcInvestigatingThePlayer();
    npc->SetInvestigatingPlayer(true);
    Behavior* tree = Root(npc);
    ASSERT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1);
    EXPECT_EQ(npc->TurnOff(false), 0);
    EXPECT_FALSE(npc->IsOn());
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iOffRow);
    EXPECT_EQ(Manager(npc).GetPushedRoot(), tree);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 0);
    EXPECT_TRUE(npc->IsTargetingPlayer()) << "the flag stays set";
    npc->TurnOn();
    EXPECT_TRUE(npc->IsOn());
    EXPECT_EQ(Root(npc), tree);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1);
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 1);
    npc->TurnOn();
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1) << "on already: nothing to give back";
    EXPECT_EQ(Root(npc), tree);
}

TEST_F(NpcOnOffTest, KeepingTheTreeChangesOnlyTheFlagBothWays) {
    WatchedNpc* npc = Switchable();
    npc->SetTarget(m_Hero->GetEngineObject());
    Behavior* tree = Root(npc);
    EXPECT_EQ(npc->TurnOff(true), 0);
    EXPECT_FALSE(npc->IsOn());
    EXPECT_EQ(Root(npc), tree);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1);
    npc->TurnOn();
    EXPECT_TRUE(npc->IsOn());
    EXPECT_EQ(Root(npc), tree) << "no root popped";
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1) << "the NPC is not counted twice";
}

TEST_F(NpcOnOffTest, WithoutATurnedOffBehaviourOrWhileDisabledTheNpcStaysOn) {
    WatchedNpc* plain = Fighter(NpcRow({}));
    plain->SetIsOn(true);
    EXPECT_EQ(plain->TurnOff(false), -1);
    EXPECT_TRUE(plain->IsOn());
    WatchedNpc* npc = Switchable();
    npc->TurnOff(false);
    npc->DisableOnOff(nullptr);
    EXPECT_TRUE(npc->IsOn()) << "disabling turns it on first";
    EXPECT_EQ(npc->TurnOff(false), 0);
    EXPECT_TRUE(npc->IsOn());
    npc->EnableOnOff(nullptr);
    npc->TurnOff(false);
    EXPECT_FALSE(npc->IsOn());
}

TEST_F(NpcOnOffTest, ASceneTakesARealActorAndHidesAnExtraUntilTheHerosSceneEnds) {
    WatchedNpc* actor = Switchable();
    actor->GetEngineObject()->Show(false);
    Behavior* tree = Root(actor);
    Send(actor, nullptr, Npc::kMsgTambleLock);
    EXPECT_EQ(Manager(actor).GetRootBehaviorTemplate(), m_iSceneRow);
    EXPECT_EQ(Manager(actor).GetPushedRoot(), tree);
    EXPECT_TRUE(actor->GetNpcFlags() & Npc::kRealTambleActor);
    EXPECT_TRUE(actor->GetEngineObject()->IsVisible());

    WatchedNpc* extra = Switchable();
    m_Hero->inScene = true;
    extra->CheckForPlayerEnteringOrLeavingTamble();
    EXPECT_EQ(Manager(extra).GetRootBehaviorTemplate(), m_iSceneRow);
    EXPECT_TRUE(extra->GetNpcFlags() & Npc::kInTambleBehavior);
    EXPECT_FALSE(extra->GetEngineObject()->IsVisible());
    EXPECT_TRUE(extra->WasMadeInvisibleForTamble());
    Behavior* sceneRoot = Root(extra);
    extra->CheckForPlayerEnteringOrLeavingTamble();
    EXPECT_EQ(Root(extra), sceneRoot) << "entered once while the scene lasts";
    EXPECT_EQ(extra->releases, 0);
    m_Hero->inScene = false;
    extra->CheckForPlayerEnteringOrLeavingTamble();
    EXPECT_FALSE(extra->GetNpcFlags() & Npc::kInTambleBehavior);
    EXPECT_EQ(extra->releases, 1) << "the scene behaviour is told to let the extra go";

    // An extra that was hidden already is not marked as hidden by the scene.
    WatchedNpc* unseen = Switchable();
    unseen->GetEngineObject()->Show(false);
    m_Hero->inScene = true;
    unseen->CheckForPlayerEnteringOrLeavingTamble();
    EXPECT_TRUE(unseen->GetNpcFlags() & Npc::kInTambleBehavior);
    EXPECT_FALSE(unseen->WasMadeInvisibleForTamble());
    m_Hero->inScene = false;
    actor->CheckForPlayerEnteringOrLeavingTamble();
    EXPECT_EQ(Manager(actor).GetRootBehaviorTemplate(), m_iSceneRow) << "a real actor is the scene's";

    WatchedNpc* none = Fighter(NpcRow({}));
    Behavior* own = Root(none);
    ErrorSink::Clear();
    none->EnterTamble(true);
    EXPECT_EQ(Root(none), own) << "the NPC keeps its tree";
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Missing Tamble Behavior Param!"), std::string::npos);
}

TEST_F(NpcOnOffTest, AConversationIsAPushedRootThatItsEndPops) {
    WatchedNpc* npc = Switchable();
    Behavior* tree = Root(npc);
    Send(npc, m_Hero->GetEngineObject(), Npc::kMsgStartConversation);
    EXPECT_TRUE(npc->GetNpcFlags() & Npc::kInConversation);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iTalkRow);
    EXPECT_EQ(Manager(npc).GetPushedRoot(), tree);
    Npc::Notice q;
    q.SetMsgValue(Npc::kMsgInConversation);
    Param_Message pm{nullptr, &q, 16};
    npc->ReceiveMessage(&pm);
    EXPECT_EQ(q.subCode, 1);
    Send(npc, nullptr, Npc::kMsgConversationEnd);
    EXPECT_FALSE(npc->GetNpcFlags() & Npc::kInConversation);
    EXPECT_EQ(Root(npc), tree);
    WatchedNpc* mute = Fighter(NpcRow({}));
    Send(mute, nullptr, Npc::kMsgConversationStart);
    EXPECT_FALSE(mute->GetNpcFlags() & Npc::kInConversation) << "no conversation behaviour: refused";
}

TEST_F(NpcOnOffTest, AChangerReachingAnOffNpcChangesTheTreeUnderTheTurnedOffRoot) {
    const int next =
        TemplateRow(RootPlayAnimBehaviorDef::kClassId, {{RootPlayAnimBehaviorDef::RepeatCount, 0}},
                    {{RootPlayAnimBehaviorDef::AnimList, {ClipWord(0xd1)}}});
    Object* changerObject =
        Make(TemplateRow(BehaviorChangerDef::kClassId, {}, {{BehaviorChangerDef::Behaviors, {next}}}));
    struct Sequence : QFLObject, BehaviorSequence {
        using QFLObject::QFLObject;
        int GetBehaviorFromIndex(int index, int& tmpl, ParamClass& params) override {
            if (index > 0) return 1;
            tmpl = row;
            params = g_Templatedb(row)->GetParams();
            return 0;
        }
        int row = -1;
    } sequence(changerObject);
    sequence.row = next;
    changerObject->SetQFLObject(&sequence);
    WatchedNpc* npc = Switchable();
    npc->TurnOff(false);
    Send(npc, changerObject, Npc::kMsgBehaviorChanger);
    EXPECT_FALSE(npc->IsOn());
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iOffRow);
    EXPECT_EQ(Manager(npc).GetPushedRoot()->GetTemplate(), next);
    npc->TurnOn();
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), next);
    changerObject->SetQFLObject(NullQFLObject::Get());
}

TEST_F(NpcOnOffTest, SwitchingOnPopsOnlyTheTurnedOffRootItselfPut) {
    // A conversation ends the turned-off root and gives the tree back; the NPC is still off.
    WatchedNpc* npc = Switchable();
    npc->SetTarget(m_Hero->GetEngineObject());
    Behavior* tree = Root(npc);
    npc->TurnOff(false);
    Send(npc, m_Hero->GetEngineObject(), Npc::kMsgStartConversation);
    Send(npc, nullptr, Npc::kMsgConversationEnd);
    ASSERT_EQ(Root(npc), tree);
    EXPECT_FALSE(npc->IsOn());
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1) << "its own tree runs again: counted again";
    npc->TurnOn();
    EXPECT_EQ(Root(npc), tree) << "the NPC's own tree is not popped";
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1);
    // A reaction while off gives the tree back when it ends; switching on pops nothing then.
    const int reaction = Reaction(1.0f);
    WatchedNpc* hit = Switchable({}, {{Def::HitReactBehaviors, {reaction}}});
    Behavior* own = Root(hit);
    hit->TurnOff(false);
    Hit(hit, 1.0f, 2.0f);
    ASSERT_NE(Reacting(hit), nullptr);
    AnimDone(hit);
    hit->GetBehaviorManager().Update();
    ASSERT_EQ(Root(hit), own);
    hit->TurnOn();
    EXPECT_EQ(Root(hit), own);
    // Switched off twice, or destroyed while off, the share leaves the counts once.
    npc->TurnOff(false);
    npc->TurnOff(false);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    npc->WithdrawFromPlayerCounts();
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    EXPECT_FALSE(npc->IsTargetingPlayer());
}

TEST_F(NpcOnOffTest, AProneAttackHoldsTheReactionAndTheNpcLetsBladesThrough) {
    const int reaction = Reaction(1.0f, {{HR::StunTimeMin, F(1.0f)}, {HR::StunTimeMax, F(1.0f)}});
    WatchedNpc* npc = Fighter(NpcRow({}, {{Def::HitReactBehaviors, {reaction}}}));
    Hit(npc, 1.0f, 2.0f);
    ASSERT_NE(Reacting(npc), nullptr);
    npc->PrepareForProneAttack(true);
    EXPECT_TRUE(npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable);
    EXPECT_FLOAT_EQ(Reacting(npc)->GetStunTime(), 120.0f);
    npc->PrepareForProneAttack(false);
    EXPECT_FALSE(npc->GetCollisionSystem().GetFlags() & CollisionSystem::kNotCollideable);
    EXPECT_FLOAT_EQ(Reacting(npc)->GetStunTime(), 0.0f);
}

TEST_F(NpcOnOffTest, TheConversationObjectIsKeptOrDestroyedAsItsHandlerSays) {
    const int keep =
        TemplateRow(ConversationHandlerDef::kClassId, {{ConversationHandlerDef::ShouldDestroy, 0}});
    const int drop =
        TemplateRow(ConversationHandlerDef::kClassId, {{ConversationHandlerDef::ShouldDestroy, 1}});
    WatchedNpc* npc = Switchable();
    Object* kept = Make(keep);
    Object* dropped = Make(drop);
    npc->SetConversation(kept, keep);
    EXPECT_EQ(npc->GetConversation(nullptr, keep), kept);
    EXPECT_EQ(npc->GetConversation(nullptr, drop), nullptr);
    EXPECT_EQ(npc->GetConversation(dropped, keep), nullptr);
    npc->SetConversation(dropped, drop);
    EXPECT_FALSE(kept->IsDestroyed());
    EXPECT_EQ(npc->GetConversation(dropped, -1), dropped);
    npc->SetConversation(nullptr, -1);
    EXPECT_TRUE(dropped->IsDestroyed());
    EXPECT_EQ(npc->GetConversation(nullptr, -1), nullptr);
}

// Each state the NPC can be saved in comes back with the same tree, flags and counts, and goes on
// the same way: switched on, both give the same tree.
TEST_F(NpcOnOffTest, AnNpcComesBackFromItsRecordInEveryState) {
    const int reaction = WithId(Reaction(1.0f, {{HR::StunTimeMin, F(5.0f)}, {HR::StunTimeMax, F(5.0f)}}));
    struct Case {
        const char* what;
        void (*enter)(Hero*, WatchedNpc*);
    } cases[] = {
        {"on", [](Hero*, WatchedNpc*) {}},
        {"off", [](Hero*, WatchedNpc* n) { n->TurnOff(false); }},
        {"off, keeping the tree", [](Hero*, WatchedNpc* n) { n->TurnOff(true); }},
        {"on/off disabled", [](Hero*, WatchedNpc* n) { n->DisableOnOff(nullptr); }},
        {"a scene's actor", [](Hero*, WatchedNpc* n) { n->EnterTamble(true); }},
        {"an extra of the hero's scene",
         [](Hero* h, WatchedNpc* n) {
             h->inScene = true;
             n->CheckForPlayerEnteringOrLeavingTamble();
             h->inScene = false;
         }},
        {"talking", [](Hero* h, WatchedNpc* n) { Send(n, h->GetEngineObject(), 301); }},
        {"reacting", [](Hero*, WatchedNpc* n) { Hit(n, 1.0f, 2.0f); }},
        {"reacting while off",
         [](Hero*, WatchedNpc* n) {
             n->TurnOff(false);
             Hit(n, 1.0f, 2.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedNpc* npc = Switchable({}, {{Def::HitReactBehaviors, {reaction}}});
        npc->SetTarget(m_Hero->GetEngineObject());
        c.enter(m_Hero.get(), npc);
        WatchedNpc* copy = SavedAndLoaded(npc);
        EXPECT_EQ(Tree(copy), Tree(npc));
        EXPECT_EQ(copy->GetNpcFlags(), npc->GetNpcFlags() & ~Npc::kSetUpDone);
        EXPECT_EQ(copy->IsOn(), npc->IsOn()) << "the saved switch is kept";
        npc->TurnOn();
        copy->TurnOn();
        EXPECT_EQ(Tree(copy), Tree(npc));
        EXPECT_EQ(copy->GetNpcFlags(), npc->GetNpcFlags() & ~Npc::kSetUpDone);
        Npc::m_siNumNpcsTargetingPlayer = 0;
    }
}

TEST_F(NpcOnOffTest, FortyNpcsSwitchAlongTheHerosWalkAndNoneRunsWhileOff) {
    constexpr int kNpcs = 40;
    constexpr float kOn = 4.0f, kOff = 6.0f;  // level units
    const int idle =
        TemplateRow(RootPlayAnimBehaviorDef::kClassId, {{RootPlayAnimBehaviorDef::RepeatCount, 0}},
                    {{RootPlayAnimBehaviorDef::AnimList, {ClipWord(0xe1)}}});
    std::vector<WatchedNpc*> npcs;
    for (int i = 0; i < kNpcs; ++i) {
        WatchedNpc* npc = Switchable(
            {{Def::TurnOnDistance, F(kOn)}, {Def::TurnOffDistance, F(kOff)}, {Def::DefaultBehavior, idle}});
        npc->GetBehaviorManager().Initialize(npc->GetEngineObject(), -1, idle);
        npc->GetEngineObject()->SetPosition(VECTOR3D(2048.0f * 3.0f * static_cast<float>(i % 10), 0.0f,
                                                     2048.0f * 8.0f * static_cast<float>(i / 10)));
        g_QFLGlobals.m_NPCList.Add(npc->GetEngineObject());
        npcs.push_back(npc);
    }
    // One NPC is dead: the walk never switches it.
    npcs[5]->SetHealth(0.0f);
    const bool deadWasOn = npcs[5]->IsOn();
    Object* hero = m_Hero->GetEngineObject();
    int switches = 0;
    std::vector<int> plays(kNpcs, 0);
    // The clips the NPC's own tree has played: its root when on, pushed aside while off.
    const auto playedBy = [](WatchedNpc* npc) {
        Behavior* own = npc->IsOn() ? Root(npc) : Manager(npc).GetPushedRoot();
        const auto* root = dynamic_cast<const RootPlayAnimBehavior*>(own);
        return root ? root->GetPlayed() : 0;
    };
    // Ten minutes of a walk weaving among them, switched once a second as the hero does, and the
    // trees run at 20 frames a second.
    for (int second = 0; second < 600; ++second) {
        const float t = static_cast<float>(second) / 600.0f;
        hero->SetPosition(VECTOR3D(2048.0f * 27.0f * (0.5f + 0.5f * std::sin(t * 6.2831853f * 7.0f)), 0.0f,
                                   2048.0f * 24.0f * t));
        std::vector<bool> was(kNpcs);
        for (int i = 0; i < kNpcs; ++i) was[size_t(i)] = npcs[size_t(i)]->IsOn();
        NpcShared::TurnNpcsOnAndOff(hero->GetPosition());
        for (int i = 0; i < kNpcs; ++i) {
            WatchedNpc* npc = npcs[size_t(i)];
            const VECTOR3D d = npc->GetEngineObject()->GetPosition() - hero->GetPosition();
            const float lu = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / 2048.0f;
            switches += npc->IsOn() != was[size_t(i)] ? 1 : 0;
            if (i == 5) continue;
            // On only within the turn-off distance, off only beyond the turn-on distance.
            if (npc->IsOn()) {
                EXPECT_LE(lu, kOff) << i << " at " << second;
            } else {
                EXPECT_GE(lu, kOn) << i << " at " << second;
            }
            EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate() == m_iOffRow, !npc->IsOn())
                << i << " at " << second;
        }
        for (int frame = 0; frame < 20; ++frame) {
            Step(50);
            for (int i = 0; i < kNpcs; ++i) {
                WatchedNpc* npc = npcs[size_t(i)];
                const int before = playedBy(npc);
                npc->GetBehaviorManager().Update();
                AnimDone(npc);
                plays[size_t(i)] += playedBy(npc) - before;
                if (!npc->IsOn()) {
                    EXPECT_EQ(playedBy(npc), before) << "off: nothing plays";
                }
            }
        }
    }
    EXPECT_EQ(npcs[5]->IsOn(), deadWasOn);
    EXPECT_GT(switches, 200);
    int played = 0;
    for (int i = 0; i < kNpcs; ++i) played += plays[size_t(i)] > 0 ? 1 : 0;
    EXPECT_GT(played, 30) << "the walk passes most of them";
}

}  // namespace npconofftest_cpp
}  // namespace
}  // namespace npctest
