// The NPC object: its template's 83 parameters against the table the designers work from, the
// behaviour template of each behaviour id, counted run and detect requests, messages, the
// perception and hostility queries, the level-wide counts of NPCs after the player, the noise
// list and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/NpcTestSupport.h"
#include "support/DefinitionTable.h"
#include "support/SaveRoundTrip.h"

namespace {
namespace npctest_cpp {

using npctest::NpcTest;
using testsupport::SavedField;

unsigned int BaseTypeOf(const std::string& kind) {
    if (kind == "int") return ePARAM_INTEGER;
    if (kind == "float") return ePARAM_FLOAT;
    if (kind == "template") return ePARAM_TEMPLATE;
    if (kind == "channel") return ePARAM_CHANNEL;
    if (kind == "animation") return ePARAM_ANIMATION;
    if (kind == "message") return ePARAM_MESSAGE;
    if (kind.rfind("enum", 0) == 0) return ePARAM_CHOICE;
    return 0;
}

TEST(NpcParameters, EveryParameterMatchesTheDesignersTable) {
    for (unsigned int classId : {NPCDef::kClassId, DurnleyNPCDef::kClassId}) {
        const ObjectDefinition* def = FindObjectDefinition(classId);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->dwObjectType, 7u);
        ASSERT_EQ(def->iNumParams, 83);
        const auto table =
            testsupport::ReadTableRows(std::string(TALVO_SOURCE_DIR) + "/tests/fixtures/npc/parameters.txt");
        ASSERT_EQ(table.size(), 83u);
        for (int row = 0; row < int(table.size()); ++row) {
            const std::vector<std::string>& f = table[row];
            ASSERT_EQ(f.size(), 6u) << f[0];
            SCOPED_TRACE("parameter " + f[0] + " " + f[2]);
            const ObjParam* p = testsupport::CheckNamedParam(def, f, row);
            ASSERT_NE(p, nullptr);
            std::string kind = f[4];
            const bool list = kind.rfind("list of ", 0) == 0;
            if (list) kind = kind.substr(8);
            EXPECT_EQ(p->IsList(), list);
            EXPECT_EQ(p->BaseType(), BaseTypeOf(kind));
            const std::string& d = f[5];
            if (kind.rfind("enum", 0) == 0) {
                std::string choices = kind.substr(kind.find('"') + 1);
                choices.pop_back();
                if (choices != "No,Yes") {
                    EXPECT_STREQ(p->pszChoices, choices.c_str());
                }
                // The default is a choice's text: its position in the list.
                int position = 0;
                for (std::string rest = choices;; ++position) {
                    const size_t comma = rest.find(',');
                    std::string item = rest.substr(0, comma);
                    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
                    if (item == d) break;
                    ASSERT_NE(comma, std::string::npos) << "default not among the choices";
                    rest = rest.substr(comma + 1);
                }
                EXPECT_EQ(static_cast<int>(p->uiDefault), position);
            } else if (list || d == "none") {
                if (!list) {
                    EXPECT_EQ(static_cast<int>(p->uiDefault), kind == "channel" ? -1 : 0);
                }
            } else if (kind == "float") {
                float v;
                std::memcpy(&v, &p->uiDefault, sizeof v);
                EXPECT_FLOAT_EQ(v, std::stof(d));
            } else {
                EXPECT_EQ(static_cast<int>(p->uiDefault), std::stoi(d));
            }
        }
    }
}

TEST_F(NpcTest, EachBehaviourIdReadsItsTemplateParameter) {
    const struct {
        int id, param;
    } table[] = {{0, 39},  {1, 48},  {2, 47},  {5, 43},  {6, 41},  {7, 42},  {8, 40},  {9, 38},  {11, 46},
                 {15, 35}, {22, 37}, {33, 45}, {45, 49}, {46, 50}, {47, 51}, {48, 44}, {56, 52}, {57, 53}};
    std::initializer_list<std::pair<int, int>> none = {};
    Npc* blank = MakeNpc(NpcRow(none));
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(blank->GetBehaviorParam(row.id), row.param);
        EXPECT_EQ(blank->GetBehaviorTemplate(row.id), -1) << "an unset parameter names no template";
        Npc* npc = MakeNpc(NpcRow({{row.param, 500 + row.id}}));
        EXPECT_EQ(npc->GetBehaviorTemplate(row.id), 500 + row.id);
    }
    for (int id : {3, 4, 10, 12, 13, 14, 17, 18, 30, 31, 55, 58})
        EXPECT_EQ(blank->GetBehaviorParam(id), -1) << id;
}

