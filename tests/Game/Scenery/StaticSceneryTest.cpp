// Static, invisible and animating scenery, and the collision proxy of walking objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Engine/Collide/Collision.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Scenery/StaticScenery.h"
#include "Game/GeneratedFiles/Definitions.h"

using namespace gametest;

namespace {

constexpr unsigned int kNpcClass = NPCDef::kClassId;
constexpr unsigned int kPlayerClass = PlayerDef::kClassId;
constexpr unsigned int kMissileClass = MissileDef::kClassId;

// Records what it receives.
class Listener : public QFLObject {
public:
    explicit Listener(Object* o) : QFLObject(o) {}
    int ReceiveCollision(Param_Collide* c) override {
        collisions.push_back(c);
        return 1;
    }
    std::vector<Param_Collide*> collisions;
};

class ReplyRecorder : public QFLObject {
public:
    explicit ReplyRecorder(Object* o) : QFLObject(o) {
        if (o) o->RegisterMessageMap(s_map);
    }
    int Got(Param_Message* m) {
        from.push_back(m->from);
        return 1;
    }
    std::vector<Object*> from;
    static const MessageMap s_map[];
};
const MessageMap ReplyRecorder::s_map[] = {
    MessageMap::Fixed(StaticObject::kMsgBurnReply, &ReplyRecorder::Got),
    MessageMap::End(),
};

class SceneryTest : public GameObjectTest {
protected:
    void TearDown() override {
        for (auto& o : m_Objects) o->SetQFLObject(NullQFLObject::Get());
        m_Game.clear();
        GameObjectTest::TearDown();
    }
    template <class T>
    T* Game(Object* o) {
        auto g = std::make_unique<T>(o);
        T* p = g.get();
        o->SetQFLObject(p);
        m_Game.push_back(std::move(g));
        return p;
    }
    std::vector<std::unique_ptr<QFLObject>> m_Game;
};

}  // namespace

TEST_F(SceneryTest, TheColliderProxyPassesCollisionsToItsOwner) {
    Object* owner = Make(Row(kPlayerClass));
    Listener* ownerGame = Game<Listener>(owner);
    // Without a creation record: no owner, collisions go nowhere.
    Object* lone = Make(Row(ColliderObject::kClassId));
    ColliderObject* loneProxy = Game<ColliderObject>(lone);
    EXPECT_EQ(loneProxy->Initialize(nullptr), 0);
    EXPECT_EQ(loneProxy->GetOwner(), nullptr);
    EXPECT_TRUE(lone->IsSingleLayerLinksOnly());
    Param_Collide hit;
    EXPECT_EQ(loneProxy->ReceiveCollision(&hit), 0);

    Object* proxyObject = Make(Row(ColliderObject::kClassId));
    ColliderObject* proxy = Game<ColliderObject>(proxyObject);
    ObjInitParams params;
    params.SetSpawner(owner);
    EXPECT_EQ(proxy->Initialize(&params), 0);
    EXPECT_EQ(proxy->GetOwner(), owner);
    EXPECT_EQ(proxy->ReceiveCollision(&hit), 0);
    ASSERT_EQ(ownerGame->collisions.size(), 1u);
    EXPECT_EQ(ownerGame->collisions[0], &hit);
    EXPECT_EQ(proxy->RestoreMethod(), QFLObject::kRestoreLeaveOut);

    // An owner that has been destroyed is told nothing.
    owner->Destroy();
    proxy->ReceiveCollision(&hit);
    EXPECT_EQ(ownerGame->collisions.size(), 1u);
}

