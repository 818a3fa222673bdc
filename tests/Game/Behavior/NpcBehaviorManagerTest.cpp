// The NPC's behaviour factory: the behaviour made for each id, the id of each behaviour template,
// and the template a behaviour takes at its place in the tree from the overrides of the NPC's
// template and its own defaults.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Game/Npc/NpcTestSupport.h"

namespace {
namespace npcbehaviormanagertest_cpp {

using npctest::NpcTest;
using Id = NpcBehaviorManager::EBehaviorId;

// A node that only records the reports of its children.
class Holder : public Behavior {
public:
    using Behavior::Behavior;
    void Start() override {}
    int InternalMessage(int child, int message, const BehaviorRetVal*) override {
        reports.push_back({child, message});
        return 1;
    }
    const char* GetString() const override { return "Holder"; }
    std::vector<std::pair<int, int>> reports;
};

class NpcBehaviorManagerTest : public NpcTest {
protected:
    // A chain of holders of the ids, the first the root; returns the deepest.
    Holder* Chain(NpcBehaviorManager& manager, const std::vector<int>& ids) {
        Holder* parent = nullptr;
        for (int id : ids) {
            auto* h = new Holder(id, kWholeBody, &manager);
            if (parent)
                parent->AddChildBehavior(h, nullptr);
            else
                m_Roots.emplace_back(h);
            parent = h;
        }
        return parent;
    }
    void TearDown() override {
        // The chains are the test's own, outside the managers' trees.
        for (auto& root : m_Roots) root->PurgeChildren();
        m_Roots.clear();
        NpcTest::TearDown();
    }
    Npc* Initialized(int row) {
        Npc* npc = MakeNpc(row);
        Manager(npc).Initialize(npc->GetEngineObject(), -1, -1);
        ErrorSink::Clear();
        return npc;
    }
    std::vector<std::unique_ptr<Holder>> m_Roots;
};

TEST_F(NpcBehaviorManagerTest, TheFactoryMakesTheBehaviourOfEachId) {
    Npc* npc = Initialized(NpcRow({}));
    NpcBehaviorManager& manager = Manager(npc);
    const std::vector<int> none = {36, 37, 38, 44, 52, 53, 54};
    for (int id = -1; id < 62; ++id) {
        SCOPED_TRACE(id);
        std::unique_ptr<Behavior> made(manager.CreateBehavior(id, kUpperBody));
        const bool expected = id >= 0 && id < 58 && std::find(none.begin(), none.end(), id) == none.end();
        ASSERT_EQ(made != nullptr, expected);
        if (!made) continue;
        EXPECT_EQ(made->GetID(), id);
        EXPECT_EQ(made->GetResources(), kUpperBody);
        EXPECT_EQ(made->GetManager(), &manager);
        EXPECT_EQ(made->GetTemplate(), -1);
        // Each by its own class.
        int status = 0;
        const Behavior& behaviour = *made;
        char* type = abi::__cxa_demangle(typeid(behaviour).name(), nullptr, nullptr, &status);
        EXPECT_EQ(std::string(type ? type : ""),
                  std::string(NpcBehaviorManager::BehaviorName(id)) + "Behavior");
        std::free(type);
        // The scene attack goes by the name of the scene behaviour it derives from.
        EXPECT_STREQ(made->GetString(), id == NpcBehaviorManager::kGorvathTamble
                                            ? "Tamble"
                                            : NpcBehaviorManager::BehaviorName(id));
    }
    EXPECT_STREQ(NpcBehaviorManager::BehaviorName(54), " SkelderThrown ");
    EXPECT_STREQ(NpcBehaviorManager::BehaviorName(17), "AttackBlocked");
}

TEST_F(NpcBehaviorManagerTest, EachBehaviourTemplateNamesItsId) {
    Npc* npc = Initialized(NpcRow({}));
    NpcBehaviorManager& manager = Manager(npc);
    // The "Filter" choices of the registry are the names of ids 0 to 54 in order.
    const ObjParam* filter = GetObjParam(FindObjectDefinition(0x10039), 0);
    ASSERT_NE(filter, nullptr);
    std::string choices = filter->pszChoices;
    for (int id = 0; id <= 54; ++id) {
        const size_t comma = choices.find(',');
        EXPECT_EQ(choices.substr(0, comma), NpcBehaviorManager::BehaviorName(id)) << id;
        choices = comma == std::string::npos ? "" : choices.substr(comma + 1);
    }
    for (int id = 0; id < NpcBehaviorManager::kNumBehaviorIds; ++id) {
        const int row = BehaviorRow(NpcBehaviorManager::BehaviorDefinition(id));
        EXPECT_EQ(manager.GetBehaviorFromTemplate(row), id) << id;
    }
    EXPECT_EQ(manager.GetBehaviorFromTemplate(BehaviorRow(0x10056)), -1);
    EXPECT_EQ(manager.GetBehaviorFromTemplate(BehaviorRow(0x1006D)), -1);
    EXPECT_EQ(manager.GetBehaviorFromTemplate(NpcRow({})), -1) << "not a behaviour";
    ErrorSink::Clear();
    EXPECT_EQ(manager.GetBehaviorFromTemplate(g_Templatedb.Size() + 5), -1);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"Behavior has invalid template!"});
}

