// Ten minutes of scripted controller input on the demo hero from the disc, with its animations and
// root motion: the moving stick at amplitudes 0.1, 0.35 and 0.5 in eight directions, the
// first-person stick, and every command the player reads. Every state request of the run is checked
// against the transition table, and the same input at 15, 30 and 60 frames a second gives the same
// path within a stated tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "Engine/Main/EngineTestSupport.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/FlipTestSupport.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Input/InputTestSupport.h"
#include "Engine/World/ObjectManager.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Core/Settings.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace gametest {
namespace {
namespace playervolumetest_cpp {

namespace fs = std::filesystem;

constexpr uint32_t HeroId(uint16_t unit) { return (19u << 16) | unit; }
// The script counts in sixtieths of a second, so that every change falls on a frame at 15, 30 and
// 60 frames a second alike.
constexpr int kSeconds = 600;
constexpr int kSegment = 144;  // 2.4 s each stick setting holds
constexpr int kRest = 24;      // its last 0.4 s at rest
constexpr int kPress = 60;     // a command goes down 1 s into the segment and is held 1/15 s

unsigned int g_uiNow = 0;
unsigned int Now() { return g_uiNow; }

// What the controllers do at a tick: the moving stick through three amplitudes and eight
// directions, resting between segments; every tenth segment the first-person stick sideways; a
// command pressed in each segment, in turn.
struct Script {
    float lx = 0, ly = 0, rx = 0;  // -1..1: left stick x (right +), y (up +), right stick x
    int button = -1;               // a pad input held, -1 none
};

Script At(int tick) {
    static const float kAmplitudes[] = {0.1f, 0.35f, 0.5f};
    static const int kButtons[] = {ePadSelect, ePadStart, ePadSquare, ePadCircle, ePadCross,
                                   ePadL2,     ePadR1,    ePadR2,     ePadL1};
    Script s;
    const int seg = tick / kSegment;
    const int in = tick % kSegment;
    if (in >= kSegment - kRest || tick >= kSeconds * 60 - kRest) return s;  // the run ends at rest too
    if (seg % 10 == 9) {
        s.rx = (seg / 10) % 2 ? -1.0f : 1.0f;
    } else {
        const float a = kAmplitudes[seg % 3];
        const float angle = static_cast<float>(seg % 8) * 0.78539816f;
        s.lx = a * std::sin(angle);
        s.ly = a * std::cos(angle);
    }
    if (in >= kPress && in < kPress + 4) s.button = kButtons[seg % 9];
    return s;
}

class PlayerVolumeTest : public GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        g_uiNow = 0;
        StartClock(&Now);
        Player::ResetSpecialAttackStatics();
        ASSERT_NO_FATAL_FAILURE(disc.Open({"HERO", "MODELS"}, "HERO.adu"));
        // The character's meshes go to the vector unit's buffers: the console's renderer is open.
        sdk::gs::SetThreaded(false);
        sdk::gs::Reset();
        sdk::dma::Reset();
        ASSERT_NO_FATAL_FAILURE(OpenConsoleRenderer(display, renderer));
        // The character first: its animations are read against its skeleton.
        model = g_Modeldb.GetModelFromId(HeroId(1));
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(datatest::SpinUntil([this] { return !model->IsPending(); }));
        ASSERT_TRUE(model->IsValid());
        for (uint16_t unit = 1; unit <= 9; ++unit) {
            Animation* a = g_Animdb.GetAnimFromId(HeroId(unit));
            ASSERT_NE(a, nullptr) << unit;
            anims.push_back(a);
        }
        ASSERT_TRUE(datatest::SpinUntil([&] {
            for (Animation* a : anims)
                if (a->IsPending()) return false;
            return true;
        }));
        // Input: two fake controllers with the default map.
        sdk::pad::ResetForTest();
        previous = g_pDeviceManager;
        manager = new InputDeviceManager;
        g_pDeviceManager = manager;
        InputDeviceManager::SetDevice(eInputDevicePad1, &pad[0]);
        InputDeviceManager::SetDevice(eInputDevicePad2, &pad[1]);
        ASSERT_TRUE(manager->Initialize());
        Settings::BindDefaultInputCommands();
        camera = Make(Row(CameraDef::kClassId));
        g_pObjectManager->SetCameraObject(camera);
        row = Row(Player::kPlayerClass);
        SetParam(row, PlayerDef::ReadyAnim, static_cast<int>(HeroId(1)));
        SetParam(row, PlayerDef::WalkAnim, static_cast<int>(HeroId(2)));
        SetParam(row, PlayerDef::RunAnim, static_cast<int>(HeroId(3)));
        SetParam(row, PlayerDef::SneakAnim, static_cast<int>(HeroId(4)));
        SetParam(row, PlayerDef::JumpAnim, static_cast<int>(HeroId(5)));
        SetParam(row, PlayerDef::FallAnim, static_cast<int>(HeroId(6)));
        SetParam(row, PlayerDef::JumpLanding, static_cast<int>(HeroId(7)));
        // Jumps come down under the game's own gravity, whatever level an earlier test left.
        savedGravity = g_GameState.GetGravity();
        g_GameState.SetGravity(9.8f * 435.0f);  // 435 world units a metre
        // Detected always, as the demo hero's template says: its actor animates without being drawn.
        g_Templatedb(row)->SetFlagBits(1u << 5);
    }
    void TearDown() override {
        g_GameState.SetGravity(savedGravity);
        for (auto& p : players) p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        players.clear();
        g_pObjectManager->SetCameraObject(nullptr);
        g_pObjectManager->SetPlayerObject(nullptr);
        for (Animation* a : anims) a->Release();
        anims.clear();
        if (model) model->Release(0);
        model = nullptr;
        g_GameEvents.DeleteAll();
        for (PseudoJoystick* js : {&g_pjsMove, &g_pjsLook, &g_pjsFPAim, &g_pjsFPMove})
            js->Lock(0.0f, VECTOR3D());
        manager->Terminate();
        delete manager;
        g_pDeviceManager = previous;
        InputDeviceManager::SetDevice(eInputDevicePad1, &g_PS2Pad1);
        InputDeviceManager::SetDevice(eInputDevicePad2, &g_PS2Pad2);
        sdk::pad::ResetForTest();
        UpdatePseudoJoysticks();
        GameObjectTest::TearDown();  // frees the objects and their actors
        CloseConsoleRenderer(renderer);
        disc.Close();
        SetMillisecondClock(nullptr);
    }

