// Behaviour changers and placed behaviours: the sequence a changer's NPCs follow (its list and its
// chain, either way round) and its completion message, enabling and disabling, counting a chain
// that loops, and a placed behaviour that hides itself.
#include <gtest/gtest.h>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/BehaviorChanger.h"
#include "Game/Behavior/BehaviorInstance.h"
#include "Game/Npc/NpcDamageTestSupport.h"

namespace npctest {
namespace {
namespace behaviorchangertest_cpp {

using ChangerDef = BehaviorChangerDef;
using RootAnimDef = RootPlayAnimBehaviorDef;

// A game object that keeps the numbers of the messages it receives.
class Inbox : public QFLObject {
public:
    explicit Inbox(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        numbers.push_back(m->message->GetMsgValue() & 0xffffu);
        return 0;
    }
    std::vector<unsigned int> numbers;
};

class BehaviorChangerTest : public NpcDamageTest {
protected:
    void TearDown() override {
        for (auto& q : m_Game) q->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Game.clear();
        g_pLevelObj->Reset();
        NpcDamageTest::TearDown();
    }
    // A root that plays its one clip once: it finishes at the next done notice.
    int Once(int anim) {
        return TemplateRow(RootAnimDef::kClassId, {{RootAnimDef::RepeatCount, 1}},
                           {{RootAnimDef::AnimList, {anim}}});
    }
    // A placed object of the row under a level instance id.
    Object* Placed(int row, int id) {
        Object* o = Make(row);
        const int at = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(at, id);
        g_pLevelObj->SetObject(at, o);
        return o;
    }
    BehaviorChanger* Changer(const std::vector<std::pair<int, int>>& values, std::vector<int> list) {
        Object* o = Make(TemplateRow(ChangerDef::kClassId, values, {{ChangerDef::Behaviors, list}}));
        auto changer = std::make_unique<BehaviorChanger>(o);
        BehaviorChanger* c = changer.get();
        o->SetQFLObject(c);
        m_Game.push_back(std::move(changer));
        return c;
    }
    template <class T>
    T* Game(Object* o) {
        auto made = std::make_unique<T>(o);
        T* q = made.get();
        o->SetQFLObject(q);
        m_Game.push_back(std::move(made));
        return q;
    }
    // The clip the NPC's root plays now, as it starts it at its next update.
    static unsigned int Playing(Npc* npc) {
        npc->GetBehaviorManager().Update();
        return static_cast<unsigned int>(OnChannel(npc));
    }

    std::vector<std::unique_ptr<QFLObject>> m_Game;
};

TEST_F(BehaviorChangerTest, TheNpcFollowsTheListAndTheChainThenItsDefaultRoot) {
    for (int where : {1, 0}) {
        SCOPED_TRACE(where ? "List End" : "List Start");
        Object* piggy = Placed(Once(ClipWord(0xc3)), 500 + where);
        BehaviorChanger* changer = Changer({{ChangerDef::LinkedBehaviorsAppendLocation, where},
                                            {ChangerDef::BehaviorsObjectLink, 500 + where},
                                            {ChangerDef::SuccessMsg, 77}},
                                           {Once(ClipWord(0xc1)), Once(ClipWord(0xc2))});
        WatchedNpc* npc = Fighter(NpcRow({}));
        Inbox* inbox = Game<Inbox>(Make(TemplateRow(0x10106, {})));
        changer->GetEngineObject()->GetLinks().AddLink(npc->GetEngineObject());
        changer->GetEngineObject()->GetLinks().AddLink(inbox->GetEngineObject());
        ASSERT_EQ(changer->Initialize(nullptr), 0);
        changer->PostRun();
        EXPECT_EQ(changer->GetNumPiggyBacked(), 1);
        (void)piggy;
        changer->HandleMessageActivate(nullptr);
        std::vector<unsigned int> order;
        for (int i = 0; i < 3; ++i) {
            order.push_back(Playing(npc));
            AnimDone(npc);
        }
        const std::vector<unsigned int> expected =
            where ? std::vector<unsigned int>{ClipWord(0xc1), ClipWord(0xc2), ClipWord(0xc3)}
                  : std::vector<unsigned int>{ClipWord(0xc3), ClipWord(0xc1), ClipWord(0xc2)};
        EXPECT_EQ(order, expected);
        npc->GetBehaviorManager().Update();
        EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iWaitRow)
            << "the sequence over: the default root";
        EXPECT_EQ(std::count(inbox->numbers.begin(), inbox->numbers.end(), 77u), 1)
            << "the completion message";
    }
}

TEST_F(BehaviorChangerTest, ADisabledChangerSendsNothingAndAnEnabledOneStartsAgain) {
    BehaviorChanger* changer =
        Changer({{ChangerDef::Enabled, 0}}, {Once(ClipWord(0xc1)), Once(ClipWord(0xc2))});
    WatchedNpc* npc = Fighter(NpcRow({}));
    changer->GetEngineObject()->GetLinks().AddLink(npc->GetEngineObject());
    changer->PostRun();
    changer->HandleMessageActivate(nullptr);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iWaitRow);
    changer->HandleMessageEnable(nullptr);
    changer->HandleMessageActivate(nullptr);
    EXPECT_EQ(Playing(npc), Clip(0xc1));
    AnimDone(npc);
    EXPECT_EQ(Playing(npc), Clip(0xc2));
    changer->HandleMessageDisable(nullptr);
    changer->HandleMessageActivate(nullptr);
    EXPECT_EQ(Playing(npc), Clip(0xc2)) << "disabling blocks only later activations";
    changer->HandleMessageEnable(nullptr);
    changer->HandleMessageActivate(nullptr);
    EXPECT_EQ(Playing(npc), Clip(0xc1)) << "from the first entry again";
}

TEST_F(BehaviorChangerTest, ItsMessagesActivateAndDestroyIt) {
    BehaviorChanger* changer =
        Changer({{ChangerDef::ActivateOnMsg, 40}, {ChangerDef::DestroyMsg, 41}}, {Once(ClipWord(0xc1))});
    WatchedNpc* npc = Fighter(NpcRow({}));
    changer->GetEngineObject()->GetLinks().AddLink(npc->GetEngineObject());
    changer->PostRun();
    g_pMessage->SendMessage(nullptr, changer->GetEngineObject(), 40, nullptr);
    EXPECT_EQ(Playing(npc), Clip(0xc1));
    EXPECT_EQ(Manager(npc).GetCurrentBehaviorChanger(), changer->GetEngineObject());
    g_pMessage->SendMessage(nullptr, changer->GetEngineObject(), 41, nullptr);
    EXPECT_TRUE(changer->GetEngineObject()->IsDestroyed());
}

TEST_F(BehaviorChangerTest, ItsPiggyBackedOverridesTakePartInTheTemplateSearch) {
    Object* placed = Placed(Once(ClipWord(0xc9)), 700);
    BehaviorChanger* changer = Changer({{ChangerDef::OverriddenRootLink, 700}}, {Once(ClipWord(0xc1))});
    WatchedNpc* npc = Fighter(NpcRow({}));
    changer->GetEngineObject()->GetLinks().AddLink(npc->GetEngineObject());
    changer->PostRun();
    changer->HandleMessageActivate(nullptr);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), placed->GetTemplateIndex());
    // The override gives the template; the sequence entry's own parameters go with it.
    EXPECT_EQ(Playing(npc), Clip(0xc1));
}

