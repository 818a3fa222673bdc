#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/DebugMenu/EngineStats.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

namespace {
namespace objectmanagertest_cpp {

ObjectManager& OM() { return g_ObjectManager; }

// ---- Pool -------------------------------------------------------------------------------------------

TEST(ObjectPoolTest, ChunksHandOutTheirLastRecordFirstAndFreeingIsIdempotent) {
    Object* first = OM().NewObject();
    ASSERT_EQ(OM().ChunkSize(), 1);
    EXPECT_EQ(first, OM().ChunkEntry(0) + ObjectManager::kChunkSize - 1);
    EXPECT_EQ(OM().NumObjects(), 1);
    OM().FreeObject(first);
    OM().FreeObject(first);
    EXPECT_EQ(OM().FreeSize(), ObjectManager::kChunkSize);  // on the free stack once
    EXPECT_EQ(OM().NewObject(), first);

    // A new object is empty.
    EXPECT_EQ(first->RunState(), 0u);
    EXPECT_EQ(first->DetectState(), 0u);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_FALSE(first->IsDestroyed());
    EXPECT_TRUE(first->ShouldRecalcLighting());
    EXPECT_TRUE(first->FindClosestLights());
    EXPECT_TRUE(first->HasNullQFLObject());
    EXPECT_EQ(first->GetTemplateIndex(), Object::kNoTemplate);
    EXPECT_EQ(first->GetCullDistance(), 1e19f);

    for (int i = 0; i < ObjectManager::kChunkSize; ++i) OM().NewObject();
    EXPECT_EQ(OM().ChunkSize(), 2);
    EXPECT_EQ(OM().NumObjects(), ObjectManager::kChunkSize + 1);

    // The level walk skips free records and records without a template.
    Object* a = OM().ChunkEntry(0) + 3;
    a->SetTemplateIndex(0);
    Object* b = OM().ChunkEntry(1) + ObjectManager::kChunkSize - 1;  // the one handed out
    b->SetTemplateIndex(5);
    OM().FreeObject(b);
    int index = 0;
    EXPECT_EQ(OM().GetNextObjectInLevel(index), a);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(OM().GetNextObjectInLevel(index), nullptr);

    OM().FreeAllObjects();
    EXPECT_EQ(OM().ChunkSize(), 0);
    EXPECT_EQ(OM().NumObjects(), 0);
}

TEST(ObjectPoolTest, MemoryReportSumsItsParts) {
    OM().NewObject()->SetTemplateIndex(0);
    testing::internal::CaptureStderr();
    int total = OM().GetMemoryUsage();
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_GT(total, ObjectManager::kChunkSize * static_cast<int>(sizeof(Object)));
    EXPECT_NE(report.find("Object Totals: (1 objs)"), std::string::npos) << report;
    EXPECT_NE(report.find("  Instance Frames: 0"), std::string::npos);
    OM().FreeAllObjects();
}

// ---- Lists ------------------------------------------------------------------------------------------

TEST(ObjectListTest, RunStatesKeepTheListsAndTheStoredPositionsInStep) {
    Object* o[4];
    for (Object*& p : o) {
        p = OM().NewObject();
        p->SetRunState(Object::kRunAlways);
    }
    EXPECT_EQ(OM().GetNumRun(), 4);
    // The last entry leaves: nobody else moves.
    o[3]->SetRunState(Object::kRunNever);
    EXPECT_EQ(OM().GetNumRun(), 3);
    EXPECT_EQ(o[2]->GetRunIndex(), 3);
    // Another entry leaves: the last one takes its position.
    o[0]->SetRunState(Object::kRunVisible);
    EXPECT_EQ(o[0]->GetRunIndex(), 0);  // VISIBLE objects join only when seen
    EXPECT_EQ(OM().GetObjRun(0), o[2]);
    EXPECT_EQ(o[2]->GetRunIndex(), 1);

    // Seen this frame: the VISIBLE lists; an ALWAYS object is not added twice.
    o[0]->SetDetectState(Object::kDetectVisible);
    OM().AddVisibleObject(o[0]);
    OM().AddVisibleObject(o[1]);
    EXPECT_EQ(OM().GetNumRunVisible(), 1);
    EXPECT_EQ(OM().GetNumDetectVisible(), 1);
    EXPECT_EQ(o[0]->GetRunIndex(), 1);
    OM().ClearVisibleLists();
    EXPECT_EQ(o[0]->GetRunIndex(), 0);
    EXPECT_EQ(o[0]->GetDetectIndex(), 0);
    EXPECT_EQ(OM().GetNumRun(), 2);  // ALWAYS untouched

    OM().AddObjectToPostFrameRunList(o[1]);
    OM().AddObjectToPostFrameRunList(o[1]);
    EXPECT_EQ(OM().GetNumPostFrameRun(), 1);
}

TEST(ObjectListTest, AnimateListTakesOnlyVisibleActorsOnce) {
    Actor actorA, actorB;
    Object* a = OM().NewObject();
    Object* b = OM().NewObject();
    Object* plain = OM().NewObject();
    a->SetActor(&actorA);
    b->SetActor(&actorB);
    a->Show(true);
    plain->Show(true);
    OM().AddToAnimateList(a);
    OM().AddToAnimateList(a);
    OM().AddToAnimateList(b);      // invisible
    OM().AddToAnimateList(plain);  // no actor
    a->SetRunState(Object::kRunAlways);
    OM().AddVisibleObject(a);  // ALWAYS: no run list, the animate list already has it
    EXPECT_EQ(OM().GetNumAnimate(), 1);
    EXPECT_EQ(OM().GetNumRunVisible(), 0);
    EXPECT_EQ(actorA.GetAnimateListIndex(), 1);

    ErrorSink::Clear();
    actorA.SetAnimateListIndex(2);
    OM().RemoveFromAnimationList(1);
    EXPECT_EQ(ErrorSink::Take().at(0), "Trying to remove invalid animation index from list");
    actorA.SetAnimateListIndex(1);
    OM().RemoveFromAnimationList(1);
    EXPECT_EQ(OM().GetNumAnimate(), 0);
    a->SetActor(nullptr);
    b->SetActor(nullptr);
}

TEST(ObjectListTest, StaleStoredPositionNeverRemovesAnotherObject) {
    Object* a = OM().NewObject();
    Object* b = OM().NewObject();
    Object* c = OM().NewObject();
    a->SetRunState(Object::kRunAlways);
    b->SetRunState(Object::kRunAlways);
    c->SetRunState(Object::kRunAlways);
    const unsigned short stale[] = {1, 2, 200};  // another object's position, then beyond the list
    for (unsigned short position : stale) {
        ErrorSink::Clear();
        b->SetRunIndex(position);
        OM().RemoveObjectFromRunList(b);
        auto errors = ErrorSink::Take();
        ASSERT_EQ(errors.size(), 6u) << position;  // the pair of lines, three times
        EXPECT_NE(errors[1].find("Runstate flag says ALWAYS, but couldn't find in either list"),
                  std::string::npos);
        EXPECT_EQ(OM().GetNumRun(), 2);
        EXPECT_EQ(OM().GetObjRun(a->GetRunIndex() - 1), a);
        EXPECT_EQ(OM().GetObjRun(c->GetRunIndex() - 1), c);
        EXPECT_EQ(b->GetRunIndex(), 0);
        b->SetRunState(Object::kRunAlways);
    }
}

// ---- Destruction ------------------------------------------------------------------------------------

TEST(ObjectDestroyTest, DestroyQueuesOnceAndTakesLiveChildrenAlong) {
    Object* parent = OM().NewObject();
    Object* child = OM().NewObject();
    Object* grandchild = OM().NewObject();
    OM().AddChild(parent, child);
    OM().AddChild(child, grandchild);
    ObjectLink toGrandchild(grandchild);
    parent->Destroy();
    parent->Destroy();
    EXPECT_TRUE(child->IsDestroyed());
    EXPECT_TRUE(grandchild->IsDestroyed());
    EXPECT_EQ(OM().GetNumQueuedForDestruction(), 3);
    EXPECT_EQ(toGrandchild.GetObject(), grandchild);  // readable until the frame ends
    OM().DestroyQueuedObjects();
    EXPECT_EQ(OM().GetNumQueuedForDestruction(), 0);
    EXPECT_EQ(toGrandchild.GetObject(), nullptr);
}

// ---- The frame update -------------------------------------------------------------------------------

// The game-side steps are recorded into the service trace beside the services' own.
void Trace(const std::string& step) { ServiceTrace::Record(step.c_str()); }

// The frame's steps: the trace without the manager's own entry points.
std::vector<std::string> Steps() {
    std::vector<std::string> out;
    for (const std::string& call : ServiceTrace::Entries())
        if (call.rfind("ObjectManager::", 0) != 0) out.push_back(call);
    return out;
}

class TracingActor : public Actor {
public:
    std::string name;
    void UpdateAnimationTimes() override { Trace(name + " times"); }
    void ProcessEvents() override { Trace(name + " events"); }
    bool AnimateCharacter(bool) override {
        Trace(name + " animate");
        return false;
    }
    void UpdateAttachedObjects() override { Trace(name + " attached"); }
};

// A game object whose run, detect and post-run are scripts.
class ScriptedObject : public QFLObject {
public:
    ScriptedObject(Object* object, std::string n) : QFLObject(object), name(std::move(n)) {}
    int Run() override {
        Trace(name + " run");
        ++runs;
        if (onRun) onRun();
        return 0;
    }
    int Detect() override {
        Trace(name + " detect");
        ++detects;
        if (onDetect) onDetect();
        return 0;
    }
    int PostRun() override {
        Trace(name + " post");
        return 0;
    }
    std::string name;
    int runs = 0, detects = 0;
    std::function<void()> onRun, onDetect;
};

class FrameUpdateTest : public testing::Test {
protected:
    void SetUp() override { ServiceTrace::Start(); }
    void TearDown() override {
        ServiceTrace::Stop();
        ServiceTrace::Entries().clear();
        for (Object* o : objects) o->SetQFLObject(NullQFLObject::Get());
        OM().FreeAllObjects();
        OM().ClearAllLists();
        for (ScriptedObject* g : games) delete g;
    }
    Object* Make(const std::string& name, unsigned int run, unsigned int detect) {
        Object* o = OM().NewObject();
        auto* game = new ScriptedObject(o, name);
        o->SetQFLObject(game);
        o->SetRunState(run);
        o->SetDetectState(detect);
        objects.push_back(o);
        games.push_back(game);
        return o;
    }
    ScriptedObject* Game(Object* o) { return static_cast<ScriptedObject*>(o->GetQFLObjectUnchecked()); }