    Player* MakeHero() {
        Object* o = Make(row, VECTOR3D(0, 0, 0));
        o->SetModelID(HeroId(1));
        o->Show(true);
        Model* m = o->GetModel(eIsNotAsync);
        EXPECT_NE(m, nullptr);
        if (m) m->Release(0);
        players.push_back(std::make_unique<Player>(o));
        o->SetQFLObject(players.back().get());
        players.back()->Initialize(nullptr);
        return players.back().get();
    }

    // Runs the script at `fps` and returns the hero's position once a second.
    std::vector<VECTOR3D> Run(int fps, int* frames) {
        Player* hero = MakeHero();
        Object* o = hero->GetEngineObject();
        Actor* actor = o->GetActor();
        EXPECT_NE(actor, nullptr);
        std::vector<VECTOR3D> path;
        animatedFrames = 0;
        thirdPersonFrames = 0;
        const unsigned int start = g_uiNow;
        const int total = kSeconds * fps;
        for (int f = 1; f <= total; ++f) {
            g_uiNow = start + static_cast<unsigned int>(std::lround(1000.0 * f / fps));
            g_GameState.UpdateTime();
            const Script s = At(f * (60 / fps));
            for (float& v : pad[0].next) v = 0.0f;
            auto stick = [&](float v, int neg, int pos) {
                if (v > 0) pad[0].next[pos] = 0.4f + 0.6f * v;
                if (v < 0) pad[0].next[neg] = 0.4f - 0.6f * v;
            };
            stick(s.lx, ePadLeftStickLeft, ePadLeftStickRight);
            stick(s.ly, ePadLeftStickDown, ePadLeftStickUp);
            stick(s.rx, ePadRightStickLeft, ePadRightStickRight);
            if (s.button >= 0) pad[0].next[s.button] = 1.0f;
            manager->Update(true);
            UpdatePseudoJoysticks();
            hero->Run();
            if (actor) {
                // In first person the hero stands in its ready pose and does not walk.
                if (!hero->IsInState(ePS_Freelook)) {
                    ++thirdPersonFrames;
                    if (actor->GetAnimID(0) != HeroId(1)) ++animatedFrames;
                }
                actor->UpdateAnimationTimes();
                actor->AnimateCharacter(false);
            }
            hero->Detect();
            if ((f * (60 / fps)) % kSegment == 0) path.push_back(o->GetPosition());
        }
        *frames = total;
        return path;
    }

    Display display;
    RendererPS2* renderer = nullptr;
    enginetest::DemoDisc disc;
    std::vector<Animation*> anims;
    Model* model = nullptr;
    int animatedFrames = 0;  // frames out of first person with a moving animation on the first channel
    int thirdPersonFrames = 0;
    float savedGravity = 0.0f;
    inputtest::FakeDevice pad[2];
    InputDeviceManager* manager = nullptr;
    InputDeviceManager* previous = nullptr;
    Object* camera = nullptr;
    int row = -1;
    std::vector<std::unique_ptr<Player>> players;
};

