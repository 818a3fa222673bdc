// Team changers: the attract spell's effect on one NPC and the hero's side while it holds, and the
// level object that moves the NPCs and the hero it links to onto a team for good.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Level/Attract.h"
#include "Game/Level/TeamChanger.h"
#include "Game/Npc/NpcTestSupport.h"
#include "Game/Player/Player.h"
#include "support/SaveRoundTrip.h"

namespace npctest {
namespace {
namespace teamchangerstest_cpp {

using gametest::F;
using testsupport::SavedField;

// Teams are template indices of "Team" rows; the tests compare them only.
constexpr int kHero = 501, kEnemy = 502, kCharmed = 503, kNeutral = 504;

class TeamTest : public NpcTest {
protected:
    void SetUp() override {
        NpcTest::SetUp();
        g_QFLGlobals.m_ClassCounter.Reset();
        hero = Game<Player>(MakePlayer());
        SetTeams(hero, kHero);
        npcRow = NpcRow({});
    }
    void TearDown() override {
        for (auto& q : m_Game) q->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Game.clear();
        g_QFLGlobals.m_NPCList.Destroy();
        g_QFLGlobals.m_ClassCounter.Reset();
        NpcTest::TearDown();
    }
    template <class T>
    static void SetTeams(T* who, int team) {
        who->SetTeamTemplate(team);
        who->SetOriginalTeamTemplate(team);
    }
    Npc* Character(int team, int row = -1) {
        Npc* npc = MakeNpc(row < 0 ? npcRow : row);
        SetTeams(npc, team);
        g_QFLGlobals.m_NPCList.Add(npc->GetEngineObject());
        return npc;
    }
    template <class T>
    T* Game(Object* o) {
        m_Game.push_back(std::make_unique<T>(o));
        T* q = static_cast<T*>(m_Game.back().get());
        o->SetQFLObject(q);
        return q;
    }
    // An attract on the NPC; its Initialize's result in `result`.
    Attract* Cast(Npc* on, int* result, float duration = 2.0f) {
        if (attractRow < 0)
            attractRow = TemplateRow(AttractDef::kClassId, {{AttractDef::NewPlayerTeam, kCharmed}});
        SetParam(attractRow, AttractDef::Duration, F(duration));
        Attract* a = Game<Attract>(Make(attractRow));
        ObjInitParams params;
        params.SetParent(on ? on->GetEngineObject() : nullptr);
        *result = a->Initialize(&params);
        return a;
    }
    Player* hero = nullptr;
    int npcRow = -1, attractRow = -1;
    std::vector<std::unique_ptr<QFLObject>> m_Game;
};

TEST_F(TeamTest, TwoAttractsHoldTheHerosSideUntilTheLastEnds) {
    Npc* ally = Character(kHero);
    Npc* first = Character(kEnemy);
    Npc* second = Character(kEnemy);
    Npc* bystander = Character(kNeutral);
    int result = -1;
    Attract* a = Cast(first, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(first->GetTeamTemplate(), kHero) << "the NPC joins the hero's old team";
    EXPECT_EQ(hero->GetTeamTemplate(), kCharmed);
    EXPECT_EQ(ally->GetTeamTemplate(), kCharmed) << "the hero's allies follow the hero";
    EXPECT_EQ(bystander->GetTeamTemplate(), kNeutral);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iAttract, 1);
    Attract* b = Cast(second, &result);
    ASSERT_EQ(result, 0) << "the hero's team is now the charmed one";
    EXPECT_EQ(second->GetTeamTemplate(), kCharmed);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iAttract, 2);

    a->Destroy();
    EXPECT_EQ(first->GetTeamTemplate(), kEnemy) << "only its own NPC goes back";
    EXPECT_EQ(second->GetTeamTemplate(), kCharmed);
    EXPECT_EQ(hero->GetTeamTemplate(), kCharmed);
    EXPECT_EQ(ally->GetTeamTemplate(), kCharmed);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iAttract, 1);
    EXPECT_TRUE(a->GetEngineObject()->IsDestroyed());

    b->Destroy();
    EXPECT_EQ(second->GetTeamTemplate(), kEnemy);
    EXPECT_EQ(hero->GetTeamTemplate(), kHero);
    EXPECT_EQ(ally->GetTeamTemplate(), kHero);
    EXPECT_EQ(bystander->GetTeamTemplate(), kNeutral);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iAttract, 0);
}