    std::vector<Object*> objects;
    std::vector<ScriptedObject*> games;
};

TEST_F(FrameUpdateTest, AllStepsRunInOrderWhileObjectsChangeTheListsUnderTheWalk) {
    Object* a = Make("a", Object::kRunAlways, Object::kDetectAlways);
    Object* b = Make("b", Object::kRunAlways, Object::kDetectAlways);
    Object* c = Make("c", Object::kRunAlways, Object::kDetectNever);
    Object* d = Make("d", Object::kRunVisible, Object::kDetectVisible);
    Object* late = Make("late", Object::kRunNever, Object::kDetectNever);
    Object* camera = Make("camera", Object::kRunNever, Object::kDetectNever);
    OM().SetCameraObject(camera);
    TracingActor actor;
    actor.name = "d";
    d->SetActor(&actor);
    d->Show(true);
    OM().AddVisibleObject(d);

    // c (walked first) leaves the list; b then destroys a and lets 'late' join behind the walk;
    // d moves from VISIBLE to ALWAYS while the VISIBLE list is walked and asks for a post-run.
    Game(c)->onRun = [&] { c->SetRunState(Object::kRunNever); };
    Game(b)->onRun = [&] {
        a->Destroy();
        late->SetRunState(Object::kRunAlways);
    };
    Game(d)->onRun = [&] {
        d->SetRunState(Object::kRunAlways);
        d->AddToPostRunList();
    };
    ObjectLink toA(a);
    int* nodes = new int[4]{1, 2, 3, 4};
    a->SetTransformedNodes(reinterpret_cast<unsigned int*>(nodes), 2);
    a->SetTransformedNodeStamp(9);  // beyond its block of 2 words
    OM().RegisterTransformedNodes(a);

    g_GameState.SetUpdatingObjects(false);
    EXPECT_EQ(OM().UpdateObjects(), 0);
    const std::vector<std::string> expected = {
        "RenderedResource::FreeUnusedResources",
        "Collide::ClearCollideHash",
        "SequenceDataBase::Update",
        "d times",
        "d events",
        "Actor::FreeUnusedSkins",
        "c run",
        "b run",  // a was destroyed by b: it does not run
        "d run",
        "d animate",
        "d attached",
        "b detect",
        "d detect",
        "Collide::ClearCollideSweepCache",
        "camera run",
        "d post",
    };
    g_EngineStats.m_iObjectUpdate[3] = 7;
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(g_EngineStats.m_iObjectUpdate[2], 1);  // d alone ran from the VISIBLE list
    EXPECT_FALSE(g_GameState.IsUpdatingObjects());
    EXPECT_EQ(toA.GetObject(), nullptr);  // freed at the end of the frame
    EXPECT_EQ(nodes[0], 0);
    EXPECT_EQ(nodes[1], 0);
    EXPECT_EQ(nodes[2], 3);  // never past the block
    EXPECT_EQ(OM().GetNumTransformedRegistered(), 0);
    delete[] nodes;

    // Next frame: 'late' and d run from the ALWAYS list; the post-frame list was emptied.
    Game(b)->onRun = nullptr;
    Game(d)->onRun = nullptr;
    ServiceTrace::Entries().clear();
    OM().ClearVisibleLists();
    OM().UpdateObjects();
    EXPECT_EQ(Game(late)->runs, 1);
    EXPECT_EQ(Game(d)->runs, 2);
    EXPECT_EQ(Game(c)->runs, 1);
    const std::vector<std::string> steps = Steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "d post"), 0);
    EXPECT_EQ(g_EngineStats.m_iObjectUpdate[3], 0);  // the collision-pair count starts over
    d->SetActor(nullptr);
}

