// The behaviour tree and its manager over scripted behaviours: how children are added and refused,
// the order of updates and messages, reports to the parent, deferred deletion, the root's pops and
// pushes, and the tree's saved record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Game/Behavior/BehaviorTestSupport.h"

namespace {
namespace behaviortreetest_cpp {

using namespace behaviortest;

class BehaviorTreeTest : public ::testing::Test {
protected:
    Journal journal;
    ProbeManager manager{&journal};

    // A root of the id, started.
    Probe* Root(int id) {
        manager.ChangeRootBehaviorFromTemplate(T(id), nullptr, nullptr);
        return static_cast<Probe*>(manager.GetRoot());
    }
    static Probe* Child(Behavior* parent, int index) { return static_cast<Probe*>(parent->GetChild(index)); }
    std::vector<unsigned char> SaveTree() {
        std::vector<unsigned char> buffer(1 << 14);
        DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                         false);
        manager.Save(&out);
        buffer.resize(out.BytesWritten());
        return buffer;
    }
    static int LoadTree(BehaviorManager& into, std::vector<unsigned char> record) {
        DataResource in(eDataResourceRead, 0, record.data(), static_cast<unsigned int>(record.size()), false);
        return into.Load(nullptr, &in);
    }
};

TEST_F(BehaviorTreeTest, AChildTakesOnlyWhatItsParentHolds) {
    Probe* root = Root(1);
    root->SetResources(kUpperBody);
    root->AddChildBehavior(2, kWholeBody, nullptr);
    ASSERT_EQ(root->NumChildren(), 1);
    EXPECT_EQ(root->GetChild(0)->GetResources(), kUpperBody);
    journal.events.clear();
    root->AddChildBehavior(3, kLowerBody, nullptr);
    EXPECT_EQ(root->NumChildren(), 1);
    EXPECT_TRUE(journal.With("start").empty());
    EXPECT_EQ(journal.With("postadd"), std::vector<std::string>{"postadd B1"});
    manager.PurgeDeletedBehaviors();
    EXPECT_EQ(journal.deleted, 1) << "the refused child is freed";
}

TEST_F(BehaviorTreeTest, ChildrenThatCannotBeMadeOrStartedAreLeftOut) {
    manager.scripts[2].needsTemplate = true;
    manager.scripts[3].refuseInit = true;
    manager.none.insert(36);
    Probe* root = Root(1);
    journal.events.clear();
    root->AddChildBehavior(2, kWholeBody, nullptr);   // needs a template and none is named
    root->AddChildBehavior(36, kWholeBody, nullptr);  // the factory makes nothing
    EXPECT_EQ(root->NumChildren(), 0);
    EXPECT_TRUE(journal.With("postadd").empty());
    BehaviorInit init;
    root->AddChildBehavior(3, kWholeBody, &init);
    ASSERT_EQ(root->NumChildren(), 1);
    EXPECT_FALSE(root->GetChild(0)->IsMarkedForDeletion());
    EXPECT_EQ(journal.events, (std::vector<std::string>{"report B3=2 B1", "postadd B1"}))
        << "the refusal reaches the parent before AddChildBehavior returns";
    manager.templates[2] = 77;
    root->AddChildBehavior(2, kWholeBody, nullptr);
    EXPECT_EQ(root->GetChild(1)->GetTemplate(), 77);
}

TEST_F(BehaviorTreeTest, UpdatesRunParentFirstAndReachChildrenAddedThisFrame) {
    manager.scripts[1].update = [](Probe& p) {
        if (!p.HaveChild(3)) p.AddChildBehavior(3, kLowerBody, nullptr);
    };
    manager.scripts[2].update = [](Probe& p) { p.GetParent()->RemoveChild(4); };
    Probe* root = Root(1);
    root->AddChildBehavior(2, kUpperBody, nullptr);
    root->AddChildBehavior(4, kLowerBody, nullptr);
    journal.events.clear();
    manager.Update();
    EXPECT_EQ(journal.With("update"), (std::vector<std::string>{"update B1", "update B2", "update B3"}))
        << "B3, added by B1's update, runs this frame; B4, removed by B2's, does not";
    EXPECT_EQ(journal.deleted, 1);
    EXPECT_EQ(root->NumChildren(), 2);
}

TEST_F(BehaviorTreeTest, MessagesReachTheDeepestNodesFirst) {
    int handledBy = -1;
    for (int id : {1, 2, 3})
        manager.scripts[id].message = [&handledBy, id](Probe&, Param_Message* m) {
            const bool mine = static_cast<int>(m->message->GetMsgValue()) == id;
            if (mine) handledBy = id;
            return mine ? 1 : 0;
        };
    Probe* root = Root(1);
    root->AddChildBehavior(2, kWholeBody, nullptr);
    Child(root, 0)->AddChildBehavior(3, kWholeBody, nullptr);
    for (int value : {3, 1, 9}) {
        journal.events.clear();
        handledBy = -1;
        GameMessage message(static_cast<unsigned int>(value), nullptr);
        Param_Message pm{nullptr, &message, sizeof message};
        const bool handled = manager.ProcessMessage(&pm);
        EXPECT_EQ(handled, value != 9);
        if (value == 3) {
            EXPECT_EQ(journal.With("message"), std::vector<std::string>{"message B3"});
        } else if (value == 1) {
            EXPECT_EQ(journal.With("message"),
                      (std::vector<std::string>{"message B3", "message B2", "message B1"}));
        }
    }
}

TEST_F(BehaviorTreeTest, RemovedChildrenGoAtThePurgeDeepestFirst) {
    Probe* root = Root(1);
    for (int id : {2, 3, 4}) root->AddChildBehavior(id, kWholeBody, nullptr);
    ASSERT_EQ(root->NumChildren(), 3);
    root->RemoveChild(2);
    EXPECT_FALSE(root->HaveChild(2)) << "a marked child is not found";
    EXPECT_EQ(root->NumChildren(), 3);
    manager.PurgeDeletedBehaviors();
    ASSERT_EQ(root->NumChildren(), 2);
    EXPECT_EQ(root->GetChild(0)->GetID(), 4);
    EXPECT_EQ(root->GetChild(1)->GetID(), 3);

    // A parent and its child marked in one frame: the child goes first, once.
    Probe* parent = Child(root, 1);
    parent->AddChildBehavior(5, kUpperBody, nullptr);
    journal.events.clear();
    manager.MarkForDeletion(parent);
    manager.MarkForDeletion(parent->GetChild(0));
    manager.PurgeDeletedBehaviors();
    EXPECT_EQ(journal.With("delete"), (std::vector<std::string>{"delete B5", "delete B3"}));
    EXPECT_EQ(journal.usedAfterDeletion, 0);

    // A child marked while its parent stood outside the tree (as a node that rebuilds its
    // children when it loads), the parent then put two levels down and the whole branch marked
    // before any purge: the child still goes first, once.
    Behavior* loose = manager.CreateBehavior(6, kWholeBody);
    loose->AddChildBehavior(7, kWholeBody, nullptr);
    loose->ClearChildren();
    Probe* branch = Child(root, 0);
    branch->AddChildBehavior(loose, nullptr);
    ASSERT_EQ(loose->GetLevel(), 2);
    journal.events.clear();
    manager.MarkForDeletion(loose);
    manager.PurgeDeletedBehaviors();
    EXPECT_EQ(journal.With("delete"), (std::vector<std::string>{"delete B7", "delete B6"}));
    EXPECT_EQ(journal.usedAfterDeletion, 0);
}

TEST_F(BehaviorTreeTest, APurgeAskedInsideACascadeWaitsForTheOutermost) {
    manager.scripts[2].message = [this](Probe& p, Param_Message* m) {
        p.GetParent()->RemoveChild(2);
        manager.PurgeDeletedBehaviors();  // inside the cascade: skipped
        EXPECT_EQ(manager.NumPendingDeletions(), 1);
        // A nested cascade of the same manager does not purge at its end either.
        GameMessage inner(99, nullptr);
        Param_Message pm{nullptr, &inner, sizeof inner};
        manager.ProcessMessage(&pm);
        EXPECT_EQ(manager.NumPendingDeletions(), 1);
        return m ? 1 : 0;
    };
    Probe* root = Root(1);
    root->AddChildBehavior(2, kWholeBody, nullptr);
    GameMessage message(7, nullptr);
    Param_Message pm{nullptr, &message, sizeof message};
    EXPECT_TRUE(manager.ProcessMessage(&pm));
    EXPECT_EQ(manager.NumPendingDeletions(), 0);
    EXPECT_EQ(root->NumChildren(), 0);
    EXPECT_EQ(journal.usedAfterDeletion, 0);
}

TEST_F(BehaviorTreeTest, AFinishedRootIsPoppedAndAFailedOneStays) {
    manager.Initialize(nullptr, T(1), T(5));
    Probe* root = static_cast<Probe*>(manager.GetRoot());
    ASSERT_EQ(root->GetID(), 1);
    EXPECT_FALSE(manager.HasChanged());
    root->SendToParent(Behavior::kFailed, nullptr);
    EXPECT_EQ(manager.GetRoot(), root);
    root->SendToParent(Behavior::kFinished, nullptr);
    ASSERT_NE(manager.GetRoot(), nullptr);
    EXPECT_EQ(manager.GetRoot()->GetID(), 5) << "the default root follows";
    EXPECT_TRUE(manager.HasChanged());
    EXPECT_EQ(journal.With("end"), std::vector<std::string>{"end B1"});
}

TEST_F(BehaviorTreeTest, ADefaultRootThatFinishesAsItStartsRestartsOncePerFrame) {
    manager.scripts[5].start = [](Probe& p) { p.SendToParent(Behavior::kFinished, nullptr); };
    manager.Initialize(nullptr, -1, T(5));
    EXPECT_EQ(journal.With("start").size(), 1u) << "no pop inside its own start";
    for (int frame = 0; frame < 3; ++frame) manager.Update();
    EXPECT_EQ(journal.With("start").size(), 4u);
    EXPECT_EQ(journal.made - journal.deleted, 1);
}

TEST_F(BehaviorTreeTest, APushOverAPushedTreeReplacesTheRunningRoot) {
    manager.Initialize(nullptr, T(1), -1);
    Probe* own = static_cast<Probe*>(manager.GetRoot());
    own->AddChildBehavior(2, kWholeBody, nullptr);
    manager.PushRootBehavior();
    EXPECT_EQ(journal.With("push"), (std::vector<std::string>{"push B1", "push B2"}));
    manager.ChangeRootBehaviorFromTemplate(T(15), nullptr, nullptr);  // a fall
    manager.PushRootBehavior();                                       // a hit reaction over it
    EXPECT_EQ(manager.GetPushedRoot(), own);
    EXPECT_EQ(manager.GetRoot(), nullptr);
    manager.ChangeRootBehaviorFromTemplate(T(13), nullptr, nullptr);
    manager.GetRoot()->SendToParent(Behavior::kFinished, nullptr);
    EXPECT_EQ(manager.GetRoot(), own) << "the NPC's own tree comes back";
    EXPECT_EQ(journal.With("pop"), (std::vector<std::string>{"pop B1", "pop B2"}));
    manager.PurgeDeletedBehaviors();
    EXPECT_EQ(journal.made - journal.deleted, 2);
}

TEST_F(BehaviorTreeTest, ResetIsHandledAtTheNodesNextUpdate) {
    Probe* root = Root(1);
    root->AddChildBehavior(2, kWholeBody, nullptr);
    manager.templates[2] = 42;
    manager.ResetBehavior(2);
    EXPECT_TRUE(root->GetChild(0)->IsResetPending());
    manager.Update();
    EXPECT_FALSE(root->GetChild(0)->IsResetPending());
    EXPECT_EQ(root->GetChild(0)->GetTemplate(), 42);
    EXPECT_EQ(journal.With("reset"), std::vector<std::string>{"reset B2"});
}

TEST_F(BehaviorTreeTest, TheTreeComesBackFromItsRecord) {
    manager.scripts[3].saveResult = 1;  // B3 saves no children
    Probe* root = Root(1);
    root->AddChildBehavior(2, kLowerBody, nullptr);
    root->AddChildBehavior(3, kUpperBody, nullptr);
    Child(root, 1)->AddChildBehavior(4, kWholeBody, nullptr);
    manager.ResetBehavior(2);
    const std::vector<unsigned char> record = SaveTree();

    Journal other;
    ProbeManager loaded(&other);
    loaded.scripts = manager.scripts;
    ASSERT_EQ(LoadTree(loaded, record), 0);
    Behavior* r = loaded.GetRoot();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->NumChildren(), 2);
    EXPECT_EQ(r->GetChild(0)->GetID(), 2);
    EXPECT_TRUE(r->GetChild(0)->IsResetPending());
    EXPECT_EQ(r->GetChild(0)->GetResources(), kLowerBody);
    EXPECT_EQ(r->GetChild(1)->GetID(), 3);
    EXPECT_EQ(r->GetChild(1)->NumChildren(), 0) << "its record ends before its children";
    EXPECT_TRUE(r->CascadeTest(nullptr));
    EXPECT_TRUE(other.With("start").empty()) << "a loaded node is not started";
    EXPECT_EQ(loaded.GetDefaultRootTemplate(), -1);
}