TEST_F(BehaviorChangerTest, AnInstantChangerStartsItsNpcsAfterItsFirstRun) {
    BehaviorChanger* changer = Changer({{ChangerDef::ActivateInstantly, 1}}, {Once(ClipWord(0xc1))});
    WatchedNpc* npc = Fighter(NpcRow({}));
    changer->GetEngineObject()->GetLinks().AddLink(npc->GetEngineObject());
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), m_iWaitRow);
    changer->PostRun();
    EXPECT_EQ(Playing(npc), Clip(0xc1));
}

TEST_F(BehaviorChangerTest, AChainThatLoopsBackIsCountedOnceAndTwoLinksAreReported) {
    const int row = Once(ClipWord(0xc1));
    Object* a = Placed(row, 601);
    Object* b = Placed(row, 602);
    Object* c = Placed(row, 603);
    a->GetLinks().AddLink(b);
    b->GetLinks().AddLink(c);
    c->GetLinks().AddLink(b);  // back to the middle
    BehaviorChanger* changer = Changer({{ChangerDef::BehaviorsObjectLink, 601}}, {});
    changer->PostRun();
    EXPECT_EQ(changer->GetNumPiggyBacked(), 3);
    EXPECT_EQ(changer->GetPiggyLink(2), c);
    c->GetLinks().AddLink(a);
    ErrorSink::Clear();
    changer->PostRun();
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("piggy-backed behavior has multiple links!"), std::string::npos);
    BehaviorChanger* none = Changer({{ChangerDef::BehaviorsObjectLink, 999}}, {});
    none->PostRun();
    EXPECT_EQ(none->GetNumPiggyBacked(), 0);
    int tmpl = 5;
    ParamClass params;
    EXPECT_EQ(none->GetBehaviorFromIndex(0, tmpl, params), 1) << "an empty sequence is over at once";
    EXPECT_EQ(tmpl, 5);
}

TEST_F(BehaviorChangerTest, APlacedBehaviourHidesItselfAndLeavesTheWorld) {
    Object* o = Make(Once(ClipWord(0xc1)));
    BehaviorInstance* instance = Game<BehaviorInstance>(o);
    ASSERT_TRUE(o->IsVisible());
    EXPECT_EQ(instance->Initialize(nullptr), 0);
    EXPECT_FALSE(o->IsVisible());
    EXPECT_EQ(instance->RestoreMethod(), QFLObject::kRestoreAsLevel);
}

}  // namespace behaviorchangertest_cpp
}  // namespace
}  // namespace npctest