TEST_F(FrameUpdateTest, NoObjectRunsTwiceInAPassAtVolumeOverManyFrames) {
    constexpr int kObjects = 3000;
    constexpr int kFrames = 50;
    std::vector<Object*> all;
    for (int i = 0; i < kObjects; ++i) all.push_back(Make("o", Object::kRunAlways, Object::kDetectAlways));
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % kObjects;
    };
    int stampRuns = 0;
    for (Object* o : all) {
        ScriptedObject* g = Game(o);
        g->onRun = [&, o, g] {
            ++stampRuns;
            // Churn: leave and rejoin lists, flip between VISIBLE and ALWAYS, destroy others. The
            // visibility pass below offers each object once per frame, as the landscape does.
            Object* other = all[next()];
            if (other->WasFreed() || other->IsDestroyed()) other = o;
            switch (next() % 4) {
                case 0:
                    o->SetRunState(Object::kRunVisible);
                    break;
                case 1:
                    other->SetRunState(other->RunState() == Object::kRunAlways ? Object::kRunNever
                                                                               : Object::kRunAlways);
                    break;
                case 2:
                    if (!other->IsDestroyed() && next() % 50 == 0) other->Destroy();
                    break;
                default:
                    other->SetDetectState(Object::kDetectAlways);
                    break;
            }
            (void)g;
        };
        g->onDetect = [&, o] {
            if (next() % 3 == 0) o->SetDetectState(Object::kDetectVisible);
        };
    }
    ServiceTrace::Stop();
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<int> runsBefore, detectsBefore;
        for (ScriptedObject* g : games) {
            runsBefore.push_back(g->runs);
            detectsBefore.push_back(g->detects);
        }
        OM().UpdateObjects();
        for (size_t i = 0; i < games.size(); ++i) {
            ASSERT_LE(games[i]->runs - runsBefore[i], 1) << "frame " << frame;
            ASSERT_LE(games[i]->detects - detectsBefore[i], 1) << "frame " << frame;
        }
        OM().ClearVisibleLists();
        for (Object* o : all)
            if (!o->WasFreed() && !o->IsDestroyed() && o->IsVisible()) OM().AddVisibleObject(o);
        // Lists and stored positions agree after every frame.
        for (int i = 0; i < OM().GetNumRun(); ++i) ASSERT_EQ(OM().GetObjRun(i)->GetRunIndex(), i + 1);
        for (int i = 0; i < OM().GetNumDetect(); ++i)
            ASSERT_EQ(OM().GetObjDetect(i)->GetDetectIndex(), i + 1);
    }
    EXPECT_GT(stampRuns, kObjects);
}

TEST_F(FrameUpdateTest, CorruptAlwaysListStopsTheProgram) {
    EXPECT_DEATH(
        {
            Object* a = Make("a", Object::kRunAlways, Object::kDetectNever);
            Make("b", Object::kRunAlways, Object::kDetectNever);
            a->SetRunIndex(2);
            OM().UpdateObjects();
        },
        "Run always list is corrupted");
}

}  // namespace objectmanagertest_cpp
}  // namespace
