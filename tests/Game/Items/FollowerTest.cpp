// Followers carrying objects with a parent and fading at the end of their lives; attachments
// spawning their effects once, removing them on a message and spawning them again after a load.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Attachment.h"
#include "Game/Items/Follower.h"
#include "support/GameObjectTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace gametest {
namespace {
namespace followertest_cpp {

using testsupport::SavedField;

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

class FollowerTest : public GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        CollideWithTheGameLibrary();
        g_uiNow = 1000;
        StartClock(&Now);
    }
    void TearDown() override {
        m_Game.clear();
        for (Object* c : m_Spawned) {
            g_ObjectManager.RemoveFromDestroyQueue(c);
            g_Land.DisassociateObjectFromLayers(c);
            delete c->GetQFLObjectUnchecked();
            c->SetQFLObject(NullQFLObject::Get());
            c->Free();
        }
        m_Spawned.clear();
        GameObjectTest::TearDown();
        g_QFLHandler.Release();
        SetMillisecondClock(nullptr);
    }
    void Advance(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }
    template <class T>
    T* Game(Object* o) {
        m_Game.push_back(std::make_unique<T>(o));
        o->SetQFLObject(m_Game.back().get());
        return static_cast<T*>(m_Game.back().get());
    }
    Follower* MakeFollower(float lifetime, float fadetime, Object* parent, const VECTOR3D& at) {
        Follower* f = Game<Follower>(Make(Row(FollowerObjectDef::kClassId, {F(lifetime), F(fadetime)}), at));
        ObjInitParams record;
        record.SetParent(parent);
        EXPECT_EQ(f->Initialize(&record), 0);
        return f;
    }
    // A row of an effect (object type 12) whose set-up asks for nothing: a lighting effect, which
    // only hides itself while it drives no light.
    int EffectRow() { return Row(LightingEffectDef::kClassId); }
    int Send(Object* to, unsigned int number) {
        GameMessage m(number, nullptr);
        return g_pMessage->Message(nullptr, to, &m, sizeof m, 1);
    }

    std::vector<std::unique_ptr<QFLObject>> m_Game;
    std::vector<Object*> m_Spawned;
};

// Lifetime 1, Fadetime 1: whole for a second, then the alpha falls linearly to 0 over the next,
// the carried object fading with it; then the follower goes.
TEST_F(FollowerTest, TheFadeFollowsTheLifetimeLinearly) {
    Object* parent = Make(Row(FollowerObjectDef::kClassId));
    Follower* f = MakeFollower(1.0f, 1.0f, parent, VECTOR3D());
    Object* carried = Make(Row(FollowerObjectDef::kClassId));
    f->AddFollowerObj(carried);
    Object* self = f->GetEngineObject();
    for (int frame = 1; frame <= 40; ++frame) {
        Advance(50);
        f->Run();
        const float t = 0.05f * static_cast<float>(frame);
        if (t <= 1.0f + 1e-4f) {
            EXPECT_FLOAT_EQ(self->GetAlphaModulate(), 1.0f) << "frame " << frame;
        } else if (frame < 40) {
            EXPECT_NEAR(self->GetAlphaModulate(), 2.0f - t, 1e-3f) << "frame " << frame;
            EXPECT_FLOAT_EQ(carried->GetAlphaModulate(), self->GetAlphaModulate());
        }
        EXPECT_EQ(self->IsDestroyed(), frame >= 40) << "frame " << frame;
    }
}

