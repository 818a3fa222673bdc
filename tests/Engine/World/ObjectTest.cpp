#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

namespace {
namespace objecttest_cpp {

ObjectManager& OM() { return g_ObjectManager; }

// ---- Message maps -----------------------------------------------------------------------------------

std::vector<std::string> g_Log;

struct Handlers : QFLObject {
    explicit Handlers(Object* o) : QFLObject(o) {}
    int first = 0, second = 0, base = 0, param = 0, reentry = 0;
    int First(Param_Message*) { return Note("first", first); }
    int Second(Param_Message*) { return Note("second", second); }
    int Base(Param_Message*) { return Note("base", base); }
    int Param(Param_Message*) { return Note("param", param); }
    // Delivers another message to its own object from inside the walk.
    int Reenter(Param_Message* m) {
        Note("reenter", 0);
        if (reentry-- > 0) {
            GameMessage inner(30, nullptr);
            Param_Message p{nullptr, &inner, 12};
            GetEngineObject()->ReceiveMessage(&p);
        }
        return 0;
    }
    int ReceiveMessage(Param_Message*) override { return Note("default", 0); }
    int Note(const char* what, int result) {
        g_Log.push_back(what);
        return result;
    }
};

const MessageMap kBase[] = {
    MessageMap::Fixed(7, &Handlers::Base),
    MessageMap::End(),
};
const MessageMap kDerived[] = {
    MessageMap::Fixed(5, &Handlers::First),     MessageMap::Fixed(5, &Handlers::Second),
    MessageMap::Parameter(0, &Handlers::Param), MessageMap::Fixed(30, &Handlers::Base),
    MessageMap::Fixed(9, &Handlers::Reenter),   MessageMap::Chain(kBase),
};

class MessageMapTest : public testing::Test {
protected:
    void SetUp() override { g_Log.clear(); }
    void TearDown() override {
        for (size_t i = 0; i < objects.size(); ++i) {
            objects[i]->SetQFLObject(NullQFLObject::Get());
            OM().FreeObject(objects[i]);
            delete games[i];
        }
    }
    Object* Make(const MessageMap* map, int paramValue = -1) {
        Object* o = OM().NewObject();
        auto* game = new Handlers(o);
        o->SetQFLObject(game);
        o->RegisterMessageMap(map);
        if (paramValue >= 0) {
            auto* block = new InstanceParameters(1, 1);
            block->GetIndexPointer()[0] = 0;
            *block->GetPointer(0, -1) = paramValue;
            o->GetParams().SetBlock(block);
        }
        objects.push_back(o);
        games.push_back(game);
        return o;
    }
    Handlers* Game(Object* o) { return static_cast<Handlers*>(o->GetQFLObjectUnchecked()); }
    std::vector<std::string> Send(Object* o, unsigned int number) {
        g_Log.clear();
        GameMessage m(0, nullptr);
        m.SetMsgValue(number);
        Param_Message p{nullptr, &m, 12};
        o->ReceiveMessage(&p);
        return g_Log;
    }
    std::vector<Object*> objects;
    std::vector<Handlers*> games;
};

using Log = std::vector<std::string>;

TEST_F(MessageMapTest, EntriesAreTriedInOrderUntilOneTakesTheMessage) {
    Object* o = Make(kDerived, 5);
    const struct {
        unsigned int number;
        int first, second, param;
        Log expected;
    } cases[] = {
        {5, 0, 0, 0, {"first", "second", "param", "default"}},  // both fixed entries, the parameter, the end
        {5, 1, 0, 0, {"first"}},                                // a handler that takes it stops the walk
        {5, 0, 1, 0, {"first", "second"}},
        {7, 0, 0, 0, {"base"}},        // through the chain; the end follows at once: no default
        {8, 0, 0, 0, {"default"}},     // nothing matches: the default once
        {0x10007, 0, 0, 0, {"base"}},  // bits above the low 16 are not the number
    };
    for (const auto& c : cases) {
        Game(o)->first = c.first;
        Game(o)->second = c.second;
        Game(o)->param = c.param;
        EXPECT_EQ(Send(o, c.number), c.expected) << c.number;
    }
    EXPECT_TRUE(o->AtEndOfMapScan());
    o->ResetMapScan();
    EXPECT_FALSE(o->AtEndOfMapScan());
}

TEST_F(MessageMapTest, ParameterEntriesFollowEachInstancesValue) {
    Object* five = Make(kDerived, 5);
    Object* seven = Make(kDerived, 7);
    Object* none = Make(nullptr);
    Game(five)->first = Game(five)->second = 0;
    EXPECT_EQ(Send(seven, 5), (Log{"first", "second", "default"}));
    EXPECT_EQ(Send(seven, 7), (Log{"param", "base"}));
    EXPECT_EQ(Send(five, 7), (Log{"base"}));
    EXPECT_EQ(Send(none, 5), (Log{"default"}));  // no map: the default once
    Object* zero = Make(kDerived, 0);
    EXPECT_EQ(Send(zero, 0), (Log{"param", "default"}));  // a 0 parameter takes only "no message"
    zero->MarkAsDestroyed();
    EXPECT_EQ(Send(zero, 5), Log{});
}

TEST_F(MessageMapTest, TheCursorLivesInTheObject) {
    // The inner delivery of 30 restarts the cursor and walks to the end (its handler and then the
    // default); the outer walk goes on from there, so it ends after the re-entering handler without
    // reaching the base map or its own default.
    Object* o = Make(kDerived);
    Game(o)->reentry = 1;
    EXPECT_EQ(Send(o, 9), (Log{"reenter", "base", "default"}));
}

// ---- The object record ------------------------------------------------------------------------------

TEST(ObjectRecordTest, StatesCullModeAndGroupOperations) {
    Object* o = OM().NewObject();
    o->SetRunState(Object::kRunAlways);
    o->SetRunState(Object::kRunVisible);
    EXPECT_EQ(o->GetRunIndex(), 0);
    EXPECT_EQ(OM().GetNumRun(), 0);
    o->SetCullDistance(0x30000000, 500.0f);
    EXPECT_EQ(o->GetFlags() & Object::kCullModeMask, 0x30000000u);
    EXPECT_TRUE(o->ShouldDoDistanceCullTest());
    EXPECT_FALSE(o->DoesAutoDistanceCull());
    o->SetCullDistance(0, 0.0f);
    EXPECT_FALSE(o->ShouldDoDistanceCullTest());

    Object* child = OM().NewObject();
    Object* grandchild = OM().NewObject();
    OM().AddChild(o, child);
    OM().AddChild(child, grandchild);
    o->Show(true);
    EXPECT_TRUE(child->IsVisible());
    o->Show(false);
    EXPECT_FALSE(child->IsVisible());
    EXPECT_FALSE(grandchild->IsVisible());

    o->SetAlphaModulateForAttachedAndChild(0.4f);
    EXPECT_TRUE(o->IsAllAlpha());
    EXPECT_TRUE(child->IsAllAlpha());
    EXPECT_FALSE(grandchild->IsAllAlpha());  // children's children are not visited
    o->SetAlphaModulateForAttachedAndChild(0.5f);
    EXPECT_FALSE(o->IsAllAlpha());
    EXPECT_FALSE(child->IsAllAlpha());

    o->SetAllNotCollideable(true);
    EXPECT_TRUE(o->IsNotCollideable());
    EXPECT_TRUE(grandchild->IsNotCollideable());

    ObjectLink toO(o);
    OM().FreeObject(o);
    EXPECT_EQ(toO.GetObject(), nullptr);
    EXPECT_EQ(o->GetLinkManager().GetCount(), 0);
    EXPECT_EQ(o->GetLinkManager().GetChanged(), 1);
    EXPECT_TRUE(child->IsDestroyed());  // freeing destroys the children
}

TEST(ObjectRecordTest, FadeInAndMoved) {
    Object* o = OM().NewObject();
    o->DoFadeIn();
    EXPECT_EQ(o->GetAlphaModulate(), 0.0f);
    EXPECT_TRUE(o->DoingFadeIn());
    o->DoFadeIn();  // only from full opacity
    EXPECT_TRUE(o->DoingFadeIn());
    o->FadeInDone();
    EXPECT_FALSE(o->DoingFadeIn());
    o->Moved();
    EXPECT_TRUE(o->ShadowNeedsUpdating());
    EXPECT_TRUE(o->ParentHasMoved());
    EXPECT_TRUE(o->HasMovedAfterInitialization());
    o->SetHasBeenTambleed(true);
    o->GetLinkManager().SetChanged(0);
    EXPECT_TRUE(o->ShouldSave());
}

// ---- The game-side base -----------------------------------------------------------------------------

// Where the object manager was asked to put the object: "layer node" of its last such call.
std::string Placement() {
    for (auto it = ServiceTrace::Entries().rbegin(); it != ServiceTrace::Entries().rend(); ++it)
        if (it->rfind("ObjectManager::AddObjectToWorld ", 0) == 0) return it->substr(32);
    return "";
}

// An object whose scene-graph parent node is given.
struct NodeObject : Object {
    NodeIndex parentNode = 0;
    NodeIndex GetParentNode() const override { return parentNode; }
};

TEST(QFLObjectTest, NullObjectAndTheBaseAnswers) {
    Object a, b;
    QFLObject* null = NullQFLObject::Get();
    EXPECT_TRUE(null->IsNull());
    EXPECT_TRUE(null->VerifyEngineObject(nullptr));
    EXPECT_TRUE(null->VerifyEngineObject(&a));
    EXPECT_EQ(null->RestoreMethod(), 1);
    auto* game = new QFLObject(&a);
    EXPECT_TRUE(game->VerifyEngineObject(&a));
    EXPECT_FALSE(game->VerifyEngineObject(&b));
    EXPECT_EQ(game->RestoreMethod(), 0);
    b.SetQFLObject(game);
    ErrorSink::Clear();
    EXPECT_EQ(b.GetQFLObject(), nullptr);
    EXPECT_EQ(ErrorSink::Take().at(0), "QFLObject not initialized!  GetQFLObject() returning NULL");
    b.SetQFLObject(NullQFLObject::Get());
    delete game;
}

TEST(QFLObjectTest, PlacedBesideItsSpawnerOrParent) {
    ServiceTrace::Start();
    NodeObject spawner, parent;
    Object self;
    QFLObject game(&self);
    game.AddObjectToWorld(nullptr);
    EXPECT_EQ(Placement(), "-1 0");

    const struct {
        int spawnerLayer, parentLayer;
        NodeIndex spawnerNode, parentNode;
        int layer;
        NodeIndex node;
    } cases[] = {
        {-1, 3, 0, 0, 3, 0},
        {2, 3, 0, 0, 2, 0},
        {-1, 3, 7, 9, 3, 7},  // layer and node are chosen separately
        {-1, -1, 0, 9, -1, 9},
    };
    for (const auto& c : cases) {
        spawner.SetLayerIndex(c.spawnerLayer);
        parent.SetLayerIndex(c.parentLayer);
        spawner.parentNode = c.spawnerNode;
        parent.parentNode = c.parentNode;
        ObjInitParams params;
        params.spawner = &spawner;
        params.parent = &parent;
        game.AddObjectToWorld(&params);
        EXPECT_EQ(Placement(), std::to_string(c.layer) + " " + std::to_string(c.node));
    }
    ServiceTrace::Stop();
    ServiceTrace::Entries().clear();
}

}  // namespace objecttest_cpp
}  // namespace
