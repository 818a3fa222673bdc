// The NPC's conversation behaviours: taking a place a handler gives, starting a handler as the
// speaker and retrying when it refuses, a simple conversation's states, and their saved records.
#include <gtest/gtest.h>

#include "Engine/World/GameMessage.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/IdleBehavior.h"
#include "Game/Behavior/InitiateConversationBehavior.h"
#include "Game/Behavior/Locomotion/LookAtBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/SimpleConversationBehavior.h"
#include "Game/Conversation/ConversationHandler.h"
#include "Game/Npc/NpcDamageTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace npctest {
namespace {
namespace conversationbehaviorstest_cpp {

using Id = NpcBehaviorManager;
using IC = InitiateConversationBehaviorDef;
using SC = SimpleConversationBehaviorDef;
using testsupport::SavedField;

// An NPC that counts the ready reports it receives.
class Speaker : public WatchedNpc {
public:
    explicit Speaker(Object* o) : WatchedNpc(o) {}
    int ReceiveMessage(Param_Message* m) override {
        if ((m->message->GetMsgValue() & 0xffffu) == InitiateConversationBehavior::kMsgReady) ++readies;
        return WatchedNpc::ReceiveMessage(m);
    }
    int readies = 0;
};

struct Record : QFLObject {
    explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
    int Save(DataResource* r) override { return b.Save(r), 0; }
    int Load(DataResource* r) override { return b.Load(nullptr, r), 0; }
    Behavior& b;
};

class ConversationBehaviorsTest : public NpcDamageTest {
protected:
    void SetUp() override {
        NpcDamageTest::SetUp();
        g_pLevelObj->Reset();
        m_iWalker = NpcRow({{NPCDef::MoveTo, TemplateRow(MoveToBehaviorDef::kClassId, {})},
                            {NPCDef::LookAt, TemplateRow(LookAtBehaviorDef::kClassId, {})},
                            {NPCDef::Idle, TemplateRow(IdleBehaviorDef::kClassId, {})}});
    }
    int m_iWalker = -1;
    void TearDown() override {
        for (auto& h : m_Handlers) h->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Handlers.clear();
        g_pLevelObj->Reset();
        NpcDamageTest::TearDown();
    }
    Speaker* MakeSpeaker(const VECTOR3D& at) {
        Object* o = Make(NpcRow({}), at);
        auto* npc = new Speaker(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        npc->GetBehaviorManager().Initialize(o, -1, m_iWaitRow);
        return npc;
    }
    template <class B>
    B* RootAs(Npc* npc, int row, BehaviorInit* init) {
        Manager(npc).PushRootBehavior();
        Manager(npc).ChangeRootBehaviorFromTemplate(row, init, nullptr);
        return dynamic_cast<B*>(Root(npc));
    }
    void Place(int instance, Object* o) {
        const int slot = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(slot, instance);
        g_pLevelObj->SetObject(slot, o);
    }
    std::vector<std::unique_ptr<ConversationHandler>> m_Handlers;
};

TEST_F(ConversationBehaviorsTest, AMemberThatCannotReachItsPlaceReportsReadyFromWhereItStands) {
    Speaker* speaker = MakeSpeaker(VECTOR3D(0.0f, 0.0f, -20000.0f));
    WatchedNpc* member = Fighter(m_iWalker);
    InitiateConversationInit init;
    init.listener.SetObject(speaker->GetEngineObject());
    init.talkToListener = 0;
    init.standPoint = VECTOR3D(4096.0f, 0.0f, 0.0f);
    init.lookPoint = VECTOR3D(0.0f, 0.0f, -4096.0f);
    auto* b = RootAs<InitiateConversationBehavior>(member, TemplateRow(IC::kClassId, {}), &init);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->HaveChild(Id::kMoveTo)) << "runs to its stand point";
    EXPECT_EQ(member->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(b->InternalMessage(Id::kMoveTo, Behavior::kFailed, nullptr), 1);
    EXPECT_EQ(speaker->readies, 1) << "the handler is not left waiting";
    EXPECT_TRUE(b->HaveChild(Id::kLookAt));

    // A second call while it walks sends it on again at the next update.
    ConversationCall call;
    call.SetMsgValue(InitiateConversationBehavior::kMsgStart);
    call.stand[0] = 8192.0f, call.stand[1] = 0.0f, call.stand[2] = 0.0f;
    call.centre[0] = 0.0f, call.centre[1] = 0.0f, call.centre[2] = 0.0f;
    Param_Message m{speaker->GetEngineObject(), &call, sizeof call};
    EXPECT_EQ(b->ProcessMessage(&m), 1);
    EXPECT_FLOAT_EQ(b->GetStandPoint().x, 8192.0f);
    EXPECT_EQ(b->GetTimer(), 0.0f);
    Step(33);
    b->Update();
    EXPECT_TRUE(b->HaveChild(Id::kMoveTo));
    EXPECT_FALSE(b->HaveChild(Id::kLookAt));
    Manager(member).PopRootBehavior();
    EXPECT_NE(member->GetEngineObject()->RunState(), Object::kRunAlways) << "its run request given back";
}

TEST_F(ConversationBehaviorsTest, ASpeakerThatStaysStartsAtItsFirstUpdateAndRetriesWhenRefused) {
    Npc* hero = nullptr;
    (void)hero;
    const int handlerRow =
        TemplateRow(ConversationHandlerDef::kClassId, {{ConversationHandlerDef::ControledState, 1}});
    Object* ho = Make(handlerRow);
    m_Handlers.push_back(std::make_unique<ConversationHandler>(ho));
    ho->SetQFLObject(m_Handlers.back().get());
    ASSERT_EQ(m_Handlers.back()->Initialize(nullptr), 0);
    Place(50, ho);
    WatchedNpc* npc = Fighter(NpcRow({}));
    const int row = TemplateRow(IC::kClassId, {{IC::ConversationInstant, 0}, {IC::ConversationInstance, 50}});
    // Another conversation runs: the start is refused and tried again 1 to 3 seconds later.
    Object* other = Make(handlerRow);
    ConversationHandler running(other);
    other->SetQFLObject(&running);
    ASSERT_EQ(running.Initialize(nullptr), 0);
    ASSERT_EQ(running.Start(other, nullptr), 1);
    auto* b = RootAs<InitiateConversationBehavior>(npc, row, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain);
    EXPECT_TRUE(b->IsStartPending());
    EXPECT_TRUE(b->TalksToListener());
    EXPECT_EQ(b->GetListener(), m_Hero->GetEngineObject()) << "the hero by default";
    Step(33);
    b->Update();
    EXPECT_EQ(b->GetConversation(), ho);
    EXPECT_GE(b->GetTimer(), 1.0f);
    EXPECT_LT(b->GetTimer(), 3.0f);
    EXPECT_FALSE(m_Handlers.back()->IsRunning());
    for (int i = 0; i < 100 && running.IsRunning(); ++i) {  // its initiator never reports: it times out
        Step(33);
        running.Run();
    }
    other->SetQFLObject(NullQFLObject::Get());
    ASSERT_FALSE(ConversationHandler::IsConversing());
    for (int i = 0; i < 100 && !m_Handlers.back()->IsRunning(); ++i) {
        Step(33);
        b->Update();
    }
    EXPECT_TRUE(m_Handlers.back()->IsRunning()) << "started on a retry";
    EXPECT_EQ(m_Handlers.back()->GetInitiator(), npc->GetEngineObject());
    Manager(npc).PopRootBehavior();
    EXPECT_TRUE(npc->GetGroundConstraintManager().GetFlags() & GroundConstraintManager::kConstrain);
}

TEST_F(ConversationBehaviorsTest, ASimpleConversationWaitsSpeaksAndAnswersTheHeroInItsStates) {
    const int line = TemplateRow(LineOfDialogDef::kClassId, {}, {{LineOfDialogDef::DialogSound, {0x7001}}});
    m_Hero->GetEngineObject()->SetPosition(VECTOR3D(0.0f, 0.0f, -40960.0f));
    {
        WatchedNpc* npc = Fighter(NpcRow({}));
        auto* b = RootAs<SimpleConversationBehavior>(
            npc, TemplateRow(SC::kClassId, {{SC::MoveToListener, 1}}, {{SC::PrimaryLinesOfDialog, {line}}}),
            nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetState(), SimpleConversationBehavior::eMoveToListener);
        EXPECT_EQ(b->InternalMessage(Id::kMoveTo, Behavior::kFailed, nullptr), 0);
        EXPECT_EQ(b->GetState(), SimpleConversationBehavior::eWaitForListener) << "out of reach: waits again";
        m_Hero->GetEngineObject()->SetPosition(VECTOR3D(0.0f, 0.0f, -4096.0f));
        Step(33);
        b->Update();
        EXPECT_EQ(b->GetState(), SimpleConversationBehavior::ePrimaryLines) << "within 4 level units";
        Manager(npc).ClearBehaviors();
    }
    {
        WatchedNpc* npc = Fighter(NpcRow({}));
        auto* b = RootAs<SimpleConversationBehavior>(
            npc, TemplateRow(SC::kClassId, {}, {{SC::InitiatedLinesOfDialog, {line}}}), nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetState(), SimpleConversationBehavior::eWaitForPlayer);
        GameMessage ask(SimpleConversationBehavior::kMsgStart, nullptr);
        Param_Message m{m_Hero->GetEngineObject(), &ask, sizeof ask};
        EXPECT_EQ(b->ProcessMessage(&m), 1);
        EXPECT_EQ(b->GetState(), SimpleConversationBehavior::eInitiatedLines);
        EXPECT_EQ(b->ProcessMessage(&m), 0) << "taken only while it waits for the hero";
        Step(33);
        b->Update();
        EXPECT_EQ(npc->GetSpeech().GetLastSaid(), DataUnitID(0x7001));
        Step(33);
        b->Update();
        EXPECT_EQ(b->GetState(), SimpleConversationBehavior::eWaitForPlayer) << "lines said: waits again";
        Manager(npc).ClearBehaviors();
    }
}

TEST_F(ConversationBehaviorsTest, TheConversationBehavioursComeBackFromTheirRecords) {
    Object* a = Make(NpcRow({}));
    Object* b = Make(NpcRow({}));
    InitiateConversationBehavior initiate(Id::kInitiateConversation, kWholeBody, nullptr);
    Record ri(initiate);
    testsupport::ExpectSaveRoundTrip(
        ri, {SavedField::Float("timer", 1.5f), SavedField::Float("height", 2048.0f),
             SavedField::Int("talk to listener", 1), SavedField::Int("start pending", 1),
             SavedField::Float("stand x", 1.0f), SavedField::Float("stand y", 2.0f),
             SavedField::Float("stand z", 3.0f), SavedField::Float("look x", 4.0f),
             SavedField::Float("look y", 5.0f), SavedField::Float("look z", 6.0f),
             SavedField::Link("listener", a), SavedField::Link("conversation", b)});
    EXPECT_TRUE(initiate.IsStartPending());
    EXPECT_EQ(initiate.GetListener(), a);

    SimpleConversationBehavior simple(Id::kSimpleConversation, kWholeBody, nullptr);
    Record rs(simple);
    testsupport::ExpectSaveRoundTrip(
        rs, {SavedField::Int("line", 2), SavedField::Int("section", 1), SavedField::Int("sections", 3),
             SavedField::Int("state", 5), SavedField::Int("gesturing", 1), SavedField::Link("listener", a)});
    EXPECT_EQ(simple.GetState(), SimpleConversationBehavior::eInitiatedLines);
    EXPECT_TRUE(simple.IsGesturing());
}

}  // namespace conversationbehaviorstest_cpp
}  // namespace
}  // namespace npctest
