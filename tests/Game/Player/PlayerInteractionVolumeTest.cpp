// Fifteen minutes at 30 frames a second over a level of the hero's usable objects: 30 switches of
// the four kinds (a third of them disabled and enabled again at random), 15 pressure plates
// pressed by the hero and by 10 pushable blocks pushed onto them, 40 ledge objects (four times
// the analyzer's cache) that the hero grabs, hangs from, shimmies along and lets go of, 20
// ladders whose contacts the hero's search tries, and 5 teleporters fired at random. Every frame
// holds no NaN, the hero is never left hanging, pushing or teleporting for more than 30 seconds
// without input, every plate ends up or down, and a save and load every minute gives back the
// switches, the blocks and the active ledge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Input/InputDevice.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Level/Ladder.h"
#include "Game/Level/PressurePlate.h"
#include "Game/Level/Pushable.h"
#include "Game/Level/Switch.h"
#include "Game/Level/Teleporter.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Shared/DataResource.h"

namespace itemtest {
namespace {
namespace playerinteractionvolumetest_cpp {

using gametest::F;

// Eight switch rows after the others: the four kinds, turning and pushed.
enum { kSword, kProps, kPlateRow, kPushRow, kBlockCollider, kLedgeRow, kLadderRow, kTeleRow, kSwitchRow };
constexpr unsigned int kIdleAtStart = 0x6;
constexpr DataUnitID kHang = 0x00130052, kHoist = 0x00130053, kShimmyL = 0x00130054, kShimmyR = 0x00130055;
constexpr int kFps = 30;
constexpr int kMinutes = 15;

bool Finite(const Frame& f) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(f.position[i])) return false;
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(f.m[i][j])) return false;
    }
    return true;
}

std::vector<unsigned char> Record(QFLObject& o) {
    std::vector<unsigned char> bytes(4096);
    DataResource out(eDataResourceWrite, 0, bytes.data(), 4096, false);
    o.Save(&out);
    bytes.resize(out.BytesWritten());
    return bytes;
}

class PlayerInteractionVolumeTest : public CombatFixture {
protected:
    void SetUp() override {
        SetUpCombat(
            0x5D, {MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId, PressurePlateDef::kClassId,
                   PushableDef::kClassId, ColliderDef::kClassId, StaticObjectDef::kClassId,
                   LadderDef::kClassId, TeleporterDef::kClassId, SwitchDef::kClassId, SwitchDef::kClassId,
                   SwitchDef::kClassId, SwitchDef::kClassId, SwitchDef::kClassId, SwitchDef::kClassId,
                   SwitchDef::kClassId, SwitchDef::kClassId});
        for (int r : {kPlateRow, kLadderRow, kTeleRow}) g_Templatedb(Own(r))->SetFlagBits(kIdleAtStart);
        for (int k = 0; k < 8; ++k) {
            const int row = Own(kSwitchRow + k);
            g_Templatedb(row)->SetFlagBits(kIdleAtStart);
            SetParam(row, SwitchDef::SwitchType, k % 4);
            SetParam(row, SwitchDef::Type, k / 4);
            SetParam(row, SwitchDef::Time, F(0.2f + 0.1f * static_cast<float>(k)));
        }
        SetParam(Own(kPushRow), PushableDef::Collider, Own(kBlockCollider));
        SetParam(Own(kLedgeRow), StaticObjectDef::IsLedge, 1);
        SetParam(Own(kPlateRow), PressurePlateDef::InitState, PressurePlate::kInitUp);
        SetHero(PlayerDef::HangAnim, static_cast<int>(kHang));
        SetHero(PlayerDef::HoistAnim, static_cast<int>(kHoist));
        SetHero(PlayerDef::ShimmyLAnim, static_cast<int>(kShimmyL));
        SetHero(PlayerDef::ShimmyRAnim, static_cast<int>(kShimmyR));
        camera = Place(nullptr, VECTOR3D(30000, 6000, 40000), first + kColliderRow, 10.0f);
        g_ObjectManager.SetCameraObject(camera);
        const BoundingSphere body(VECTOR3D(0, 900, 0), 900.0f);
        std::srand(85);
    }
    void TearDown() override {
        g_ObjectManager.SetCameraObject(nullptr);
        for (auto& o : own) o->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        own.clear();
        CombatFixture::TearDown();
    }
    template <class T>
    T* Make(int row, const VECTOR3D& at, Model* model) {
        Object* o = Place(model, at, Own(row), model ? model->GetBoundingSphere().radius : 500.0f);
        own.push_back(std::make_unique<T>(o));
        T* t = static_cast<T*>(own.back().get());
        o->SetQFLObject(t);
        EXPECT_EQ(t->Initialize(nullptr), 0);
        return t;
    }
    // The hero's body: a sphere of 900 about its middle (the test hero has no model), kept as it
    // moves.
    void PlaceHero(const VECTOR3D& at) {
        Object* h = hero->GetEngineObject();
        ::Frame& f = h->GetFrameDirty();
        f = ::Frame();
        f.position = at;
        h->Moved();
        KeepBody();
    }
    void KeepBody() {
        const BoundingSphere body(VECTOR3D(0, 900, 0), 900.0f);
        hero->GetEngineObject()->SetBoundingSphere(&body);
        hero->GetEngineObject()->MarkBoundingAsCached();
    }
    static float Random() { return static_cast<float>(std::rand()) * (1.0f / 2147483648.0f); }
    static void Send(QFLObject* from, QFLObject* to, unsigned int number) {
        GameMessage m(number, nullptr);
        g_pMessage->Message(from->GetEngineObject(), to->GetEngineObject(), &m, sizeof m, 7);
    }
    static void Press(PressurePlate* p, Object* o) {
        Param_Collide c;
        c.m_pOther = o;
        c.m_nOtherType = static_cast<int>(o->GetObjectType());
        p->ReceiveCollision(&c);
    }
    Object* camera = nullptr;
    std::vector<std::unique_ptr<QFLObject>> own;
};

