#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Level/TamblePlayer.h"
#include "Shared/DataResource.h"
#include "support/SaveRoundTrip.h"

namespace {
namespace tambleplayertest_cpp {

// A game object that counts the messages it is sent.
class Listener : public QFLObject {
public:
    explicit Listener(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        got.push_back(m->message->GetMsgValue());
        return 0;
    }
    std::vector<unsigned int> got;
};

class TamblePlayerTest : public gametest::GameObjectTest {
protected:
    void SetUp() override {
        gametest::GameObjectTest::SetUp();
        g_Sequencedb.Reset();
        // A run-time scene whose one actor has a chapter mark at 100 s, and one without events.
        m_pLong = g_Sequencedb.CreateUniqueSequence();
        m_pLong->AddActor();
        EventDataAllocator none;
        EventToken mark(eEventChapter, none);
        mark.fTime = 100.0f;
        m_pLong->GetActorByIndex(0)->m_Events.Add(mark);
        m_pShort = g_Sequencedb.CreateUniqueSequence();
        m_pShort->AddActor();
    }
    void TearDown() override {
        g_Sequencedb.StopAll();
        m_pLong->Release();
        m_pShort->Release();
        g_Sequencedb.Reset();
        for (auto& p : m_Players) p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Players.clear();
        m_Listeners.clear();
        gametest::GameObjectTest::TearDown();
    }
    // A scene player of the registry's defaults but the scene, `Destroy` and `MsgDone` given, with
    // a listener linked to it.
    TamblePlayer* Make(TAMBLESequence* scene, int destroy, int done) {
        const int row = Row(TamblePlayer::kClassId);
        SetParam(row, TamblePlayer::Def::Sequence, static_cast<int>(scene->GetID()));
        SetParam(row, TamblePlayer::Def::Destroy, destroy);
        SetParam(row, TamblePlayer::Def::MsgDone, done);
        Object* o = Make(row);
        m_Players.push_back(std::make_unique<TamblePlayer>(o));
        o->SetQFLObject(m_Players.back().get());
        m_Players.back()->Initialize(nullptr);
        Object* ear = gametest::GameObjectTest::Make(Row(StaticObjectDef::kClassId));
        m_Listeners.push_back(std::make_unique<Listener>(ear));
        ear->SetQFLObject(m_Listeners.back().get());
        o->GetLinks().AddLink(ear);
        // An actor without an object would let its events pass at once.
        scene->GetActorByIndex(0)->m_Object.SetObject(ear);
        return m_Players.back().get();
    }
    using gametest::GameObjectTest::Make;
    static void Send(TamblePlayer* p, unsigned int number) {
        GameMessage m(number, nullptr);
        g_pMessage->Message(nullptr, p->GetEngineObject(), &m, sizeof m, 7);
    }
    // One frame: the scenes, then the player.
    static void Frame(TamblePlayer* p) {
        g_Sequencedb.Update();
        if (p->GetEngineObject()->DoesRun()) p->Run();
    }