TEST_F(NpcTest, TheNewestHeldRequestDecidesTheRunState) {
    enum Op { kAlways, kPopAlways, kNever, kPopNever };
    const struct Case {
        const char* what;
        std::vector<Op> ops;
        unsigned int state;
    } cases[] = {
        {"two always and one pop", {kAlways, kAlways, kPopAlways}, Object::kRunAlways},
        {"two always and two pops", {kAlways, kAlways, kPopAlways, kPopAlways}, Object::kRunVisible},
        {"never while always is held", {kAlways, kNever}, Object::kRunNever},
        {"never, always, pop always", {kNever, kAlways, kPopAlways}, Object::kRunNever},
        {"always, never, pop never", {kAlways, kNever, kPopNever}, Object::kRunAlways},
        {"both popped", {kAlways, kNever, kPopNever, kPopAlways}, Object::kRunVisible},
        {"a pop without a push", {kPopAlways, kPopNever}, Object::kRunVisible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Npc* npc = MakeNpc(NpcRow({}));
        npc->GetEngineObject()->SetRunState(Object::kRunVisible);
        npc->GetEngineObject()->SetDetectState(Object::kDetectVisible);
        for (Op op : c.ops) {
            switch (op) {
                case kAlways:
                    npc->PushRunAlways();
                    npc->PushDetectAlways();
                    break;
                case kPopAlways:
                    npc->PopRunAlways();
                    npc->PopDetectAlways();
                    break;
                case kNever:
                    npc->PushRunNever();
                    npc->PushDetectNever();
                    break;
                case kPopNever:
                    npc->PopRunNever();
                    npc->PopDetectNever();
                    break;
            }
        }
        EXPECT_EQ(npc->GetEngineObject()->RunState(), c.state);
        EXPECT_EQ(npc->GetEngineObject()->DetectState(), c.state * 4) << "the detect states are 0, 16, 32";
    }
}

TEST_F(NpcTest, AnNpcWithoutAnActorIsNotMade) {
    Npc* npc = MakeNpc(NpcRow({}));
    const int before = g_QFLGlobals.m_NPCList.Count();
    EXPECT_EQ(npc->Initialize(nullptr), -6);
    EXPECT_EQ(g_QFLGlobals.m_NPCList.Count(), before);
    EXPECT_FALSE(npc->SetUp());
    EXPECT_EQ(npc->Run(), 0);
    EXPECT_FALSE(npc->IsOn());
}

TEST_F(NpcTest, MessagesGoToTheTreeThenTheNpc) {
    Npc* npc = MakeNpc(NpcRow({}));
    struct Notice : GameMessage {
        int subCode = 0;
    } fall;
    fall.SetMsgValue(Npc::kMsgNotice);
    Param_Message pm{npc->GetEngineObject(), &fall, sizeof fall};
    ErrorSink::Clear();
    EXPECT_EQ(npc->ReceiveMessage(&pm), 0);
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Missing Fall Behavior Param!"), std::string::npos);
    fall.subCode = Npc::kNoticeTeamChanged;
    npc->ReceiveMessage(&pm);
    EXPECT_TRUE(npc->ForceTargetEval());
    npc->PermanentShutDown();
    EXPECT_EQ(npc->ReceiveMessage(&pm), -13);
    EXPECT_EQ(npc->GetEngineObject()->RunState(), Object::kRunNever);
}

TEST_F(NpcTest, OnlyALiveRunningSwitchedOnNpcOfAnotherTeamIsHostile) {
    Object* player = MakePlayer();
    const int dormant = BehaviorRow(DormantBehaviorDef::kClassId);
    const int row = NpcRow({});
    struct Case {
        const char* what;
        void (*prepare)(Npc*, int dormant);
        float range;
        VECTOR3D at;
        bool hostile;
    };
    const Case cases[] = {
        {"on and near", [](Npc*, int) {}, 1.0f, VECTOR3D(2048.0f, 0.0f, 0.0f), true},
        {"just beyond the range", [](Npc*, int) {}, 1.0f, VECTOR3D(2049.0f, 0.0f, 0.0f), false},
        {"any distance", [](Npc*, int) {}, -1.0f, VECTOR3D(1.0e6f, 0.0f, 0.0f), true},
        {"switched off", [](Npc* n, int) { n->SetIsOn(false); }, -1.0f, VECTOR3D(), false},
        {"not running", [](Npc* n, int) { n->PushRunNever(); }, -1.0f, VECTOR3D(), false},
        {"running always", [](Npc* n, int) { n->PushRunAlways(); }, -1.0f, VECTOR3D(), true},
        {"dead", [](Npc* n, int) { n->SetHealth(0.0f); }, -1.0f, VECTOR3D(), false},
        {"dormant",
         [](Npc* n, int d) { n->GetBehaviorManager().ChangeRootBehaviorFromTemplate(d, nullptr, nullptr); },
         -1.0f, VECTOR3D(), false},
        {"on the player's team", [](Npc* n, int) { n->SetTeamTemplate(-1); }, -1.0f, VECTOR3D(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Npc* npc = MakeNpc(row, c.at);
        npc->GetEngineObject()->SetRunState(Object::kRunVisible);
        npc->SetIsOn(true);
        npc->SetTeamTemplate(row);
        c.prepare(npc, dormant);
        EXPECT_EQ(Npc::IsNpcHostile(player, npc->GetEngineObject(), c.range), c.hostile);
        npc->GetBehaviorManager().ClearBehaviors();
    }
    EXPECT_FALSE(Npc::IsNpcHostile(player, nullptr, -1.0f));
    EXPECT_FALSE(Npc::IsNpcHostile(player, player, -1.0f)) << "the player is no NPC";
}

TEST_F(NpcTest, TheTargetingCountFollowsTheFlagWhateverBecomesOfTheLink) {
    Object* player = MakePlayer();
    Object* rock = Make(Row(0x10005));
    Npc* a = MakeNpc(NpcRow({}));
    a->SetTarget(player);
    a->SetTarget(player);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1) << "the same target twice counts once";
    EXPECT_TRUE(a->IsTargetingPlayer());
    a->SetTarget(rock);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    a->SetTarget(player);
    // The player goes: the link reads empty, but the NPC still counts and takes itself off.
    g_ObjectManager.SetPlayerObject(nullptr);
    player->Free();
    a->SetTarget(rock);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    // An NPC that goes while it targets or investigates the player takes its share with it.
    Object* hero = MakePlayer();
    Npc* b = MakeNpc(NpcRow({}));
    b->SetTarget(hero);
    b->AddNpcInvestigatingThePlayer();
    b->SetInvestigatingPlayer(true);
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 1);
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 1);
    Object* o = b->GetEngineObject();
    m_Npcs.pop_back();
    delete b;
    o->SetQFLObject(NullQFLObject::Get());
    EXPECT_EQ(Npc::m_siNumNpcsTargetingPlayer, 0);
    EXPECT_EQ(Npc::m_siNumNpcsInvestigatingPlayer, 0);
}

