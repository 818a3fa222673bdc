// Closing in for a blow: each attacker claims its own slot of the target's ring, the approach
// keeps the chosen attack's height range, and its record keeps what a loaded approach needs.
#include <gtest/gtest.h>

#include "CombatTestSupport.h"
#include "Game/Behavior/Combat/MeleeCombatRepositionBehavior.h"
#include "support/SaveRoundTrip.h"

namespace npctest {
namespace {
namespace meleerepositiontest_cpp {

using MR = MeleeCombatRepositionBehaviorDef;
using Ids = NpcBehaviorManager;
using testsupport::SavedField;

class MeleeRepositionTest : public CombatTest {
protected:
    int Reposition() {
        return TemplateRow(MR::kClassId, {{MR::CloseEnough, F(0.25f)},
                                          {MR::FlankingWeighting, F(20.0f)},
                                          {MR::FlankingRadius, F(10.0f)},
                                          {MR::FlankingAcceleration, F(5.0f)},
                                          {MR::RearFlankingAcceleration, F(7.5f)}});
    }
};

TEST_F(MeleeRepositionTest, EveryAttackerClaimsASlotOfItsOwn) {
    m_Hero->InitializeMeleeAttackPositions();
    Place(HeroObject(), VECTOR3D());
    const int row = Reposition();
    std::vector<std::unique_ptr<Parent>> parents;
    std::vector<int> slots;
    for (int i = 0; i < 4; ++i) {
        const float a = 1.5f * static_cast<float>(i);
        WatchedNpc* guard = Guard(VECTOR3D(8000.0f * std::cos(a), 0.0f, 8000.0f * std::sin(a)),
                                  {{NPCDef::MeleeCombatReposition, row}});
        parents.push_back(std::make_unique<Parent>(99, kWholeBody, &Manager(guard)));
        MeleeCombatRepositionInit init;
        init.target.SetObject(HeroObject());
        init.attackRadius = 0.8f * 2048.0f;
        parents.back()->AddChildBehavior(Ids::kMeleeCombatReposition, kWholeBody, &init);
        auto* r = static_cast<MeleeCombatRepositionBehavior*>(parents.back()->GetChild(0));
        slots.push_back(r->GetAttackPositionIndex());
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3})) << "four attackers, four slots, none shared";
    for (size_t i = 0; i < parents.size(); ++i) {
        parents[i]->ClearChildren();
        Manager(m_Npcs[i]).PurgeDeletedBehaviors();
    }
}

TEST_F(MeleeRepositionTest, TheApproachKeepsTheAttacksHeightAndItsRecord) {
    WatchedNpc* guard = Guard(VECTOR3D(0.0f, 0.0f, 1000.0f), {{NPCDef::MeleeCombatReposition, Reposition()}});
    Place(HeroObject(), VECTOR3D(0.0f, 3000.0f, 0.0f));
    Parent parent(99, kWholeBody, &Manager(guard));
    MeleeCombatRepositionInit init;
    init.target.SetObject(HeroObject());
    init.attackRadius = 2048.0f;
    init.verticalRange = 2048.0f;
    parent.AddChildBehavior(Ids::kMeleeCombatReposition, kWholeBody, &init);
    auto* r = static_cast<MeleeCombatRepositionBehavior*>(parent.GetChild(0));
    EXPECT_FLOAT_EQ(r->GetVerticalLimit(), 2048.0f);
    parent.CascadeUpdate();
    EXPECT_TRUE(parent.reports.empty()) << "near enough across, too far below";
    Place(HeroObject(), VECTOR3D(0.0f, 1000.0f, 0.0f));
    parent.CascadeUpdate();
    EXPECT_EQ(parent.reports, std::vector<int>{Behavior::kFinished});
    parent.ClearChildren();
    Manager(guard).PurgeDeletedBehaviors();

    MeleeCombatRepositionBehavior fresh(Ids::kMeleeCombatReposition, kWholeBody, &Manager(guard));
    struct Record : QFLObject {
        explicit Record(Behavior& b) : QFLObject(nullptr), b(b) {}
        int Save(DataResource* d) override { return b.Save(d); }
        int Load(DataResource* d) override { return b.Load(nullptr, d); }
        Behavior& b;
    } record(fresh);
    testsupport::ExpectSaveRoundTrip(record, {
                                                 SavedField::Int("slot", 2),
                                                 SavedField::Float("attack radius", 1500.0f),
                                                 SavedField::Float("distance squared", 9.0f),
                                                 SavedField::Link("target", HeroObject()),
                                                 SavedField::Float("slot x", 1.0f),
                                                 SavedField::Float("slot y", 2.0f),
                                                 SavedField::Float("slot z", 3.0f),
                                                 SavedField::Float("vertical limit", 4096.0f),
                                                 SavedField::Int("stay until arrival", 1),
                                                 SavedField::Int("end surface", 2),
                                             });
    EXPECT_FLOAT_EQ(fresh.GetVerticalLimit(), 4096.0f);
}

}  // namespace meleerepositiontest_cpp
}  // namespace
}  // namespace npctest
