// NPCs that can be hurt: a hero with a team, NPCs whose trees run with their owner and whose
// characters play the clips the tests name, hit-reaction and death templates, the notices an NPC
// sends itself, and a clock the test steps.
#pragma once

#include <memory>
#include <vector>

#include "Engine/Core/EngineClock.h"
#include "Game/Behavior/HitReactBehavior.h"
#include "Game/Npc/NpcCharacterSupport.h"
#include "Game/Npc/NpcTestSupport.h"

namespace npctest {

using gametest::F;

inline unsigned int g_uiClock = 1000;
inline unsigned int Clock() { return g_uiClock; }

// The hero's game object as the NPCs see it: damageable, with a team.
class Hero : public DamageableQFLObject {
public:
    explicit Hero(Object* o) : DamageableQFLObject(o) {}
    int GetTeamTemplate() const override { return team; }
    bool IsInScene() const override { return inScene; }
    int team = -1;
    bool inScene = false;
};

// An NPC that keeps the death notices and block notices it sends itself, and counts the
// messages 1 and the scene releases it receives.
class WatchedNpc : public Npc {
public:
    explicit WatchedNpc(Object* o) : Npc(o) {}
    int ReceiveMessage(Param_Message* m) override {
        const unsigned int value = m->message->GetMsgValue() & 0xffffu;
        if (value == static_cast<unsigned int>(kMsgDie))
            deaths.push_back(static_cast<DeathMsg*>(m->message)->anim);
        if (value == static_cast<unsigned int>(kMsgBlock)) ++blocks;
        if (value == 1u) ++ones;
        if (value == static_cast<unsigned int>(kMsgTambleRelease)) ++releases;
        return Npc::ReceiveMessage(m);
    }
    std::vector<DataUnitID> deaths;
    int blocks = 0;
    int ones = 0;
    int releases = 0;
};

class NpcDamageTest : public NpcTest {
protected:
    using HR = HitReactBehaviorDef;

    // The clips the tests of these fixtures name (Clip(n)).
    static std::vector<uint16_t> Clips() {
        return {0x50,  0x61,  0x70,  0x71,  0x72,  0x90,  0x91,  0x92,  0xc1,  0xc2,  0xc3,  0xc9,  0xd1,
                0xe1,  0x100, 0x111, 0x120, 0x121, 0x122, 0x123, 0x124, 0x125, 0x126, 0x127, 0x201, 0x202,
                0x300, 0x301, 0x302, 0x305, 0x401, 0x402, 0x403, 0x404, 0x409, 0x700, 0x701, 0x702};
    }

    void SetUp() override {
        NpcTest::SetUp();
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        ASSERT_TRUE(m_Characters.Start(std::string(test->test_suite_name()) + "." + test->name(), Clips()));
        g_uiClock = 1000;
        StartClock(&Clock);
        // Frames as long as a test asks for, not cut at the game's tenth of a second.
        m_fMaxStep = g_GameState.GetMaxTimeStep();
        g_GameState.SetMaxTimeStep(1.0f);
        Step(100);
        Object* o = MakePlayer(VECTOR3D(0.0f, 0.0f, -100000.0f));
        m_Hero = std::make_unique<Hero>(o);
        o->SetQFLObject(m_Hero.get());
        m_iWaitRow = TemplateRow(RootPlayAnimBehaviorDef::kClassId, {});
    }
    void TearDown() override {
        m_Hero->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Hero.reset();
        NpcTest::TearDown();
        m_Characters.Stop();
        g_GameState.SetMaxTimeStep(m_fMaxStep);
        SetMillisecondClock(nullptr);
    }
    static void Step(unsigned int ms) {
        g_uiClock += ms;
        g_GameState.UpdateTime();
    }

    // A full-body reaction (channel -1) or a channel reaction, with its clip list.
    int Reaction(float threshold, std::initializer_list<std::pair<int, int>> values = {},
                 std::vector<int> anims = {ClipWord(0x100)}) {
        std::vector<std::pair<int, int>> v{{HR::Threshold, F(threshold)}};
        v.insert(v.end(), values.begin(), values.end());
        return TemplateRow(HitReactBehaviorDef::kClassId, v, {{HR::HitReactAnim, anims}});
    }
    int Death(float range, int anim) {
        return TemplateRow(DeathBehaviorDef::kClassId, {{DeathBehaviorDef::ImpactRange, F(range)}},
                           {{DeathBehaviorDef::DeathAnim, {anim}}});
    }
    // An NPC of the row whose tree runs with it as the owner, waiting in a root of its own, with
    // the test character unless asked not to (a test that brings up a loader of its own).
    WatchedNpc* Fighter(int row, const VECTOR3D& at = VECTOR3D(), bool character = true) {
        Object* o = Make(row, at);
        if (character) {
            EXPECT_TRUE(NpcCharacters::Give(o));
        }
        auto* npc = new WatchedNpc(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        npc->SetTeamTemplate(o->GetParams().Int(NPCDef::Team, -1));
        // Facing a blow turns the NPC through its movement system.
        npc->GetMovementSystem().Initialize(o, 4.0f * 2048.0f, 15.0f * 2048.0f, 0.1f * 2048.0f,
                                            15.0f * 2048.0f, 2.0f, 1.0f, 1.0f);
        npc->GetBehaviorManager().Initialize(o, -1, m_iWaitRow);
        return npc;
    }
    static float Hit(Npc* npc, float damage, float strength, Object* attacker = nullptr,
                     EDamageSource source = eDamageMelee) {
        DamageInfo info;
        info.m_fDamage = damage;
        info.m_fHitReactStrength = strength;
        info.m_Attacker.SetObject(attacker);
        info.m_eSource = source;
        return npc->ProcessDamage(info);
    }
    // The row with a template id of its own, as saved records name templates by id.
    int WithId(int row) {
        g_Templatedb(row)->SetTemplateId(
            DataUnitID(static_cast<unsigned int>((m_Databases.back() << 16) | 1u)));
        return row;
    }
    static Behavior* Root(Npc* npc) { return Manager(npc).GetRoot(); }
    static HitReactBehavior* Reacting(Npc* npc) { return dynamic_cast<HitReactBehavior*>(Root(npc)); }
    // The NPC's notice that its main animation is done.
    static void AnimDone(Npc* npc) { npc->SendNoticeQuery(Npc::kNoticeAnimDone, 0, 16, 7); }

    // The clip playing on the NPC's channel (0: none).
    static DataUnitID OnChannel(Npc* npc, int channel = 0) {
        Actor* a = npc->GetActor();
        return a ? a->GetAnimID(channel) : DataUnitID(0);
    }

    NpcCharacters m_Characters;
    std::unique_ptr<Hero> m_Hero;
    int m_iWaitRow = -1;
    float m_fMaxStep = 0.1f;
};

}  // namespace npctest