TEST_F(TeamTest, AnAttractThatCannotWorkChangesNothing) {
    const int immune = NpcRow({{NPCDef::CanAttractEffect, 0}});
    Npc* ally = Character(kHero);
    Npc* proof = Character(kEnemy, immune);
    int result = 0;
    Cast(proof, &result);
    EXPECT_EQ(result, -9) << "cannot be attracted";
    Cast(ally, &result);
    EXPECT_EQ(result, -13) << "already on the hero's team";
    Cast(nullptr, &result);
    EXPECT_EQ(result, -9) << "no NPC";
    EXPECT_EQ(proof->GetTeamTemplate(), kEnemy);
    EXPECT_EQ(ally->GetTeamTemplate(), kHero);
    EXPECT_EQ(hero->GetTeamTemplate(), kHero);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iAttract, 0);
    Attract* a = Game<Attract>(Make(TemplateRow(AttractDef::kClassId, {})));
    EXPECT_EQ(a->Initialize(nullptr), -13) << "no creation record";
}

TEST_F(TeamTest, AnAttractEndsWhenItsTimeIsUpOrItsNpcDies) {
    Npc* charmed = Character(kEnemy);
    int result = -1;
    Attract* a = Cast(charmed, &result, 0.25f);
    ASSERT_EQ(result, 0);
    g_GameState.SetTimeStep(0.1f);
    a->Run();
    a->Run();
    EXPECT_FALSE(a->GetEngineObject()->IsDestroyed());
    a->Run();
    EXPECT_TRUE(a->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(charmed->GetTeamTemplate(), kEnemy);
    EXPECT_EQ(hero->GetTeamTemplate(), kHero);

    Attract* b = Cast(charmed, &result, 20.0f);
    ASSERT_EQ(result, 0);
    charmed->SetHealth(0.0f);
    b->Run();
    EXPECT_TRUE(b->GetEngineObject()->IsDestroyed()) << "its NPC died";
    EXPECT_EQ(hero->GetTeamTemplate(), kHero);
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iAttract, 0);
}

TEST_F(TeamTest, AnAttractComesBackFromItsSavedRecord) {
    Npc* charmed = Character(kEnemy);
    Npc* other = Character(kEnemy);
    int result = -1;
    Attract* fresh = Cast(charmed, &result);
    ASSERT_EQ(result, 0);
    testsupport::ExpectSaveRoundTrip(*fresh, {
                                                 SavedField::Float("the timer", 1.25f),
                                                 SavedField::Float("the duration", 7.0f),
                                                 SavedField::Int("active", 0),
                                                 SavedField::Link("the target", other->GetEngineObject()),
                                             });
    EXPECT_EQ(fresh->RestoreMethod(), QFLObject::kRestoreAsLevelMinimal);
}

TEST_F(TeamTest, ATeamChangerMovesTheNpcsAndTheHeroItLinksTo) {
    Npc* npc = Character(kEnemy);
    Npc* unlinked = Character(kEnemy);
    Object* door = Make(Row(0x10106));
    const int row = TemplateRow(TeamChangerDef::kClassId, {{TeamChangerDef::Team, kNeutral}});
    TeamChanger* changer = Game<TeamChanger>(Make(row));
    for (Object* o : {door, npc->GetEngineObject(), hero->GetEngineObject()})
        changer->GetEngineObject()->GetLinks().AddLink(o);
    g_pMessage->SendMessage(nullptr, changer->GetEngineObject(), 2, nullptr);
    EXPECT_EQ(npc->GetTeamTemplate(), kEnemy) << "not its message";
    g_pMessage->SendMessage(nullptr, changer->GetEngineObject(), 1, nullptr);  // "On"
    EXPECT_EQ(npc->GetTeamTemplate(), kNeutral);
    EXPECT_EQ(npc->GetOriginalTeamTemplate(), kNeutral);
    EXPECT_EQ(hero->GetTeamTemplate(), kNeutral);
    EXPECT_EQ(hero->GetOriginalTeamTemplate(), kNeutral);
    EXPECT_EQ(unlinked->GetTeamTemplate(), kEnemy);
}

TEST(TeamChangerDefinitionsTest, RowsCarryTheirNamesAndDefaults) {
    struct Case {
        unsigned int classId;
        int index;
        const char* display;
        unsigned int value;
    };
    const Case cases[] = {
        {AttractDef::kClassId, AttractDef::Duration, "Duration (s)", static_cast<unsigned>(F(20.0f))},
        {AttractDef::kClassId, AttractDef::NewPlayerTeam, "New Player Team", 0},
        {TeamChangerDef::kClassId, TeamChangerDef::Team, "Team to Change Links To", 0},
        {TeamChangerDef::kClassId, TeamChangerDef::MsgChange, "Message To Change The Team", 1},
        {NPCDef::kClassId, NPCDef::CanAttractEffect, "Can This NPC Be Affected By The Attract Spell?", 1},
    };
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
    }
}

}  // namespace teamchangerstest_cpp
}  // namespace
}  // namespace npctest