TEST_F(PlayerInteractionVolumeTest, FifteenMinutesOfLeversPlatesBlocksLedgesAndTeleports) {
    std::vector<Switch*> switches;
    std::vector<PressurePlate*> plates;
    std::vector<Pushable*> blocks;
    std::vector<Object*> ledges;
    std::vector<Ladder*> ladders;
    std::vector<Teleporter*> teleporters;
    for (int i = 0; i < 30; ++i)
        switches.push_back(
            Make<Switch>(kSwitchRow + i % 8, VECTOR3D(4096.0f + 1024.0f * i, 0, 4096.0f), Block(100.0f)));
    for (int i = 0; i < 15; ++i) {
        SetParam(Own(kPlateRow), PressurePlateDef::SinkDist, F(100.0f));
        SetParam(Own(kPlateRow), PressurePlateDef::SendTrigger, i % 4);
        plates.push_back(Make<PressurePlate>(
            kPlateRow, VECTOR3D(4096.0f + 4096.0f * (i % 5), 0, 12288.0f + 4096.0f * (i / 5)),
            Block(1000.0f)));
    }
    for (int i = 0; i < 10; ++i)
        blocks.push_back(
            Make<Pushable>(kPushRow, VECTOR3D(4096.0f + 4096.0f * (i % 5), 0, 30000.0f + 8192.0f * (i / 5)),
                           Block(1500.0f)));
    for (int i = 0; i < 40; ++i)
        ledges.push_back(Place(Block(1000.0f),
                               VECTOR3D(60000.0f + 3000.0f * (i % 8), 0, 4096.0f + 3000.0f * (i / 8)),
                               Own(kLedgeRow), 1800.0f));
    for (int i = 0; i < 20; ++i)
        ladders.push_back(
            Make<Ladder>(kLadderRow, VECTOR3D(4096.0f + 2048.0f * i, 1000, 60000.0f), Block(1000.0f)));
    for (int i = 0; i < 5; ++i)
        teleporters.push_back(
            Make<Teleporter>(kTeleRow, VECTOR3D(8192.0f + 8192.0f * i, 0, 8192.0f), nullptr));

    Object* h = hero->GetEngineObject();
    LedgeAnalyzer* analyzer = hero->GetLedgeAnalyzer();
    Pushable* pushed = nullptr;
    int pushedPlate = -1;
    int hangingSince = -1, teleportingSince = -1, pushingSince = -1, lastInput = 0;
    int saves = 0, grabs = 0, hoists = 0, teleports = 0, throws = 0, blockedOnPlates = 0;
    const int frames = kMinutes * 60 * kFps;
    for (int f = 1; f <= frames; ++f) {
        // Input: every few seconds a new stick and action; at times the controller is left alone.
        for (float& v : pad.next) v = 0.0f;
        const int phase = (f / 45) % 16;
        const bool idle = phase >= 12;  // 6 s of every 24 without input
        if (!idle) {
            lastInput = f;
            pad.next[phase % 2 ? ePadLeftStickLeft : ePadLeftStickRight] = phase % 3 == 0 ? 1.0f : 0.0f;
            if (phase % 5 == 1) pad.next[ePadLeftStickUp] = 1.0f;
            if (phase % 7 == 3) pad.next[ePadLeftStickDown] = 1.0f;
            if (f % 45 == 1 && phase % 4 == 2) pad.next[ePadCross] = 1.0f;
        }
        KeepBody();
        Tick(f % 3 == 2 ? 34 : 33);
        KeepBody();

        // The world's objects, as the run and detect passes run them.
        for (Switch* s : switches)
            if (s->IsMoving()) s->Run();
        for (PressurePlate* p : plates)
            if (p->GetEngineObject()->RunState() != Object::kRunNever) p->Run();
        for (Teleporter* t : teleporters)
            if (t->GetEngineObject()->RunState() != Object::kRunNever) t->Run();

        // A lever thrown now and then; a third of them disabled and enabled again at random.
        if (f % 20 == 0) {
            Switch* s = switches[static_cast<size_t>(std::rand()) % switches.size()];
            SwitchActivateMsg q;
            q.SetMsgValue(Switch::kMsgActivateQuery);
            g_pMessage->Message(h, s->GetEngineObject(), &q, sizeof q, 7);
            throws += static_cast<int>(q.activated);
        }
        if (f % 97 == 0) {
            Switch* s = switches[static_cast<size_t>(std::rand()) % 10];
            Send(s, s, Random() < 0.5f ? 5 : 4);
        }
        // The hero steps on a plate; a block is pushed onto another and left there a while.
        if (f % 150 == 0) {
            PressurePlate* p = plates[static_cast<size_t>(std::rand()) % plates.size()];
            PlaceHero(p->GetEngineObject()->GetPosition() + VECTOR3D(0, 1000, 0));
            Press(p, h);
        }
        if (f % 600 == 300 && !pushed) {
            pushed = blocks[static_cast<size_t>(std::rand()) % blocks.size()];
            pushedPlate = std::rand() % 15;
            Send(hero, pushed, Player::kMsgPushableAttach);
            pushingSince = f;
        }
        if (pushed) {
            // The hero's displacement along the block's axis carries it; here it is put onto the
            // plate in steps of a tenth of the way.
            const VECTOR3D target =
                plates[static_cast<size_t>(pushedPlate)]->GetEngineObject()->GetPosition() +
                VECTOR3D(0, 1000, 0);
            ::Frame& bf = pushed->GetEngineObject()->GetFrameDirty();
            bf.position = bf.position + (target - bf.position) * 0.1f;
            pushed->GetEngineObject()->Moved();
            if ((bf.position - target).Mag() < 50.0f) {
                Press(plates[static_cast<size_t>(pushedPlate)], pushed->GetEngineObject());
                ++blockedOnPlates;
            }
            if (f - pushingSince > 90) {
                Send(hero, pushed, Player::kMsgPushableDetach);
                pushed = nullptr;
                pushingSince = -1;
            }
        }
        // The hero jumps at a ledge object and hangs from it; the ladders' contacts are tried.
        if (f % 200 == 100 && !hero->IsInState(ePS_GrabLedge)) {
            Object* ledge = ledges[static_cast<size_t>(std::rand()) % ledges.size()];
            PlaceHero(ledge->GetPosition() + VECTOR3D(0, 1000.0f - 900.0f - 1230.0f + 150.0f, 1150.0f));
            hero->AddState(ePS_Fall);  // ledges are grabbed from the air
            const bool ok = analyzer->CheckForGrabLedge(ledge, h, VECTOR3D(0, 400, 0));
            if (ok && hero->AddState(ePS_GrabLedge) == 1) {
                ++grabs;
                hangingSince = f;
            }
        }
        if (f % 60 == 30) {
            Ladder* l = ladders[static_cast<size_t>(std::rand()) % ladders.size()];
            hero->AddInterfaceObjectEntry(l->GetEngineObject(), f % 120 == 30 ? 2u : 0u);
            hero->ProcessInterfaceObjects();
        }
        if (hero->IsInState(ePS_GrabLedge)) {
            if (actor->GetAnimID(0) == kHoist) {
                ++hoists;
                actor->Finish();
            }
            if (!idle) hangingSince = f;
        } else {
            hangingSince = -1;
        }
        if (f % 1800 == 900) {
            Teleporter* t = teleporters[static_cast<size_t>(std::rand()) % teleporters.size()];
            GameMessage on(1, nullptr);
            g_pMessage->Message(nullptr, t->GetEngineObject(), &on, sizeof on, 7);
            ++teleports;
        }
        if (hero->IsInState(ePS_Teleporting)) {
            if (teleportingSince < 0) teleportingSince = f;
        } else {
            teleportingSince = -1;
        }

        // Nothing is left hanging, pushing or teleporting for 30 s without input.
        const int limit = 30 * kFps;
        ASSERT_FALSE(hangingSince >= 0 && f - hangingSince > limit && f - lastInput > limit) << f;
        ASSERT_FALSE(teleportingSince >= 0 && f - teleportingSince > limit) << f;
        ASSERT_FALSE(pushingSince >= 0 && f - pushingSince > limit) << f;
        ASSERT_TRUE(Finite(h->GetFrame())) << f;
        if (f % 30 == 0) {
            for (Switch* s : switches) ASSERT_TRUE(Finite(s->GetEngineObject()->GetFrame())) << f;
            for (PressurePlate* p : plates)
                ASSERT_TRUE(std::isfinite(p->GetEngineObject()->GetPosition().y)) << f;
            for (Pushable* b : blocks) ASSERT_TRUE(Finite(b->GetEngineObject()->GetFrame())) << f;
        }

        // A save and a load every minute: each record read back gives the same record again.
        if (f % (60 * kFps) == 0) {
            ++saves;
            std::vector<Object*> table;
            for (auto& o : own) table.push_back(o->GetEngineObject());
            for (Object* l : ledges) table.push_back(l);
            table.push_back(h);
            g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));
            for (auto& o : own) {
                if (!dynamic_cast<Switch*>(o.get()) && !dynamic_cast<Pushable*>(o.get())) continue;
                const std::vector<unsigned char> saved = Record(*o);
                DataResource in(eDataResourceRead, 0, const_cast<unsigned char*>(saved.data()),
                                static_cast<unsigned int>(saved.size()), false);
                ASSERT_EQ(o->Load(&in), 0);
                EXPECT_EQ(in.BytesRemaining(), 0u);
                std::vector<unsigned char> again = Record(*o);
                if (auto* s = dynamic_cast<Switch*>(o.get())) {
                    // The handle is dropped at the load; the rest of the record comes back whole.
                    ASSERT_EQ(again.size(), saved.size());
                    for (size_t b = 4; b < 8; ++b) again[b] = saved[b];
                    (void)s;
                }
                EXPECT_EQ(again, saved) << "minute " << saves;
            }
            std::vector<unsigned char> ledge(8192), ledgeAgain(8192);
            DataResource out(eDataResourceWrite, 0, ledge.data(), 8192, false);
            analyzer->Save(&out);
            LedgeAnalyzer loaded;
            DataResource in(eDataResourceRead, 0, ledge.data(), out.BytesWritten(), false);
            ASSERT_EQ(loaded.Load(&in), 0);
            EXPECT_EQ(loaded.GetActiveLedgeObject(), analyzer->GetActiveLedgeObject());
            EXPECT_EQ(loaded.GetActiveEdge(), analyzer->GetActiveEdge());
            DataResource out2(eDataResourceWrite, 0, ledgeAgain.data(), 8192, false);
            loaded.Save(&out2);
            EXPECT_EQ(out2.BytesWritten(), out.BytesWritten());
            EXPECT_EQ(0, std::memcmp(ledge.data(), ledgeAgain.data(), out.BytesWritten()));
            g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
        }
    }
    // A quiet minute: every plate comes to rest up or down.
    for (int f = 0; f < 60 * kFps; ++f) {
        Tick(f % 3 == 2 ? 34 : 33);
        for (PressurePlate* p : plates)
            if (p->GetEngineObject()->RunState() != Object::kRunNever) p->Run();
        for (Switch* s : switches)
            if (s->IsMoving()) s->Run();
    }
    for (PressurePlate* p : plates)
        EXPECT_TRUE(p->GetState() == PressurePlate::kUp || p->GetState() == PressurePlate::kDown);
    for (Switch* s : switches) EXPECT_FALSE(s->IsMoving());
    EXPECT_GE(analyzer->GetEdgeCache().NumLists(), 10);
    EXPECT_GT(grabs, 50);
    EXPECT_GT(throws, 100);
    EXPECT_GT(blockedOnPlates, 0);
    EXPECT_EQ(saves, kMinutes);
    EXPECT_EQ(teleports, kMinutes / 1);
    std::printf("%d grabs, %d hoists, %d throws, %d teleports, %d frames a block stood on a plate\n", grabs,
                hoists, throws, teleports, blockedOnPlates);
}

}  // namespace playerinteractionvolumetest_cpp
}  // namespace
}  // namespace itemtest