// Lifetime 2, Fadetime 0: the follower goes at 2 seconds and takes what it carries with it.
TEST_F(FollowerTest, WithoutAFadeItAndItsObjectsVanishTogether) {
    Follower* f = MakeFollower(2.0f, 0.0f, nullptr, VECTOR3D());
    Object* a = Make(Row(FollowerObjectDef::kClassId));
    Object* b = Make(Row(FollowerObjectDef::kClassId));
    f->AddFollowerObj(a);
    f->AddFollowerObj(b);
    int frames = 0;
    while (!f->GetEngineObject()->IsDestroyed() && frames < 100) {
        Advance(100);
        f->Run();
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    EXPECT_FALSE(a->IsDestroyed());
    m_Game.clear();  // the destroy queue's pass deletes the game object
    EXPECT_TRUE(a->IsDestroyed());
    EXPECT_TRUE(b->IsDestroyed());
}

// The follower keeps its offset from the parent, a parent given after the spawn included, and
// hands its whole frame to what it carries; without a parent it stays where it is.
TEST_F(FollowerTest, ItKeepsItsOffsetFromTheParentAndCarriesItsObjects) {
    Object* parent = Make(Row(FollowerObjectDef::kClassId), VECTOR3D(1000, 0, 0));
    struct Case {
        const char* name;
        bool parentAtSpawn;
    } cases[] = {{"parent at the spawn", true}, {"parent given later", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent->SetPosition(VECTOR3D(1000, 0, 0));
        Follower* f = MakeFollower(0.0f, 0.0f, c.parentAtSpawn ? parent : nullptr, VECTOR3D(1000, 500, 200));
        if (!c.parentAtSpawn) f->SetParentObj(parent);
        Object* carried = Make(Row(FollowerObjectDef::kClassId), VECTOR3D(-7, -7, -7));
        f->AddFollowerObj(carried);
        parent->SetPosition(VECTOR3D(3000, 100, 0));
        Advance(50);
        f->Run();
        const VECTOR3D at = f->GetEngineObject()->GetPosition();
        EXPECT_NEAR(at.x, 3000.0f, 1e-2f);
        EXPECT_NEAR(at.y, 600.0f, 1e-2f);
        EXPECT_NEAR(at.z, 200.0f, 1e-2f);
        EXPECT_EQ(carried->GetPosition().x, at.x);
        EXPECT_EQ(carried->GetPosition().y, at.y);
        EXPECT_FLOAT_EQ(f->GetLifetime(), 0.0f) << "0 is forever";
    }
    Follower* alone = MakeFollower(0.0f, 0.0f, nullptr, VECTOR3D(5, 6, 7));
    Advance(50);
    alone->Run();
    EXPECT_EQ(alone->GetEngineObject()->GetPosition().x, 5.0f);
    EXPECT_EQ(alone->SetAttachNode(3), -1) << "no parent actor";
    EXPECT_EQ(alone->GetAttachNode(), 3) << "kept all the same";
}

// Detaching: an object not carried gives -9 and changes nothing; a carried one leaves its place to
// the last; with destroy it goes; an object destroyed by others drops out.
TEST_F(FollowerTest, DetachingAndDroppingOut) {
    Follower* f = MakeFollower(0.0f, 0.0f, nullptr, VECTOR3D());
    Object* o[3];
    for (Object*& x : o) {
        x = Make(Row(FollowerObjectDef::kClassId));
        f->AddFollowerObj(x);
    }
    Object* stranger = Make(Row(FollowerObjectDef::kClassId));
    EXPECT_EQ(f->DetachFollowerObj(stranger, true), -9);
    EXPECT_EQ(f->GetNumFollowers(), 3);
    EXPECT_FALSE(stranger->IsDestroyed());
    EXPECT_EQ(f->DetachFollowerObj(o[0], true), 0);
    EXPECT_EQ(f->GetNumFollowers(), 2);
    EXPECT_TRUE(o[0]->IsDestroyed());
    EXPECT_EQ(f->DetachFollowerObj(o[1], false), 0);
    EXPECT_FALSE(o[1]->IsDestroyed());
    EXPECT_EQ(f->GetNumFollowers(), 1);
    g_ObjectManager.RemoveFromDestroyQueue(o[2]);
    o[2]->SetQFLObject(NullQFLObject::Get());
    o[2]->Free();
    m_Objects.erase(m_Objects.begin() + 3);  // o[2]'s record, freed above
    Advance(50);
    f->Run();
    EXPECT_EQ(f->GetNumFollowers(), 0);
}

// Effects spawn once however often the on message comes, go at the off message, come back fresh
// at the next on; without CreateWhenInit none appear until asked.
TEST_F(FollowerTest, AnAttachmentSpawnsItsEffectsOnceAndRemovesThem) {
    const int effect = EffectRow();
    const int row = Row(AttachmentDef::kClassId, {0, 1, 1, 2});
    const int n = AttachmentDef::kNumParams;
    {
        ParamClass& p = g_Templatedb(row)->GetParams();
        p.FreeTemplateParams();
        ASSERT_EQ(p.AddTemplateParams(n + 3), 0);
        int* d = p.GetBlock()->GetDataPointer();
        d[AttachmentDef::EffectObjs] = (3 << 16) | n;
        d[AttachmentDef::CreateWhenInit] = 0;
        d[AttachmentDef::MsgOn] = 1;
        d[AttachmentDef::MsgOff] = 2;
        d[n] = effect;
        d[n + 1] = -1;
        d[n + 2] = effect;
    }
    Attachment* a = Game<Attachment>(Make(row, VECTOR3D(100, 200, 300)));
    ASSERT_EQ(a->Initialize(nullptr), 0);
    EXPECT_FALSE(a->HasEffects());
    EXPECT_TRUE(a->GetEngineObject()->IsNeverCollideable());
    Send(a->GetEngineObject(), 1);
    Send(a->GetEngineObject(), 1);
    ASSERT_EQ(a->GetNumEffects(), 2) << "the -1 entry skipped, the second on message does nothing";
    Object* first = a->GetEffectObject(0);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 2; ++i) m_Spawned.push_back(a->GetEffectObject(i));
    EXPECT_EQ(first->GetPosition().y, 200.0f);
    EXPECT_EQ(a->GetEffectObject(2), nullptr);
    Send(a->GetEngineObject(), 2);
    EXPECT_FALSE(a->HasEffects());
    EXPECT_TRUE(first->IsDestroyed());
    Send(a->GetEngineObject(), 1);
    ASSERT_EQ(a->GetNumEffects(), 2);
    EXPECT_FALSE(a->GetEffectObject(0)->IsDestroyed()) << "a fresh set";
    for (int i = 0; i < 2; ++i) m_Spawned.push_back(a->GetEffectObject(i));

    // The saved count: a loaded attachment with effects out spawns them again in its post-run,
    // and a save before that keeps the count.
    Attachment* loaded = Game<Attachment>(Make(row, VECTOR3D(100, 900, 300)));
    ASSERT_EQ(loaded->Initialize(nullptr), 0);
    testsupport::ExpectSaveRoundTrip(*loaded, {SavedField::Int("the number of effects out", 2)});
    EXPECT_FALSE(loaded->HasEffects());
    loaded->PostRun();
    ASSERT_EQ(loaded->GetNumEffects(), 2);
    EXPECT_EQ(loaded->GetEffectObject(1)->GetPosition().y, 900.0f) << "at the frame of that moment";
    for (int i = 0; i < 2; ++i) m_Spawned.push_back(loaded->GetEffectObject(i));
    m_Game.clear();
}

}  // namespace followertest_cpp
}  // namespace
}  // namespace gametest