// Every request of the trace against the table: refused ones change nothing; accepted ones end
// exactly the active states of their row's 2s and keep the 1s. Returns the number checked.
int CheckRequests(const std::vector<std::string>& trace, int* accepted) {
    struct Open {
        int state;
        uint32_t before;
    };
    std::vector<Open> open;
    int checked = 0;
    for (const std::string& e : trace) {
        std::istringstream in(e);
        std::string call;
        long long a = 0, b = 0;
        in >> call >> a >> b;
        const uint32_t mask = static_cast<uint32_t>(b);
        if (call == "Player::AddState") {
            open.push_back({static_cast<int>(a), mask});
            continue;
        }
        if (call != "Player::Added") continue;
        EXPECT_FALSE(open.empty());
        if (open.empty()) return checked;
        const Open req = open.back();
        open.pop_back();
        bool allowed = (req.before & (1u << req.state)) == 0;
        for (int s = 0; s < 23; ++s)
            if ((req.before & (1u << s)) && Player::StateTransitionTable[req.state][s] == 0) allowed = false;
        EXPECT_EQ(a, allowed ? 1 : 0) << "state " << req.state << " over " << req.before;
        if (allowed) {
            ++*accepted;
            EXPECT_TRUE(mask & (1u << req.state));
            for (int s = 0; s < 23; ++s) {
                if (!(req.before & (1u << s)) || s == req.state) continue;
                const int cell = Player::StateTransitionTable[req.state][s];
                EXPECT_EQ((mask & (1u << s)) != 0, cell == 1) << "state " << s << " beside " << req.state;
            }
        } else {
            EXPECT_EQ(mask, req.before);
        }
        ++checked;
    }
    EXPECT_TRUE(open.empty());
    return checked;
}

TEST_F(PlayerVolumeTest, TenMinutesOfInputAtThreeFrameRates) {
    std::vector<std::vector<VECTOR3D>> paths;
    for (int fps : {15, 30, 60}) {
        ServiceTrace::Start();
        int frames = 0;
        paths.push_back(Run(fps, &frames));
        ServiceTrace::Stop();
        int accepted = 0;
        const int checked = CheckRequests(ServiceTrace::Entries(), &accepted);
        // Move is asked for every frame the stick is pushed; most requests are refused repeats.
        EXPECT_GT(checked, frames / 2) << fps;
        EXPECT_GT(accepted, 200) << fps;
        std::printf(
            "%d fps: %d requests, %d accepted, %d of %d frames out of first person on a moving animation\n",
            fps, checked, accepted, animatedFrames, thirdPersonFrames);
        EXPECT_GT(animatedFrames, thirdPersonFrames / 2) << fps;
        ServiceTrace::Entries().clear();
        Player* hero = players.back().get();
        EXPECT_TRUE(hero->IsInState(ePS_Idle) || hero->IsInState(ePS_Freelook)) << fps;
        hero->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
    }
    ASSERT_EQ(paths[0].size(), paths[1].size());
    ASSERT_EQ(paths[1].size(), paths[2].size());
    // The hero went somewhere: the walks add up to many level units.
    float travelled = 0.0f;
    for (size_t i = 1; i < paths[1].size(); ++i) travelled += (paths[1][i] - paths[1][i - 1]).Mag();
    EXPECT_GT(travelled, 100.0f * 2048.0f);
    // The same input at 15 and 60 frames a second stays near the 30 fps path at every segment's
    // end; at 15 the blends, turns and flights are taken in steps twice as long, and that path
    // strays the most.
    float worst15 = 0.0f, worst60 = 0.0f, seg15 = 0.0f, seg60 = 0.0f;
    for (size_t i = 0; i < paths[1].size(); ++i) {
        worst15 = std::fmax(worst15, (paths[0][i] - paths[1][i]).Mag());
        worst60 = std::fmax(worst60, (paths[2][i] - paths[1][i]).Mag());
        if (i == 0) continue;
        const VECTOR3D step30 = paths[1][i] - paths[1][i - 1];
        seg15 = std::fmax(seg15, (paths[0][i] - paths[0][i - 1] - step30).Mag());
        seg60 = std::fmax(seg60, (paths[2][i] - paths[2][i - 1] - step30).Mag());
    }
    RecordProperty("worst15", std::to_string(worst15));
    RecordProperty("worst60", std::to_string(worst60));
    std::printf(
        "from the 30 fps path over %.0f world units: 15 fps at most %.1f (a segment %.1f), 60 fps at most "
        "%.1f (a segment %.1f)\n",
        travelled, worst15, seg15, worst60, seg60);
    // A jump's flight is integrated in the frame's steps, and its landing falls on a frame: at 15
    // frames a second a landing comes up to a frame (667 units of jump speed) off, and each jump
    // adds that, so that path is held to a level unit and a half.
    EXPECT_LT(worst15, 3072.0f);
    EXPECT_LT(worst60, 2048.0f);
}

}  // namespace playervolumetest_cpp
}  // namespace
}  // namespace gametest