TEST_F(NpcBehaviorManagerTest, AnAttackBlockedChildRefusesAsItIsAdded) {
    Npc* npc = Initialized(NpcRow({}));
    Holder* parent = Chain(Manager(npc), {8});
    parent->AddChildBehavior(Id::kAttackBlocked, kWholeBody, nullptr);
    EXPECT_EQ(parent->reports, (std::vector<std::pair<int, int>>{{17, 2}}));
    // Ids the factory makes nothing for add nothing.
    parent->AddChildBehavior(Id::kJumpAttack, kWholeBody, nullptr);
    parent->AddChildBehavior(70, kWholeBody, nullptr);
    EXPECT_EQ(parent->NumChildren(), 1);
}

TEST_F(NpcBehaviorManagerTest, TheDeepestMatchingOverrideWinsThenTheLongestFilter) {
    const int waypoint = Id::kWaypoint, hostility = Id::kHostility, follow = Id::kFollow;
    const struct Case {
        const char* what;
        std::vector<int> tree;  // root first; the new LookAt goes under the last
        std::vector<std::vector<int>> filters;
        int winner;  // index into filters, -1: the NPC's own LookAt
    } cases[] = {
        {"the parent beats the grandparent", {4, waypoint, hostility}, {{waypoint}, {hostility}}, 1},
        {"a longer filter beats a deeper one",
         {4, hostility, waypoint},
         {{waypoint}, {waypoint, hostility}},
         1},
        {"of two equal the earlier", {4, waypoint, hostility}, {{hostility}, {hostility}}, 0},
        {"a filter naming a non-ancestor never applies", {4, waypoint, hostility}, {{hostility, follow}}, -1},
        {"an empty filter applies anywhere", {4, hostility}, {{}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> rows;
        for (const auto& f : c.filters) rows.push_back(BehaviorRow(0x10044, f));
        const int own = BehaviorRow(0x10044);
        Npc* npc = Initialized(NpcRow({{NPCDef::LookAt, own}}, {{NPCDef::OverriddenBehaviors, rows}}));
        Holder* parent = Chain(Manager(npc), c.tree);
        EXPECT_EQ(Manager(npc).GetTemplateFromBehavior(Id::kLookAt, parent),
                  c.winner == -1 ? own : rows[size_t(c.winner)]);
        EXPECT_EQ(parent->GetBehaviorTemplate(Id::kLookAt), c.winner == -1 ? own : rows[size_t(c.winner)]);
    }
}

TEST_F(NpcBehaviorManagerTest, TheFirstSourceWithAMatchEndsTheSearch) {
    const int rootList = BehaviorRow(0x10044);                  // any parent
    const int deeper = BehaviorRow(0x10044, {Id::kHostility});  // matches the parent
    Npc* npc = Initialized(
        NpcRow({}, {{NPCDef::OverriddenRootBehaviors, {rootList}}, {NPCDef::OverriddenBehaviors, {deeper}}}));
    Holder* parent = Chain(Manager(npc), {4, Id::kHostility});
    EXPECT_EQ(Manager(npc).GetTemplateFromBehavior(Id::kLookAt, parent), rootList);
    // No template anywhere: -1, and a behaviour that needs one is not added.
    EXPECT_EQ(Manager(npc).GetTemplateFromBehavior(Id::kListen, parent), -1);
    EXPECT_FALSE(parent->HasPotentialChildBehavior(Id::kListen));
}

TEST_F(NpcBehaviorManagerTest, ARootTemplateGivesWayOnlyToARootOverride) {
    const int waypoint = BehaviorRow(0x10058);
    const int hostility = BehaviorRow(0x10042);
    const int ownHostility = BehaviorRow(0x10042);
    Npc* npc = Initialized(NpcRow({{NPCDef::HostilityBehavior, ownHostility}}));
    Manager(npc).ChangeRootBehaviorFromTemplate(waypoint, nullptr, nullptr);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), waypoint) << "the NPC has no parameter for waypoints";
    Manager(npc).ChangeRootBehaviorFromTemplate(hostility, nullptr, nullptr);
    EXPECT_EQ(Manager(npc).GetRootBehaviorTemplate(), ownHostility) << "the NPC's own hostility wins";
    const int replacement = BehaviorRow(0x10058);
    Npc* other = Initialized(NpcRow({}, {{NPCDef::OverriddenRootBehaviors, {replacement}}}));
    Manager(other).ChangeRootBehaviorFromTemplate(waypoint, nullptr, nullptr);
    EXPECT_EQ(Manager(other).GetRootBehaviorTemplate(), replacement);
    Manager(npc).ClearBehaviors();
    Manager(other).ClearBehaviors();
}

}  // namespace npcbehaviormanagertest_cpp
}  // namespace