TEST_F(NpcTest, DistancesToALinkedObject) {
    Npc* npc = MakeNpc(NpcRow({}), VECTOR3D(100.0f, 50.0f, 0.0f));
    Object* other = Make(Row(0x10005), VECTOR3D(400.0f, 10.0f, 400.0f));
    ObjectLink link(other);
    EXPECT_FLOAT_EQ(npc->GetXZDistanceToTarget2(&link), 300.0f * 300.0f + 400.0f * 400.0f);
    EXPECT_FLOAT_EQ(npc->GetXZDistanceToTarget(&link), 500.0f);
    EXPECT_FLOAT_EQ(npc->GetYDistanceToTarget(&link), 40.0f);
    EXPECT_FLOAT_EQ(npc->GetYDistanceToTarget2(&link), 1600.0f);
    float y2 = 1600.0f, less = 1599.0f;
    EXPECT_TRUE(npc->IsInRange2OfTarget(&link, 250000.0f, &y2));
    EXPECT_FALSE(npc->IsInRange2OfTarget(&link, 250000.0f, &less));
    EXPECT_FALSE(npc->IsInRange2OfTarget(&link, 249999.0f, nullptr));
    ObjectLink empty;
    EXPECT_EQ(npc->GetXZDistanceToTarget2(&empty), 0.0f);
    EXPECT_EQ(npc->GetYDistanceToTarget(&empty), 0.0f);
}

