// The player object and its state machine: the state and transition tables cell by cell, adding
// and removing states, the Idle fallback, the debug text, the commands and sticks turned into
// state requests, and turning and moving relative to the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Input/InputTestSupport.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Core/Settings.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace gametest {
namespace {
namespace playertest_cpp {

// The transition table as the design gives it: T[new][active].
const int kTable[23][23] = {
    {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},  // 0 "Death"
    {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 1 "Move"
    {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1},  // 2 "Idle"
    {0, 2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // 3 "Freelook"
    {0, 2, 2, 2, 0, 2, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 1, 1, 0, 2, 1, 2, 1},  // 4 "Fall"
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 5 "Strafe"
    {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 6 "Jump"
    {0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 1, 2, 2},  // 7 "Controlled"
    {0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 8 "Climb"
    {0, 2, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 9 "Switch"
    {0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2},  // 10 "Grab Ledge"
    {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2},  // 11 "Attack"
    {0, 1, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2},  // 12 "Stow"
    {0, 2, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 13 "Push/Pull"
    {0, 2, 2, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1},  // 14 "Aim"
    {0, 2, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},  // 15 "Ranges Attack"
    {0, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2, 1, 2, 0, 2, 2, 2, 0, 2, 1},  // 16 "Hit Reacting"
    {0, 2, 2, 2, 0, 2, 0, 0, 0, 0, 0, 2, 2, 0, 1, 2, 0, 0, 0, 2, 0, 0, 2},  // 17 "Block"
    {0, 2, 2, 2, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 18 "Talking"
    {0, 2, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2},  // 19 "Casting"
    {0, 2, 2, 2, 1, 2, 2, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 1},  // 20 "Teleporting"
    {0, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2, 1, 2, 0, 2, 2, 2, 0, 0, 1},  // 21 "Landing"
    {0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0},  // 22 "Pitch"
};
const char* const kNames[23] = {
    "Death",        "Move",   "Idle",       "Freelook", "Fall",        "Strafe",    "Jump", "Controlled",
    "Climb",        "Switch", "Grab Ledge", "Attack",   "Stow",        "Push/Pull", "Aim",  "Ranges Attack",
    "Hit Reacting", "Block",  "Talking",    "Casting",  "Teleporting", "Landing",   "Pitch"};
const int kPrimary[23] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0};

unsigned int g_uiNow = 1000;
unsigned int Now() { return g_uiNow; }

// An actor that records the channel requests it is given and keeps each channel's animation and
// speed, as an actor without a character would once the request is applied.
class RecordingActor : public Actor {
public:
    explicit RecordingActor(Object* o) : Actor(o) {}
    int SetChannel(int node, ActorSetChannel* r) override {
        if (r->flags & ActorSetChannel::kRootSwitches) {
            SetRootNodeTranslationAndRotation(r);
            return 0;
        }
        requests.push_back(*r);
        if (node == 0) {
            if (r->animation != 0) anim = r->animation;
            if (r->flags & ActorSetChannel::kSpeed) speed = r->speed;
        }
        return 0;
    }
    std::vector<ActorSetChannel> requests;
    DataUnitID anim = 0;
    float speed = 0.0f;
};

class PlayerTest : public GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        g_uiNow = 1000;
        StartClock(&Now);
        Player::ResetSpecialAttackStatics();
        ErrorSink::Clear();
        m_iRow = Row(Player::kPlayerClass);
        SetParam(m_iRow, PlayerDef::ReadyAnim, kReady);
        SetParam(m_iRow, PlayerDef::SneakAnim, kSneak);
        SetParam(m_iRow, PlayerDef::WalkAnim, kWalk);
        SetParam(m_iRow, PlayerDef::RunAnim, kRun);
        // Death without an animation ends itself at once: a one-entry list whose element is the
        // ready animation's slot (the rows hold no list data of their own).
        SetParam(m_iRow, PlayerDef::DeathAnims, (1 << 16) | PlayerDef::ReadyAnim);
        // A sword whose properties give one attack as the draw-and-attack and as the whole chain
        // (a one-entry list over the draw attack's slot): Attack and Block run only with an
        // animation to play.
        m_iAttack = Row(AttackDef::kClassId);
        SetParam(m_iAttack, AttackDef::AttackAnim, kSwing);
        m_iProps = Row(PlayerWeaponPropertiesDef::kClassId);
        SetParam(m_iProps, PlayerWeaponPropertiesDef::DrawAttack, m_iAttack);
        SetParam(m_iProps, PlayerWeaponPropertiesDef::AttackChain,
                 (1 << 16) | PlayerWeaponPropertiesDef::DrawAttack);
        // And a guard: a one-entry list over the properties' ready animation.
        SetParam(m_iProps, PlayerWeaponPropertiesDef::ReadyAnim, kSwing);
        SetParam(m_iProps, PlayerWeaponPropertiesDef::BlockAnim,
                 (1 << 16) | PlayerWeaponPropertiesDef::ReadyAnim);
        m_iSword = Row(MeleeWeaponDef::kClassId);
        SetParam(m_iSword, MeleeWeaponDef::RightProperties, m_iProps);
        // The inventory keeps its entries by identifier, as a loaded database's rows have them.
        g_Templatedb(m_iSword)->SetTemplateId((static_cast<DataUnitID>(m_Databases.back()) << 16) | 1);
    }
    void TearDown() override {
        for (auto& p : m_Players) p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Players.clear();
        if (m_pCamera) g_pObjectManager->SetCameraObject(nullptr);
        g_pObjectManager->SetPlayerObject(nullptr);
        GameObjectTest::TearDown();
        SetMillisecondClock(nullptr);
    }
    Player* MakePlayer() {
        Object* o = Make(m_iRow);
        m_Players.push_back(std::make_unique<Player>(o));
        o->SetQFLObject(m_Players.back().get());
        return m_Players.back().get();
    }
    // A player with the sword in its inventory (sheathed).
    Player* MakeSwordsman() {
        Player* p = MakePlayer();
        p->GetInventory()->Add(m_iSword, 1);
        return p;
    }
    // One frame of `ms` milliseconds of game time.
    void Step(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }

    static constexpr int kReady = 0x00130001, kWalk = 0x00130002, kRun = 0x00130003, kSneak = 0x00130004,
                         kSwing = 0x00130005;
    int m_iRow = -1, m_iAttack = -1, m_iProps = -1, m_iSword = -1;
    Object* m_pCamera = nullptr;
    std::vector<std::unique_ptr<Player>> m_Players;
};

TEST_F(PlayerTest, TheTablesAreTheDesignsCellByCell) {
    for (int s = 0; s < 23; ++s) {
        EXPECT_EQ(Player::m_sfpStates[s].id, s);
        EXPECT_STREQ(Player::m_sfpStates[s].name, kNames[s]);
        EXPECT_EQ(Player::m_sfpStates[s].primary, kPrimary[s]) << kNames[s];
        for (int a = 0; a < 23; ++a)
            EXPECT_EQ(Player::StateTransitionTable[s][a], kTable[s][a])
                << "new " << kNames[s] << ", active " << kNames[a];
    }
}

// Every pair: with only `active` running, asking for `new` refuses (0), runs both (1) or ends the
// active state first (2).
TEST_F(PlayerTest, EveryCellDecidesARequest) {
    // Landing without its animation ends itself at once; with one it stays for the table to decide.
    SetParam(m_iRow, PlayerDef::JumpLanding, kReady);
    // Grab Ledge without a hang animation is refused at its start: with one it stays.
    SetParam(m_iRow, PlayerDef::HangAnim, kReady);
    for (int a = 0; a < 23; ++a) {
        for (int s = 0; s < 23; ++s) {
            // Stow without a weapon in the hand ends itself at once (the items' tests cover it).
            if (a == ePS_Stow || s == ePS_Stow) continue;
            Player* p = MakeSwordsman();
            ASSERT_EQ(p->AddState(static_cast<EPlayerStates>(a)), 1);
            ASSERT_EQ(p->GetStates(), 1u << a);
            const int result = p->AddState(static_cast<EPlayerStates>(s));
            const std::string where = std::string("new ") + kNames[s] + ", active " + kNames[a];
            switch (kTable[s][a]) {
                case 0:
                    EXPECT_EQ(result, 0) << where;
                    EXPECT_EQ(p->GetStates(), 1u << a) << where;
                    break;
                case 1:
                    EXPECT_EQ(result, 1) << where;
                    EXPECT_EQ(p->GetStates(), (1u << a) | (1u << s)) << where;
                    break;
                case 2:
                    // Ended without the Idle fallback.
                    EXPECT_EQ(result, 1) << where;
                    EXPECT_EQ(p->GetStates(), 1u << s) << where;
                    break;
            }
            p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
            m_Players.pop_back();
        }
    }
}

TEST_F(PlayerTest, TheIdleFallbackAndValidation) {
    Player* p = MakeSwordsman();
    EXPECT_EQ(p->GetStates(), 0u);  // nothing at construction
    p->UpdateStateSystem();
    EXPECT_EQ(p->GetStates(), 1u << ePS_Idle);  // the first update finds no primary state
    // Move ends Idle without the fallback; Move refused beside Attack; Idle beside Attack.
    EXPECT_EQ(p->AddState(ePS_Move), 1);
    EXPECT_EQ(p->GetStates(), 1u << ePS_Move);
    EXPECT_EQ(p->AddState(ePS_Move), 0);  // already active: no handler runs
    EXPECT_EQ(p->RemoveState(ePS_Jump, false), 0);
    EXPECT_EQ(p->RemoveState(ePS_Move, false), 1);
    EXPECT_EQ(p->GetStates(), 1u << ePS_Idle);  // the fallback starts Idle at once
    EXPECT_EQ(p->AddState(ePS_Attack), 1);
    EXPECT_EQ(p->AddState(ePS_Move), 0);
    EXPECT_EQ(p->AddState(ePS_Idle), 1);
    EXPECT_EQ(p->GetStates(), (1u << ePS_Attack) | (1u << ePS_Idle));
    // With fNoIdle nothing primary is left until the end of the next update.
    p->RemoveState(ePS_Idle, true);
    p->RemoveState(ePS_Attack, true);
    EXPECT_EQ(p->GetStates(), 0u);
    p->AddState(ePS_Freelook);  // not primary
    EXPECT_EQ(p->GetStates(), 1u << ePS_Freelook);
    p->UpdateStateSystem();
    EXPECT_EQ(p->GetPrevStates(), 1u << ePS_Freelook);
    EXPECT_EQ(p->GetStates(), 1u << ePS_Freelook);  // Idle cannot start beside Freelook
    p->RemoveState(ePS_Freelook, true);
    p->UpdateStateSystem();
    EXPECT_EQ(p->GetStates(), 1u << ePS_Idle);
    // Death ends everything and nothing starts beside it.
    p->AddState(ePS_Pitch);
    EXPECT_EQ(p->AddState(ePS_Death), 1);
    EXPECT_EQ(p->GetStates(), 1u << ePS_Death);
    for (int s = 1; s < 23; ++s) EXPECT_EQ(p->AddState(static_cast<EPlayerStates>(s)), 0) << kNames[s];
    // RemoveAllStates leaves Idle alone.
    p->RemoveAllStates();
    EXPECT_EQ(p->GetStates(), 1u << ePS_Idle);
}

// An NPC counts the hero as in first person only while the level's player is in Freelook.
TEST_F(PlayerTest, AnNpcSeesTheHeroInFirstPersonOnlyInFreelook) {
    Player* p = MakePlayer();
    Object* o = Make(Row(NPCDef::kClassId));
    auto npc = std::make_unique<Npc>(o);
    o->SetQFLObject(npc.get());
    p->AddState(ePS_Freelook);
    EXPECT_FALSE(npc->IsPlayerInFirstPerson()) << "the level has no player object";
    g_pObjectManager->SetPlayerObject(p->GetEngineObject());
    EXPECT_TRUE(npc->IsPlayerInFirstPerson());
    p->RemoveState(ePS_Freelook, true);
    EXPECT_FALSE(npc->IsPlayerInFirstPerson());
    o->SetQFLObject(NullQFLObject::Get());
}

TEST_F(PlayerTest, TheStateTextNamesEveryActiveState) {
    Player* p = MakePlayer();
    char text[256];
    p->ForceStates((1u << ePS_Move) | (1u << ePS_Pitch));
    p->StateText(text, sizeof text);
    EXPECT_STREQ(text, "Move - Pitch");
    p->ForceStates((1u << 23) - 1);
    p->StateText(text, sizeof text);
    EXPECT_EQ(std::strlen(text), 221u);
    EXPECT_EQ(std::string(text).substr(0, 20), "Death - Move - Idle ");
}

TEST_F(PlayerTest, IsGetAndTheObjectsOwnSetUp) {
    EXPECT_FALSE(Player::Is(nullptr));
    Player* p = MakePlayer();
    Object* o = p->GetEngineObject();
    EXPECT_TRUE(Player::Is(o));
    EXPECT_EQ(Player::Get(o), p);
    EXPECT_TRUE(DamageableQFLObject::Is(o));
    Object* other = Make(Row(NPCDef::kClassId));
    EXPECT_FALSE(Player::Is(other));
    Object* bare = Make(Row(NPCDef::kClassId));
    bare->SetTemplateIndex(0xFFFF);
    EXPECT_FALSE(Player::Is(bare));
    // Defaults: full health, no mana, the teams unset.
    EXPECT_EQ(p->GetHealth(), 100.0f);
    EXPECT_EQ(p->GetMana(), 0.0f);
    EXPECT_EQ(p->GetTeamTemplate(), -1);
    EXPECT_EQ(p->GetSpellTemplate(), -1);
    EXPECT_NE(p->GetCollider(), nullptr);
    EXPECT_NE(p->GetModelWalk(), nullptr);
    bool reported = false;
    for (const std::string& e : ErrorSink::Take())
        reported |= e.find("Player Inventory parameters not set up") != std::string::npos;
    EXPECT_TRUE(reported);
    // The developer switches are registered once.
    const int id = Player::s_idStateCheat;
    EXPECT_GE(id, 0);
    MakePlayer();
    EXPECT_EQ(Player::s_idStateCheat, id);
    // Initialize makes it the player object; Run tries PostInitialize until the actor is ready.
    ASSERT_EQ(p->Initialize(nullptr), 0);
    EXPECT_EQ(g_pObjectManager->GetPlayerObject(), o);
    EXPECT_TRUE(p->GetFlags() & Player::kPostInitPending);
    p->Run();
    EXPECT_TRUE(p->GetFlags() & Player::kPostInitPending);
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    // The camera's track-height query answers the height and the look-at offset.
    struct {
        GameMessage header{Player::kMsgTrackHeight, nullptr};
        float height = -1.0f;
        float offset = -1.0f;
    } query;
    g_pMessage->Message(nullptr, o, &query.header, sizeof query, 1);
    EXPECT_EQ(query.offset, 0.0f);
    EXPECT_EQ(query.height, p->GetLandHeight());
}

// Idle: its first timer within its deviation, random idles only with a list and never with a
// ranged weapon; an empty list leaves the timer running below 0.
TEST_F(PlayerTest, IdleTimersAndRandomIdles) {
    SetParam(m_iRow, PlayerDef::TimeToFirstIdle, F(2.0f));
    SetParam(m_iRow, PlayerDef::FirstIdleTimeDeviation, F(0.5f));
    Player* p = MakePlayer();
    auto* actor = new RecordingActor(p->GetEngineObject());
    p->GetEngineObject()->SetActor(actor);
    for (int i = 0; i < 20; ++i) {
        p->RemoveAllStates();
        EXPECT_GE(p->GetIdleTimer(), 1.5f);
        EXPECT_LE(p->GetIdleTimer(), 2.5f);
    }
    EXPECT_EQ(actor->anim, static_cast<DataUnitID>(kReady));
    EXPECT_TRUE(p->IsRandomIdlingAllowed());
    // No idle list: the timer runs out and stays below 0, the ready pose stays.
    for (int i = 0; i < 100; ++i) {
        Step(33);
        p->UpdateStateSystem();
    }
    EXPECT_LT(p->GetIdleTimer(), -0.5f);
    EXPECT_EQ(actor->anim, static_cast<DataUnitID>(kReady));
    EXPECT_EQ(p->GetAutoStowTimer(), 0.0f);  // no weapon: never stowed
    p->GetEngineObject()->SetActor(nullptr);
    delete actor;
}

// The scripted scene takes the hero with 0x1001 and gives it back with 0x1002: Controlled freezes
// the run and detect passes and makes the hero not collideable while it lasts.
TEST_F(PlayerTest, ScriptedScenesTakeAndReleaseTheHero) {
    Player* p = MakePlayer();
    Object* o = p->GetEngineObject();
    ASSERT_EQ(p->Initialize(nullptr), 0);
    p->Run();
    EXPECT_FALSE(Player::IsInTamble());
    GameMessage lock(Player::kMsgLockActor, nullptr);
    g_pMessage->Message(nullptr, o, &lock, sizeof lock, 1);
    EXPECT_TRUE(p->IsInState(ePS_Controlled));
    EXPECT_FALSE(p->IsInState(ePS_Idle));
    EXPECT_TRUE(o->IsNotCollideable());
    EXPECT_TRUE(Player::IsInTamble());
    const uint32_t states = p->GetStates();
    p->Run();
    p->Detect();
    EXPECT_EQ(p->GetStates(), states);
    GameMessage release(Player::kMsgReleaseActor, nullptr);
    g_pMessage->Message(nullptr, o, &release, sizeof release, 1);
    EXPECT_FALSE(p->IsInState(ePS_Controlled));
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    EXPECT_FALSE(o->IsNotCollideable());
    EXPECT_FALSE(Player::IsInTamble());
    // Without a player object the static questions have their empty answers.
    g_pObjectManager->SetPlayerObject(nullptr);
    EXPECT_FALSE(Player::IsInTamble());
    EXPECT_EQ(Player::GetCurrentEdge(), -1);
}

// A teleport moves the hero at once, takes it off the ground and leaves no velocity across the
// jump; a pending teleport runs beside the other states.
TEST_F(PlayerTest, TeleportsMoveAtOnce) {
    Player* p = MakePlayer();
    ASSERT_EQ(p->Initialize(nullptr), 0);
    p->Run();
    Frame to;
    to.position = VECTOR3D(5000.0f, 100.0f, -3000.0f);
    p->StartTeleport(to);
    EXPECT_TRUE(p->IsInState(ePS_Teleporting));
    EXPECT_FALSE(p->IsInState(ePS_Idle));  // ended by the teleport, back beside it at the update
    p->UpdateStateSystem();
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    EXPECT_TRUE(p->GetFlags() & Player::kTeleportPending);
    p->Teleport(to);
    EXPECT_EQ(p->GetEngineObject()->GetPosition(), to.position);
    EXPECT_FALSE(p->Constrained());
    EXPECT_FALSE(p->GetFlags() & Player::kTeleportPending);
    p->EndTeleport();
    EXPECT_FALSE(p->IsInState(ePS_Teleporting));
}

// Entering a conversation ends Move and Idle for Talking; refused during an attack, it leaves the
// conversation flag clear. Leaving it brings Idle back.
TEST_F(PlayerTest, ConversationsTakeTheTalkingState) {
    Player* p = MakeSwordsman();
    p->UpdateStateSystem();
    p->SetInConversation(true);
    EXPECT_TRUE(p->IsInState(ePS_Talking));
    EXPECT_TRUE(p->IsInConversation());
    p->SetInConversation(false);
    EXPECT_TRUE(p->IsInState(ePS_Idle));
    EXPECT_FALSE(p->IsInConversation());
    ASSERT_EQ(p->AddState(ePS_Attack), 1);
    p->SetInConversation(true);
    EXPECT_FALSE(p->IsInState(ePS_Talking));
    EXPECT_FALSE(p->IsInConversation());
}

// The player over two fake controllers with the default command map.
class PlayerInputTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        sdk::pad::ResetForTest();
        m_pPrevious = g_pDeviceManager;
        m_pManager = new InputDeviceManager;
        g_pDeviceManager = m_pManager;
        InputDeviceManager::SetDevice(eInputDevicePad1, &pad[0]);
        InputDeviceManager::SetDevice(eInputDevicePad2, &pad[1]);
        ASSERT_TRUE(m_pManager->Initialize());
        Settings::BindDefaultInputCommands();
        // The camera looks along -z: its reference axis is +x.
        m_pCamera = Make(Row(CameraDef::kClassId));
        g_pObjectManager->SetCameraObject(m_pCamera);
        player = MakePlayer();
        Tick();  // a first frame with nothing pressed
    }
    void TearDown() override {
        for (PseudoJoystick* js : {&g_pjsMove, &g_pjsLook, &g_pjsFPAim, &g_pjsFPMove})
            js->Lock(0.0f, VECTOR3D());
        m_pManager->Terminate();
        delete m_pManager;
        g_pDeviceManager = m_pPrevious;
        InputDeviceManager::SetDevice(eInputDevicePad1, &g_PS2Pad1);
        InputDeviceManager::SetDevice(eInputDevicePad2, &g_PS2Pad2);
        sdk::pad::ResetForTest();
        // The sticks keep what they read last; read them once more at rest.
        UpdatePseudoJoysticks();
        PlayerTest::TearDown();
    }
    // The left stick as a direction (x right, y up) of the given amplitude beyond the dead zone.
    void MoveStick(float x, float y, float amplitude) {
        const float len = std::sqrt(x * x + y * y);
        auto half = [&](float v) { return v > 0.0f ? 0.4f + 0.6f * amplitude * v / len : 0.0f; };
        pad[0].next[ePadLeftStickRight] = half(x);
        pad[0].next[ePadLeftStickLeft] = half(-x);
        pad[0].next[ePadLeftStickUp] = half(y);
        pad[0].next[ePadLeftStickDown] = half(-y);
    }
    void Release() {
        for (float& v : pad[0].next) v = 0.0f;
    }
    // One frame: the game time, the sticks, the commands, the player's run.
    void Tick(unsigned int ms = 33) {
        Step(ms);
        m_pManager->Update(true);
        UpdatePseudoJoysticks();
        player->Run();
    }

    inputtest::FakeDevice pad[2];
    Player* player = nullptr;
    InputDeviceManager* m_pManager = nullptr;
    InputDeviceManager* m_pPrevious = nullptr;
};

TEST_F(PlayerInputTest, TurningTowardsADirection) {
    Frame& f = player->GetEngineObject()->GetFrameDirty();
    // Zero: unchanged and done.
    EXPECT_TRUE(player->RotateToDir(VECTOR3D()));
    EXPECT_EQ(player->GetFacing(), VECTOR3D(0, 0, -1));
    // Exactly away: it turns counter-clockwise (+1 about y), one step of 1000 deg/s x 33 ms.
    EXPECT_FALSE(player->RotateToDir(VECTOR3D(0, 0, 1)));
    const float step = 1000.0f * g_GameState.GetTimeStep() * 0.017453292f;
    EXPECT_NEAR(player->GetFacing().x, -std::sin(step), 1e-4f);
    EXPECT_NEAR(player->GetFacing().z, -std::cos(step), 1e-4f);
    // A step that would pass the direction ends exactly on it.
    f.SetIdentityMatrix();
    const VECTOR3D near(std::sin(0.1f), 0.0f, -std::cos(0.1f));
    EXPECT_TRUE(player->RotateToDir(VECTOR3D(-near.x, 0, near.z)));
    EXPECT_EQ(player->GetFacing(), VECTOR3D(-near.x, 0, near.z));
    EXPECT_EQ(f.GetAxis(0), VECTOR3D(-near.z, 0, -near.x));
    // Already facing it.
    EXPECT_TRUE(player->RotateToDir(VECTOR3D(-near.x, 0, near.z)));
}

TEST_F(PlayerInputTest, StickAmplitudesChooseSneakWalkAndRun) {
    const struct {
        float speed;
        int anim;
    } weights[] = {{0.1f, kSneak}, {0.19f, kSneak}, {0.2f, kWalk}, {0.35f, kWalk},
                   {0.49f, kWalk}, {0.5f, kRun},    {1.0f, kRun}};
    for (const auto& w : weights) {
        float s, wk, r;
        player->GetMoveAnimationWeight(w.speed, s, wk, r);
        EXPECT_EQ(s + wk + r, 1.0f);
        EXPECT_EQ(w.anim == kSneak ? s : w.anim == kWalk ? wk : r, 1.0f) << w.speed;
    }
    auto* actor = new RecordingActor(player->GetEngineObject());
    player->GetEngineObject()->SetActor(actor);
    for (const auto& c : {std::pair{0.1f, kSneak}, std::pair{0.35f, kWalk}, std::pair{0.5f, kRun}}) {
        MoveStick(0, 1, c.first);  // straight ahead of the camera: the player's facing
        Tick();
        EXPECT_TRUE(player->IsInState(ePS_Move)) << c.first;
        EXPECT_EQ(actor->anim, static_cast<DataUnitID>(c.second)) << c.first;
        EXPECT_TRUE(actor->DoesRootNodeTranslateFrameAny());
    }
    // Released: Move ends in the same frame and Idle starts through the fallback.
    Release();
    Tick();
    EXPECT_FALSE(player->IsInState(ePS_Move));
    EXPECT_TRUE(player->IsInState(ePS_Idle));
    EXPECT_EQ(actor->anim, static_cast<DataUnitID>(kReady));
    player->GetEngineObject()->SetActor(nullptr);
    delete actor;
}

TEST_F(PlayerInputTest, MovingIsRelativeToTheCamera) {
    // Pushed backwards: more than 90 degrees away, Move and Idle alternate until it has turned.
    MoveStick(0, -1, 1.0f);
    int moveFrames = 0, idleFrames = 0;
    for (int i = 0; i < 12; ++i) {
        Tick();
        moveFrames += player->IsInState(ePS_Move);
        idleFrames += player->IsInState(ePS_Idle);
    }
    EXPECT_GT(idleFrames, 0);
    EXPECT_GT(moveFrames, 0);
    EXPECT_TRUE(player->IsInState(ePS_Move));
    EXPECT_NEAR(player->GetFacing().z, 1.0f, 1e-5f);  // towards the camera
    // The camera turned a quarter about y: its x axis is now -z, so right on the stick is -z.
    Frame& cam = m_pCamera->GetFrameDirty();
    cam.SetAxis(0, VECTOR3D(0, 0, -1));
    cam.SetAxis(2, VECTOR3D(1, 0, 0));
    MoveStick(1, 0, 1.0f);
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_NEAR(player->GetFacing().z, -1.0f, 1e-5f);
    EXPECT_NEAR(player->GetFacing().x, 0.0f, 1e-5f);
    // Up on the stick is away from that camera: along -its z axis, -x.
    MoveStick(0, 1, 1.0f);
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_NEAR(player->GetFacing().x, -1.0f, 1e-5f);
}

TEST_F(PlayerInputTest, CommandsBecomeStateRequests) {
    // Freelook toggles on a press of L2; it ends Idle and nothing primary follows beside it.
    pad[0].next[ePadL2] = 1.0f;
    Tick();
    EXPECT_TRUE(player->IsInState(ePS_Freelook));
    EXPECT_FALSE(player->IsInState(ePS_Idle));
    Release();
    Tick();
    // Strafe runs beside Freelook, only from the first-person stick's sideways axis, and it moves
    // along the camera's axis.
    pad[0].next[ePadRightStickUp] = 1.0f;
    Tick();
    EXPECT_FALSE(player->IsInState(ePS_Strafe));
    pad[0].next[ePadRightStickUp] = 0.0f;
    pad[0].next[ePadRightStickRight] = 1.0f;
    const VECTOR3D before = player->GetEngineObject()->GetPosition();
    Tick();
    EXPECT_TRUE(player->IsInState(ePS_Strafe));
    const VECTOR3D moved = player->GetEngineObject()->GetPosition() - before;
    EXPECT_NEAR(moved.x, 10000.0f * g_GameState.GetTimeStep(), 1.0f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
    Release();
    Tick();
    EXPECT_FALSE(player->IsInState(ePS_Strafe));
    pad[0].next[ePadL2] = 1.0f;
    Tick();
    EXPECT_FALSE(player->IsInState(ePS_Freelook));
    EXPECT_TRUE(player->IsInState(ePS_Idle));
    Release();
    Tick();
    // Without a melee weapon, spell or ranged weapon, attack and cast start nothing.
    pad[0].next[ePadSquare] = 1.0f;
    pad[0].next[ePadCircle] = 1.0f;
    Tick();
    EXPECT_FALSE(player->IsInState(ePS_Attack));
    EXPECT_FALSE(player->IsInState(ePS_Casting));
    EXPECT_FALSE(player->IsInState(ePS_RangesAttack));
    Release();
    Tick();
    // With a spell selected the cast command starts Casting (which, with no clip to wait for on
    // an actor, ends in its first update).
    player->SetSpellTemplate(3);
    pad[0].next[ePadCircle] = 1.0f;
    Tick();
    EXPECT_TRUE(player->GetPrevStates() & (1u << ePS_Casting));
}

TEST_F(PlayerInputTest, ForwardTapsArmTheSpecialAttacks) {
    // A tap ahead (the player faces -z, the camera's up on the stick).
    MoveStick(0, 1, 1.0f);
    Tick();
    EXPECT_EQ(player->GetSpecialAttack(), Player::eSA_TapForward);
    Release();
    Tick();
    MoveStick(0, 1, 1.0f);
    Tick();
    EXPECT_EQ(player->GetSpecialAttack(), Player::eSA_TapTapForward);
    // The timer of 0.25 s runs out.
    Release();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(player->GetSpecialAttack(), Player::eSA_None);
    // A tap backwards arms nothing.
    player->GetEngineObject()->GetFrameDirty().SetIdentityMatrix();
    MoveStick(0, -1, 1.0f);
    player->CheckForSpecialAttacks();
    m_pManager->Update(true);
    UpdatePseudoJoysticks();
    player->CheckForSpecialAttacks();
    EXPECT_EQ(player->GetSpecialAttack(), Player::eSA_None);
}

}  // namespace playertest_cpp
}  // namespace
}  // namespace gametest