TEST_F(SceneryTest, StaticObjectsCollideByParameterAndAnswerBurns) {
    Object* solid = Make(Row(StaticObject::kClassId, {0, 0, 1}));
    StaticObject* s = Game<StaticObject>(solid);
    EXPECT_EQ(s->Initialize(nullptr), 0);
    EXPECT_FALSE(solid->IsNotCollideable());
    EXPECT_FALSE(solid->IsSingleLayerLinksOnly());
    EXPECT_EQ(s->RestoreMethod(), QFLObject::kRestoreAsLevel);

    Object* ghost = Make(Row(StaticObject::kClassId, {0, 1, 0}));
    StaticObject* g = Game<StaticObject>(ghost);
    g->Initialize(nullptr);
    EXPECT_TRUE(ghost->IsNotCollideable());
    EXPECT_TRUE(ghost->IsSingleLayerLinksOnly());

    // Still burns: a burn message is answered straight to its sender.
    Object* fire = Make(Row(kPlayerClass));
    ReplyRecorder* r = Game<ReplyRecorder>(fire);
    GameMessage burn(StaticObject::kMsgBurn, nullptr);
    g_pMessage->Message(fire, ghost, &burn, sizeof burn, 1);
    ASSERT_EQ(r->from.size(), 1u);
    EXPECT_EQ(r->from[0], ghost);
}

TEST_F(SceneryTest, InvisibleStaticsCollideByKindOfObject) {
    // NpcCollide No, MissileCollide No, the rest Yes.
    Object* blocker = Make(Row(InvisibleStatic::kClassId, {0, 0, 1, 0, 1, 1, 0, 0}));
    InvisibleStatic* b = Game<InvisibleStatic>(blocker);
    EXPECT_FALSE(blocker->IsVisible());
    EXPECT_EQ(b->Initialize(nullptr), 0);
    EXPECT_TRUE(InvisibleStatic::Is(blocker));
    EXPECT_EQ(InvisibleStatic::Get(blocker), b);
    Object* npc = Make(Row(kNpcClass));
    Object* player = Make(Row(kPlayerClass));
    Object* missile = Make(Row(kMissileClass));
    Object* crate = Make(Row(StaticObject::kClassId, {0, 0, 1}));
    EXPECT_FALSE(b->DoesCollideWith(npc));
    EXPECT_TRUE(b->DoesCollideWith(player));
    EXPECT_FALSE(b->DoesCollideWith(missile));
    EXPECT_TRUE(b->DoesCollideWith(crate));
    EXPECT_FALSE(InvisibleStatic::Is(crate));
    EXPECT_EQ(InvisibleStatic::Get(crate), nullptr);
}

TEST_F(SceneryTest, AnimatingStaticsNeedACharacterAndChooseByPlayMode) {
    Object* plain = Make(Row(AnimatingStatic::kClassId));
    AnimatingStatic* a = Game<AnimatingStatic>(plain);
    ErrorSink::Clear();
    EXPECT_EQ(a->Initialize(nullptr), -9);
    bool reported = false;
    for (const std::string& e : ErrorSink::Take())
        reported |= e.find("must have a character") != std::string::npos;
    EXPECT_TRUE(reported);

    // Random No Repeat over two alternates strictly; over one repeats it.
    std::srand(3);
    Object* o2 = Make(Row(AnimatingStatic::kClassId, {0, 1, 0, AnimatingStatic::eRandomNoRepeat}));
    AnimatingStatic* r = Game<AnimatingStatic>(o2);
    int last = r->ChooseNextIndex(2);
    for (int i = 0; i < 20; ++i) {
        const int k = r->ChooseNextIndex(2);
        EXPECT_NE(k, last);
        last = k;
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r->ChooseNextIndex(1), 0);
    // Sequential over three plays entries 1, 2, 0, 1.
    Object* o3 = Make(Row(AnimatingStatic::kClassId, {0, 1, 0, AnimatingStatic::eSequential}));
    AnimatingStatic* s = Game<AnimatingStatic>(o3);
    for (int want : {1, 2, 0, 1}) EXPECT_EQ(s->ChooseNextIndex(3), want);
    EXPECT_EQ(s->ChooseNextIndex(0), -1);
}