TEST_F(BehaviorTreeTest, ARecordThatCannotBeReadLeavesNoTree) {
    Probe* root = Root(1);
    root->AddChildBehavior(2, kWholeBody, nullptr);
    const std::vector<unsigned char> record = SaveTree();

    struct Case {
        const char* what;
        std::vector<unsigned char> record;
    };
    std::vector<Case> cases;
    {
        Case unknown{"a node the factory cannot make", record};
        cases.push_back(unknown);
        Case tooMany{"a child count beyond the bytes left", record};
        // Root: present, pushed, owner link, then the root's id, flags, reset, template, its word,
        // the child count.
        const size_t countAt = 4 * 3 + 4 * 5;
        tooMany.record[countAt] = 0xff;
        tooMany.record[countAt + 1] = 0xff;
        cases.push_back(tooMany);
        Case cut{"a record cut short", std::vector<unsigned char>(record.begin(), record.begin() + 40)};
        cases.push_back(cut);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal other;
        ProbeManager loaded(&other);
        if (std::string(c.what).rfind("a node", 0) == 0) loaded.none.insert(2);
        // Trees there before the load end first.
        loaded.ChangeRootBehaviorFromTemplate(T(9), nullptr, nullptr);
        EXPECT_EQ(LoadTree(loaded, c.record), -1);
        EXPECT_EQ(loaded.GetRoot(), nullptr);
        EXPECT_EQ(loaded.GetPushedRoot(), nullptr);
        EXPECT_EQ(other.With("end").front(), "end B9");
        EXPECT_EQ(other.made, other.deleted);
    }
}