    TAMBLESequence* m_pLong = nullptr;
    TAMBLESequence* m_pShort = nullptr;
    std::vector<std::unique_ptr<TamblePlayer>> m_Players;
    std::vector<std::unique_ptr<Listener>> m_Listeners;
};

constexpr unsigned int kPrefetch = 13, kPlay = 1, kDestroy = 12, kDone = 40;

TEST_F(TamblePlayerTest, PlaysOnceAtATimeAndAgainAfterItsSceneEnds) {
    TamblePlayer* p = Make(m_pShort, 0, kDone);
    p->Run();  // before any play: nothing ends
    EXPECT_FALSE(p->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(m_Listeners[0]->got.empty());
    Send(p, kPlay);
    const unsigned int first = p->GetPlayHandle();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(p->GetEngineObject()->RunState(), Object::kRunAlways);
    EXPECT_EQ(p->RestoreMethod(), QFLObject::kRestoreFull) << "a playing scene is saved";
    Send(p, kPlay);
    EXPECT_EQ(p->GetPlayHandle(), first) << "ignored while it plays";
    Frame(p);  // the scene has no events: it ends in this frame
    EXPECT_EQ(p->GetPlayHandle(), 0u);
    EXPECT_EQ(m_Listeners[0]->got, std::vector<unsigned int>{kDone});
    EXPECT_EQ(p->GetEngineObject()->RunState(), 0u);
    EXPECT_FALSE(p->GetEngineObject()->IsDestroyed()) << "Destroy is No";
    EXPECT_EQ(p->RestoreMethod(), QFLObject::kRestoreAsLevel);
    Send(p, kPlay);
    EXPECT_NE(p->GetPlayHandle(), 0u);
    EXPECT_NE(p->GetPlayHandle(), first) << "played again from the start";
    Send(p, kPrefetch);
    EXPECT_EQ(g_Sequencedb.NumInstances(), 1) << "prefetching a playing scene makes no second instance";
}

TEST_F(TamblePlayerTest, DestroyMessagesSkipAPlayingSceneOrDestroyAtOnce) {
    TamblePlayer* p = Make(m_pLong, 0, kDone);
    Send(p, kPlay);
    Frame(p);
    ASSERT_FALSE(g_Sequencedb.IsDone(p->GetPlayHandle()));
    Send(p, kDestroy);
    EXPECT_TRUE(p->IsDestroyPending());
    EXPECT_FALSE(p->GetEngineObject()->IsDestroyed());
    // The skip reaches the chapter at 100 s, the scene's end, in the next frame.
    Frame(p);
    EXPECT_EQ(m_Listeners[0]->got, std::vector<unsigned int>{kDone});
    EXPECT_TRUE(p->GetEngineObject()->IsDestroyed());

    TamblePlayer* idle = Make(m_pLong, 0, kDone);
    Send(idle, kDestroy);
    EXPECT_TRUE(idle->GetEngineObject()->IsDestroyed());
    EXPECT_TRUE(m_Listeners[1]->got.empty()) << "no done message";

    TamblePlayer* quiet = Make(m_pShort, 1, 0);
    Send(quiet, kPlay);
    Frame(quiet);
    EXPECT_TRUE(m_Listeners[2]->got.empty()) << "MsgDone 0 sends nothing";
    EXPECT_TRUE(quiet->GetEngineObject()->IsDestroyed()) << "Destroy Yes";
}

TEST_F(TamblePlayerTest, ASavedPlayerKeepsItsSceneAndItsPendingDestroy) {
    TamblePlayer* p = Make(m_pLong, 0, kDone);
    Send(p, kPlay);
    Send(p, kDestroy);
    DataResource w(eDataResourceWrite, 0, 64, false);
    EXPECT_EQ(p->Save(&w), 0);
    const unsigned int size = w.BytesWritten();
    std::vector<unsigned char> bytes(w.Lock(), w.Lock() + size);
    w.Unlock();
    TamblePlayer* back = Make(m_pLong, 0, kDone);
    DataResource r(eDataResourceRead, 0, bytes.data(), size, false);
    EXPECT_EQ(back->Load(&r), 0);
    EXPECT_EQ(back->GetPlayHandle(), p->GetPlayHandle());
    EXPECT_TRUE(back->IsDestroyPending());
    back->GetEngineObject()->SetRunState(Object::kRunAlways);
    Frame(back);
    EXPECT_TRUE(back->GetEngineObject()->IsDestroyed()) << "the destroy message's wish outlives the save";
}

TEST_F(TamblePlayerTest, ThePlayerComesBackFromItsSavedRecord) {
    using testsupport::SavedField;
    testsupport::ExpectSaveRoundTrip(
        *Make(m_pLong, 0, kDone), {
                                      SavedField::Int("the play handle", 7),
                                      SavedField::Int("whether a destroy message came during the scene", 1),
                                  });
}

}  // namespace tambleplayertest_cpp
}  // namespace