TEST_F(NpcTest, ANoiseIsHeardForExactlyTheNextFrame) {
    Npc::s_daNoiseList.Clear();
    VECTOR3D at;
    int team = 0, kind = 0;
    Npc::AddSound(VECTOR3D(1.0f, 2.0f, 3.0f), 4, 5);
    Npc::AddSound(VECTOR3D(6.0f, 7.0f, 8.0f), 9, 10);
    EXPECT_FALSE(Npc::GetSound(0, at, team, kind)) << "not in the frame it was made";
    Npc::FlushList();
    Npc::AddSound(VECTOR3D(), 11, 12);  // after this frame's flush
    ASSERT_TRUE(Npc::GetSound(0, at, team, kind));
    EXPECT_EQ(at, VECTOR3D(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(team, 4);
    EXPECT_EQ(kind, 5);
    ASSERT_TRUE(Npc::GetSound(1, at, team, kind));
    EXPECT_EQ(team, 9);
    EXPECT_FALSE(Npc::GetSound(2, at, team, kind)) << "the late noise waits a frame";
    EXPECT_FALSE(Npc::GetSound(-1, at, team, kind));
    Npc::FlushList();
    ASSERT_TRUE(Npc::GetSound(0, at, team, kind));
    EXPECT_EQ(team, 11);
    EXPECT_FALSE(Npc::GetSound(1, at, team, kind));
    Npc::FlushList();
    EXPECT_EQ(Npc::s_daNoiseList.Count(), 0);
}

TEST_F(NpcTest, AnNpcComesBackFromItsSavedRecord) {
    auto withId = [this](int row) {
        const auto id = static_cast<unsigned int>((m_Databases.back() << 16) | 1u);
        g_Templatedb(row)->SetTemplateId(DataUnitID(id));
        return static_cast<int>(id);
    };
    const int team = withId(Row(TeamDef::kClassId));
    const int original = withId(Row(TeamDef::kClassId));
    const int conversation = withId(Row(0x1013B));
    const int rootRow = BehaviorRow(0x1004A);
    withId(rootRow);
    const int root = withId(BehaviorRow(0x1004A));
    Npc* fresh = MakeNpc(NpcRow({}));
    // A new NPC has a root too: the record of a tree has the same length.
    fresh->GetBehaviorManager().ChangeRootBehaviorFromTemplate(rootRow, nullptr, nullptr);
    Object* self = fresh->GetEngineObject();
    Object* target = Make(Row(0x10005));
    Object* changer = Make(Row(0x10028));
    Object* partner = Make(Row(0x10005));
    std::vector<SavedField> fields{
        SavedField::Int("always-run requests", 2), SavedField::Int("never-run requests", 1),
        SavedField::Int("always-detect requests", 1), SavedField::Int("never-detect requests", 3),
        SavedField::Int("which kind was pushed last", 3), SavedField::Float("health", 55.0f),
        SavedField::Float("maximum health", 120.0f), SavedField::Int("invulnerable", 1),
        SavedField::Int("attackers", 2), SavedField::Link("target", target),
        // The collision layer's own round trip is its test's; here the record only
        // has to sit in its place.
        SavedField::Int("collider template", 0).AsNew(), SavedField::Int("a root", 1).AsNew(),
        SavedField::Int("a pushed root", 0).AsNew(),  // the record of one tree suffices
        SavedField::Link("the manager's owner", self),
        SavedField::Int("root id", 17).AsNew(),  // the one behaviour of the factory's own
        SavedField::Int("root resources", 2), SavedField::Int("root reset pending", 1),
        SavedField::Int("root template", root), SavedField::Int("default root template", root),
        SavedField::Int("changer index", 2), SavedField::Link("changer", changer),
        // The speech's amplitudes: a new NPC holds none (the speech's own test fills them).
        SavedField::Int("speech amplitudes", 0).AsNew(), SavedField::Float("self damage", 0.5f),
        SavedField::Int("team", team), SavedField::Int("original team", original),
        SavedField::Int("conversation template", conversation), SavedField::Link("conversation", partner),
        SavedField::Int("flags", 0x2004), SavedField::Int("attachments set up", 1),
        SavedField::Int("attachment entries", 0).AsNew(),  // the test's NPC carries none
    };
    fields.push_back(SavedField::Int("decision stream", 0x5EED1234));
    testsupport::ExpectSaveRoundTrip(*fresh, fields);
    EXPECT_EQ(fresh->GetTeamTemplate(), g_Templatedb.GetIndexFromId(DataUnitID(static_cast<unsigned>(team))));
    EXPECT_FALSE(fresh->GetNpcFlags() & Npc::kSetUpDone) << "set up again after a load";
    fresh->GetBehaviorManager().ClearBehaviors();
}

TEST_F(NpcTest, FortyNpcsPerceiveTheHeroAndEachOtherAsABruteForceCheckDoes) {
    std::srand(40);
    Object* hero = MakePlayer();
    const int dormant = BehaviorRow(DormantBehaviorDef::kClassId);
    const int teams[3] = {Row(TeamDef::kClassId), Row(TeamDef::kClassId), -1};
    const int row = NpcRow({});
    struct Truth {
        double x, y, z;
        bool on, running, dead, isDormant;
        int team;
    };
    std::vector<Npc*> npcs;
    std::vector<Truth> truth(40);
    for (int i = 0; i < 40; ++i) npcs.push_back(MakeNpc(row));
    auto roll = [](int n) { return std::rand() % n; };
    int hostileSeen = 0, checks = 0;
    for (int frame = 0; frame < 300; ++frame) {
        hero->SetPosition(
            VECTOR3D(float(roll(40000) - 20000), float(roll(2000)), float(roll(40000) - 20000)));
        for (size_t i = 0; i < npcs.size(); ++i) {
            Npc* n = npcs[i];
            Truth& t = truth[i];
            t.x = roll(40000) - 20000;
            t.y = roll(4000) - 2000;
            t.z = roll(40000) - 20000;
            n->GetEngineObject()->SetPosition(VECTOR3D(float(t.x), float(t.y), float(t.z)));
            t.on = roll(5) != 0;
            n->SetIsOn(t.on);
            t.running = roll(6) != 0;
            n->GetEngineObject()->SetRunState(t.running ? (roll(2) ? Object::kRunVisible : Object::kRunAlways)
                                                        : Object::kRunNever);
            t.dead = roll(8) == 0;
            n->SetHealth(t.dead ? 0.0f : 50.0f);
            t.team = teams[roll(3)];
            n->SetTeamTemplate(t.team);
            const bool makeDormant = roll(10) == 0;
            if (makeDormant != t.isDormant || frame == 0) {
                if (makeDormant)
                    n->GetBehaviorManager().ChangeRootBehaviorFromTemplate(dormant, nullptr, nullptr);
                else
                    n->GetBehaviorManager().ClearBehaviors();
                t.isDormant = makeDormant;
            }
        }
        const VECTOR3D h = hero->GetPosition();
        for (float range : {-1.0f, 2.0f, 6.5f}) {
            for (size_t j = 0; j < npcs.size(); ++j) {
                const Truth& t = truth[j];
                auto near = [&](double x, double y, double z) {
                    const double d2 = (t.x - x) * (t.x - x) + (t.y - y) * (t.y - y) + (t.z - z) * (t.z - z);
                    return range < 0.0f || d2 <= double(range) * range * 2048.0 * 2048.0;
                };
                const bool alive = t.on && t.running && !t.dead && !t.isDormant;
                // The hero is on no team.
                const bool byHero = alive && t.team != -1 && near(h.x, h.y, h.z);
                EXPECT_EQ(Npc::IsNpcHostile(hero, npcs[j]->GetEngineObject(), range), byHero)
                    << frame << " " << j;
                hostileSeen += byHero ? 1 : 0;
                for (size_t v = 0; v < npcs.size(); v += 7) {
                    const Truth& w = truth[v];
                    const bool byNpc = alive && t.team != w.team && near(w.x, w.y, w.z);
                    EXPECT_EQ(
                        Npc::IsNpcHostile(npcs[v]->GetEngineObject(), npcs[j]->GetEngineObject(), range),
                        byNpc);
                    ++checks;
                }
            }
        }
    }
    EXPECT_GT(hostileSeen, 1000);
    EXPECT_GT(checks, 50000);
    for (Npc* n : npcs) n->GetBehaviorManager().ClearBehaviors();
}

}  // namespace npctest_cpp
}  // namespace