TEST_F(BehaviorTreeTest, ANodeWhoseTemplateIsGoneIsDroppedOnLoad) {
    Probe* root = Root(1);
    root->AddChildBehavior(2, kLowerBody, nullptr);
    root->AddChildBehavior(3, kUpperBody, nullptr);
    const std::vector<unsigned char> record = SaveTree();
    Journal other;
    ProbeManager loaded(&other);
    loaded.scripts[2].needsTemplate = true;  // and the record names none
    ASSERT_EQ(LoadTree(loaded, record), 0);
    ASSERT_EQ(loaded.GetRoot()->NumChildren(), 1);
    EXPECT_EQ(loaded.GetRoot()->GetChild(0)->GetID(), 3) << "the rest of the record is still read";
}

TEST_F(BehaviorTreeTest, OnlyAnUntouchedIdleOrDormantRootIsNotSaved) {
    for (int id : {18, 30, 1}) {
        Journal j;
        ProbeManager m(&j);
        m.Initialize(nullptr, T(id), -1);
        EXPECT_EQ(m.ShouldSave(), id == 1) << id;
        m.PushRootBehavior();
        EXPECT_TRUE(m.ShouldSave());
    }
}

TEST_F(BehaviorTreeTest, TheListingNamesEachLevel) {
    Probe* root = Root(1);
    root->AddChildBehavior(2, kLowerBody, nullptr);
    root->AddChildBehavior(3, kUpperBody, nullptr);
    Child(root, 0)->AddChildBehavior(4, kLowerBody, nullptr);
    char text[1000];
    manager.GetDisplayText(text, sizeof text);
    EXPECT_STREQ(text, "B1\nB2/B3\nB4\n");
    char names[64];
    root->GetStrings(names, sizeof names);
    EXPECT_STREQ(names, "B1/(low)/B2/B4/(up)/B3]");
    root->GetStrings(names, 6);
    EXPECT_STREQ(names, "B1/(l");
}

}  // namespace behaviortreetest_cpp
}  // namespace
